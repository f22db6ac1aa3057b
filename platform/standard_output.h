// Standard output of a program that writes a report: every write is
// checked and the end flushed, so that a report that did not arrive is a
// failure, never a success; a pipe whose reader has gone is one of these
// failures, never SIGPIPE.
#ifndef QUELMARK_PLATFORM_STANDARD_OUTPUT_H_
#define QUELMARK_PLATFORM_STANDARD_OUTPUT_H_

#include <string_view>

#include "platform/stop.h"

namespace quelmark {

// Call first in main: a write to a pipe without a reader then fails (EPIPE)
// instead of ending the process by a signal.
void ignoreBrokenPipe();

// Writes all of `bytes` to stdout (through stdio, like std::cout). False
// when this or an earlier write failed; later writes are not tried.
bool writeOut(std::string_view bytes);

// Flushes stdout and gives `exitCode` when everything written reached it,
// else kOutputFailed, with "PROGRAM: standard output: REASON" on standard
// error unless the reader has gone (a closed pipe ends quietly).
int finishOutput(std::string_view program, int exitCode);

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_STANDARD_OUTPUT_H_
