/*
 * Turns three termination signals into one flag that the caller polls through the returned
 * pointer. Nothing here clears it, and SA_RESTART resumes restartable system calls that a signal
 * interrupts.
 */
#include "platform/breaksignal.h"

#include <initializer_list>

namespace quelmark {

namespace {

volatile std::sig_atomic_t breakPending = 0;

extern "C" void onBreak(int) { breakPending = 1; }

}  // namespace

volatile std::sig_atomic_t* installBreakHandler() {
  struct sigaction action {};
  action.sa_handler = onBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    // One ignored when the run starts (nohup) stays ignored.
    struct sigaction before {};
    sigaction(number, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(number, &action, nullptr);
  }
  return &breakPending;
}

}  // namespace quelmark
