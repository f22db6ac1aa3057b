/*
 * Sends the screen model to a file descriptor in one of three ways, chosen at construction from
 * isatty and the terminal type. On a drawn terminal, draw sends what differs from the remembered
 * state and finish sends everything; otherwise only finish writes, as plain text. All of this
 * output goes through put, where the first lasting failure sets a flag that silences later calls.
 */
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/stop.h"

namespace quelmark {

namespace {

TerminalSize querySize(int fd) {
  winsize ws{};
  TerminalSize size;
  // A terminal may report 0 by 0 when its size was never set; that counts as unknown, and the
  // defaults of TerminalSize stay.
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.columns = ws.ws_col;
    size.rows = ws.ws_row;
  }
  return size;
}

}  // namespace

void reserveStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // The numbers below are open by now, so the open takes this one.
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
}

TerminalWriter::TerminalWriter(int fd) : TerminalWriter(fd, std::getenv("TERM")) {}

TerminalWriter::TerminalWriter(int fd, const char* term) : fd_(fd) {
  if (isatty(fd) != 1) {
    output_ = Output::plain;
  } else if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
    output_ = Output::plainTerminal;
  } else {
    output_ = Output::drawn;
  }
}

void TerminalWriter::put(const std::string& bytes) {
  std::size_t done = 0;
  while (!failed_ && done < bytes.size()) {
    ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A console left non-blocking by another program: wait until it
      // takes more.
      pollfd ready{fd_, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else {
      // The flag is set before raiseStop leaves by an exception, so a finish called while the run
      // winds down returns quietly.
      failed_ = true;
      raiseStop(kConsoleWriteError);
    }
  }
}

std::string TerminalWriter::bellsRung(const Screen& screen) {
  std::string bells(screen.bells() - shownBells_, '\a');
  shownBells_ = screen.bells();
  return bells;
}

void TerminalWriter::draw(const Screen& screen) {
  if (output_ != Output::drawn || failed_) return;
  TerminalSize size = querySize(fd_);
  // The size is compared too, since a resized terminal needs a redraw even when the model is
  // unchanged.
  if (shownVersion_ == screen.version() && shown_.size == size) return;
  put(renderAnsi(screen, shown_, size) + bellsRung(screen));
  shownVersion_ = screen.version();
}

void TerminalWriter::finish(const Screen& screen) {
  if (failed_) return;
  if (output_ != Output::drawn) {
    put(renderPlain(screen));
    return;
  }
  // Without remembered cells, renderAnsi treats this as a first frame and draws every cell.
  shown_.cells.reset();
  put(renderAnsi(screen, shown_, querySize(fd_)) + bellsRung(screen) + "\x1b[0m");
  shownVersion_ = screen.version();
}

void TerminalWriter::putBelowScreen(const std::string& line) {
  if (!drawing()) return;
  const TerminalSize size = querySize(fd_);
  if (size.rows <= Screen::kRows || size.columns < 1) return;
  const std::size_t columns = static_cast<std::size_t>(size.columns);
  const std::size_t rowsBelow = static_cast<std::size_t>(size.rows - Screen::kRows);
  // Rounded up: 200 characters on 80 columns take (200 + 79) / 80 = 3 rows.
  const std::size_t rowsTaken = line.empty() ? 1 : (line.size() + columns - 1) / columns;
  // The cursor below the line, where a row is left; else behind its text,
  // since a line end on the last row would scroll.
  const bool roomBelow = rowsTaken < rowsBelow;
  // With only 2 rows below on 80 columns, those 200 characters are cut to 159, which leaves the
  // last cell free.
  const std::size_t room = roomBelow ? rowsTaken * columns : rowsBelow * columns - 1;
  put("\x1b[" + std::to_string(Screen::kRows + 1) + ";1H\x1b[J" + line.substr(0, room) +
      (roomBelow ? "\r\n" : ""));
}

bool TerminalWriter::shows(int lastColumn, int row) const {
  if (failed_ || output_ == Output::plainTerminal) return false;
  if (output_ == Output::plain) return true;
  TerminalSize size = querySize(fd_);
  return size.columns >= lastColumn && size.rows >= row;
}

}  // namespace quelmark
