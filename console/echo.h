// The terminal's echo of control characters, off while the run draws: a
// Ctrl-C pressed during the run would otherwise print "^C" wherever the
// terminal's cursor stands, over the frame.
#ifndef QUELMARK_CONSOLE_ECHO_H_
#define QUELMARK_CONSOLE_ECHO_H_

#include <termios.h>

#include <optional>

namespace quelmark {

// While it lives, the terminal on `fd` (when it is one) echoes no control
// characters; its own setting is put back when it goes.
class ControlEchoOff {
 public:
  explicit ControlEchoOff(int fd);
  ~ControlEchoOff();
  ControlEchoOff(const ControlEchoOff&) = delete;
  ControlEchoOff& operator=(const ControlEchoOff&) = delete;

 private:
  int fd_;
  std::optional<termios> saved_;  // absent: not a terminal, or left as it was
};

}  // namespace quelmark

#endif  // QUELMARK_CONSOLE_ECHO_H_
