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
};

// Taken once the backup has ended.
RunSummary summaryOf(const Run& run);

// "4 bases added; backup NAME; quelmark --restore undoes it", or "" for a
// run that changed nothing. Without a line end; safe to show.
std::string summaryLine(const RunSummary& summary);

}  // namespace quelmark

#endif  // QUELMARK_RUN_SUMMARY_H_
