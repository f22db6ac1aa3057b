// The line after the final screen of a run that changed the board: what it
// added, and the backup that undoes it.
#ifndef QUELMARK_RUN_SUMMARY_H_
#define QUELMARK_RUN_SUMMARY_H_

#include <cstdint>
#include <string>

#include "run/run.h"

namespace quelmark {

// What a run did, as far as its summary tells it. A later clause of the
// line is a member here and a phrase in summaryLine.
struct RunSummary {
  bool changed = false;  // anything of the board written or made
  std::uint32_t basesAdded = 0;
  bool stopped = false;    // it ended early (a stop or a break)
  std::string backupName;  // the backup it left; "" for none
  // hpt and CrashMail: the areas areafix.txt asks the uplink for, the
  // uplink for hpt's own areafix command, and the main file that the run
  // gave the include of our areas file.
  std::size_t areafixAreas = 0;
  std::string hptUplink;
  std::string includedInto;
};

// Taken once the backup has ended.
RunSummary summaryOf(const Run& run);

// "4 bases added; backup NAME; quelmark --restore undoes it", or "" for a
// run that changed nothing; with hpt or CrashMail what asks the uplink for
// the new areas. Without a line end; safe to show.
std::string summaryLine(const RunSummary& summary);

}  // namespace quelmark

#endif  // QUELMARK_RUN_SUMMARY_H_
