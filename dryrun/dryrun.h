// quelmark --dry-run: the whole run, with the same code, under an overlay
// that keeps every write and every new directory in memory, without the
// screen's pauses; a plain report takes the place of the screen.
#ifndef QUELMARK_DRYRUN_DRYRUN_H_
#define QUELMARK_DRYRUN_DRYRUN_H_

#include <string>

#include "run/run.h"

namespace quelmark {

struct DryRunResult {
  std::string report;
  int exitCode = 0;  // the code the real run would end with
};

// REQUIRES: run.settings.paths.currentDir is the run folder.
DryRunResult dryRun(Run& run);

}  // namespace quelmark

#endif  // QUELMARK_DRYRUN_DRYRUN_H_
