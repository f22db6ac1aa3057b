// Ctrl-C stands for the DOS break key, and so do SIGTERM and SIGHUP (a
// session that has gone): the handler only sets a flag, which the run looks
// at before the screen's next write. So a record shift in progress always
// finishes before the run ends.
#ifndef QUELMARK_PLATFORM_BREAKSIGNAL_H_
#define QUELMARK_PLATFORM_BREAKSIGNAL_H_

#include <csignal>

namespace quelmark {

// Installs the handler of SIGINT, SIGTERM and SIGHUP, where the signal is
// not ignored already, and gives the flag it sets.
volatile std::sig_atomic_t* installBreakHandler();

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_BREAKSIGNAL_H_
