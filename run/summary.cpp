#include "run/summary.h"

#include "text/glyphs.h"

namespace quelmark {

RunSummary summaryOf(const Run& run) {
  RunSummary summary;
  summary.basesAdded = run.basesDone;
  summary.stopped = run.stop.code != 0;
  summary.backupName = run.backup.leftName;
  // A backup is left only by a run that changed something; without one,
  // a base added is the change.
  summary.changed = !summary.backupName.empty() || summary.basesAdded > 0;
  return summary;
}

std::string summaryLine(const RunSummary& summary) {
  if (!summary.changed) return "";
  std::string line = std::to_string(summary.basesAdded) +
                     (summary.basesAdded == 1 ? " base" : " bases") + " added";
  if (summary.stopped) line += " before the run ended";
  if (summary.backupName.empty()) return line + "; no backup was kept";
  return line + "; backup " + shownSafely(summary.backupName) + "; quelmark --restore undoes it";
}

}  // namespace quelmark
