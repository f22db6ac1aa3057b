/*
 * Turns a finished run into the one line shown after it. summaryOf copies what the line needs out
 * of the run's state into a RunSummary, and summaryLine words that struct without looking at the
 * run again. Each optional clause brings its own leading separator, so leaving one out disturbs
 * none of the others.
 */
#include "run/summary.h"

#include "platform/config_file.h"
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
  summary.areafixAreas = run.areasAdded.size();
  const HptWriter& hpt = run.board.linuxTossers.hpt;
  // The check for an empty list must come before front(). With several connections only the first
  // is named.
  if (run.board.tosserKind == TosserKind::hpt && !run.settings.connections.entries.empty()) {
    summary.hptUplink = formatAddress(run.settings.connections.entries.front());
  }
  // A dry run leaves includedInto empty even with includeAdded set, so the line does not claim an
  // include then.
  if (run.board.tosserKind == TosserKind::hpt && hpt.includeAdded && !hpt.dryRun) {
    summary.includedInto = shownPath(hpt.mainFile);
  }
  return summary;
}

std::string summaryLine(const RunSummary& summary) {
  if (!summary.changed) return "";
  std::string line = std::to_string(summary.basesAdded) +
                     (summary.basesAdded == 1 ? " base" : " bases") + " added";
  if (summary.stopped) line += " before the run ended";
  if (summary.backupName.empty()) {
    line += "; no backup was kept";
  } else {
    line += "; backup " + shownSafely(summary.backupName) + "; quelmark --restore undoes it";
  }
  if (!summary.includedInto.empty()) {
    line += "; " + shownSafely(summary.includedInto) + " now includes our areas";
  }
  if (summary.areafixAreas != 0) {
    line += std::string("; ") + kAreafixFileName + " asks the uplink's areafix for " +
            (summary.areafixAreas == 1 ? "the new area" : "the new areas");
    if (!summary.hptUplink.empty()) {
      line += " (or: hpt afix -f " + summary.hptUplink + " \"+TAG\" for each)";
    }
  }
  return line;
}

}  // namespace quelmark
