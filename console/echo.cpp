#include "console/echo.h"

#include <signal.h>
#include <unistd.h>

namespace quelmark {

namespace {

// A run in the background neither takes the terminal's setting nor stops
// (SIGTTOU) to put it back.
bool setWithoutStopping(int fd, const termios& mode, int when) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  bool set = tcsetattr(fd, when, &mode) == 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return set;
}

}  // namespace

ControlEchoOff::ControlEchoOff(int fd) : fd_(fd) {
  termios now{};
  if (isatty(fd) != 1 || tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &now) != 0 ||
      (now.c_lflag & ECHOCTL) == 0) {
    return;
  }
  termios quiet = now;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  if (setWithoutStopping(fd, quiet, TCSANOW)) saved_ = now;
}

ControlEchoOff::~ControlEchoOff() {
  // After what was drawn, so that the terminal takes it as it was written.
  if (saved_) setWithoutStopping(fd_, *saved_, TCSADRAIN);
}

}  // namespace quelmark
