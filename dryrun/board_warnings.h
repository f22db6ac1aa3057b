// The dry run's warnings about values that the board reads otherwise than
// the sysop may think: each names the base (or the run) and the key. They
// change nothing in what a run writes.
#ifndef QUELMARK_DRYRUN_BOARD_WARNINGS_H_
#define QUELMARK_DRYRUN_BOARD_WARNINGS_H_

#include <string>
#include <vector>

#include "run/run.h"

namespace quelmark {

// REQUIRES: run.outcomes holds what each base of the run did.
void warnAboutBoardValues(const Run& run, std::vector<std::string>& warnings);

// How the report names a base in its warnings: "base N (TAG)", N from 1.
std::string baseName(std::size_t number, const BaseOutcome& base);

// A message path cut without its closing backslash, and where the base's
// files then land.
std::string whereCutPathLeadsTo(const Text& messagePath);

}  // namespace quelmark

#endif  // QUELMARK_DRYRUN_BOARD_WARNINGS_H_
