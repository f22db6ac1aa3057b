/*
 * Turns the screen model into bytes and writes them to a file descriptor. The constructor picks
 * one of three output modes. In the drawn mode, draw asks for the terminal size, lets renderAnsi
 * build the difference from the remembered TerminalState, and sends it through put; finish forgets
 * that state first to force a full frame. In the other modes draw does nothing and finish writes
 * renderPlain's text. A failed write sets a flag that silences the writer from then on.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/stop.h"

namespace quelmark {

namespace {

// The bytes have no terminating zero, so they are read only together with size.
struct Utf8Glyph {
  char bytes[3] = {};
  std::uint8_t size = 0;
};

// Every code page 437 glyph lies in the Basic Multilingual Plane, so three
// bytes hold each.
constexpr std::array<Utf8Glyph, 256> kGlyphs = [] {
  std::array<Utf8Glyph, 256> glyphs{};
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    char32_t point = kCp437[i];
    Utf8Glyph& glyph = glyphs[i];
    if (point < 0x80) {
      glyph.bytes[0] = static_cast<char>(point);
      glyph.size = 1;
    } else if (point < 0x800) {
      glyph.bytes[0] = static_cast<char>(0xC0 | (point >> 6));
      glyph.bytes[1] = static_cast<char>(0x80 | (point & 0x3F));
      glyph.size = 2;
    } else {
      // Three-byte form: code point 0x2588 becomes E2 96 88, from its top 4, middle 6 and low 6
      // bits.
      glyph.bytes[0] = static_cast<char>(0xE0 | (point >> 12));
      glyph.bytes[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      glyph.bytes[2] = static_cast<char>(0x80 | (point & 0x3F));
      glyph.size = 3;
    }
  }
  return glyphs;
}();

// Indexed by the attribute's colour number, whose order differs from SGR's: 1 is blue, SGR 34, and
// 4 is red, SGR 31. Numbers 8 to 15 take the bright codes from 90 up.
constexpr int kSgrText[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kSgrBack[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// The leading 0 resets the previous attribute, so blink does not carry over into a cell without
// it. Attribute 0x1E gives "0;93;44".
void appendSgr(std::string& out, std::uint8_t attr) {
  out += "\x1b[0;";
  out += std::to_string(kSgrText[attr & 0x0F]);
  out += ';';
  out += std::to_string(kSgrBack[(attr >> 4) & 0x07]);
  if (attr & 0x80) out += ";5";
  out += 'm';
}

void appendMove(std::string& out, int column, int row) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

bool isBlank(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

std::size_t cellIndex(int column, int row) {
  return static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1));
}

// When the size can't be read or is reported as zero, the 80 by 25 defaults of TerminalSize stand.
TerminalSize querySize(int fd) {
  winsize ws{};
  TerminalSize size;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.columns = ws.ws_col;
    size.rows = ws.ws_row;
  }
  return size;
}

}  // namespace

std::string_view glyphUtf8(std::uint8_t ch) {
  const Utf8Glyph& glyph = kGlyphs[ch];
  return std::string_view(glyph.bytes, glyph.size);
}

std::string shownSafely(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += glyphUtf8(byte);
    }
  }
  return shown;
}

std::string renderPlain(const Screen& screen) {
  std::string out;
  // Marks the end of the last row with visible characters. Blank rows above it stay as bare line
  // feeds; those after it are cut off by the resize.
  std::size_t lastRowEnd = 0;
  for (int row = 1; row <= Screen::kRows; ++row) {
    int end = Screen::kColumns;
    while (end > 0 && isBlank(screen.cell(end, row).ch)) --end;
    for (int column = 1; column <= end; ++column) out += glyphUtf8(screen.cell(column, row).ch);
    out += '\n';
    if (end > 0) lastRowEnd = out.size();
  }
  out.resize(lastRowEnd);
  return out;
}

std::string renderAnsi(const Screen& now, TerminalState& shown, TerminalSize size) {
  std::string out;
  if (!shown.cells || shown.size != size) {
    out += "\x1b[0m\x1b[2J";
    shown.cells.reset();
    // No cell attribute equals -1, so the first cell drawn sends its SGR.
    shown.attribute = -1;
  }
  const int columns = std::clamp(size.columns, 1, Screen::kColumns);
  const int rows = std::clamp(size.rows, 1, Screen::kRows);
  // Position 0 matches no cell, so the first cell written gets a cursor move; after that,
  // neighbours in a row follow on without one.
  int atColumn = 0;
  int atRow = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = now.cell(column, row);
      if (shown.cells && (*shown.cells)[cellIndex(column, row)] == cell) continue;
      if (column != atColumn || row != atRow) appendMove(out, column, row);
      if (cell.attr != shown.attribute) {
        appendSgr(out, cell.attr);
        shown.attribute = cell.attr;
      }
      out += glyphUtf8(cell.ch);
      // After the last column the next cell is always placed anew, so a
      // terminal's own wrap never comes into play.
      atColumn = column + 1;
      atRow = row;
    }
  }
  appendMove(out, std::min(now.cursorColumn(), columns), std::min(now.cursorRow(), rows));

  // The whole model is recorded, even cells a small terminal didn't get. That is sound because a
  // change of size discards this record and redraws.
  if (!shown.cells) shown.cells.emplace();
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int column = 1; column <= Screen::kColumns; ++column)
      (*shown.cells)[cellIndex(column, row)] = now.cell(column, row);
  shown.size = size;
  return out;
}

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
  // A write may take only part of the bytes, so the loop goes on from what was accepted.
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
      // Set before the throw, so a later finish returns without writing to the failed console
      // again.
      failed_ = true;
      raiseStop(kConsoleWriteError);
    }
  }
}

std::string TerminalWriter::bellsRung(const Screen& screen) {
  // Rings only the difference: 5 bells in the model and 3 already rung give two.
  std::string bells(screen.bells() - shownBells_, '\a');
  shownBells_ = screen.bells();
  return bells;
}

void TerminalWriter::draw(const Screen& screen) {
  if (output_ != Output::drawn || failed_) return;
  TerminalSize size = querySize(fd_);
  // The size is compared too, so resizing the terminal causes a redraw even when the model is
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
  // Forgetting the cells makes renderAnsi clear the terminal and send every cell that fits.
  shown_.cells.reset();
  put(renderAnsi(screen, shown_, querySize(fd_)) + bellsRung(screen) + "\x1b[0m");
  shownVersion_ = screen.version();
}

bool TerminalWriter::shows(int lastColumn, int row) const {
  if (failed_ || output_ == Output::plainTerminal) return false;
  if (output_ == Output::plain) return true;
  // Asked afresh, since the terminal may have been resized after the last frame.
  TerminalSize size = querySize(fd_);
  return size.columns >= lastColumn && size.rows >= row;
}

}  // namespace quelmark
