#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quelmark {

namespace {

// Code page 437, with 0x00 as a blank and 0xFF as a no-break space.
constexpr const char* kGlyphs[256] = {
    "\x20",         "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3",
    "\xe2\x99\xa0", "\xe2\x80\xa2", "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82",
    "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc", "\xe2\x96\xba", "\xe2\x97\x84",
    "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6",     "\xc2\xa7",     "\xe2\x96\xac", "\xe2\x86\xa8",
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94",
    "\xe2\x96\xb2", "\xe2\x96\xbc", "\x20",         "\x21",         "\x22",         "\x23",
    "\x24",         "\x25",         "\x26",         "\x27",         "\x28",         "\x29",
    "\x2a",         "\x2b",         "\x2c",         "\x2d",         "\x2e",         "\x2f",
    "\x30",         "\x31",         "\x32",         "\x33",         "\x34",         "\x35",
    "\x36",         "\x37",         "\x38",         "\x39",         "\x3a",         "\x3b",
    "\x3c",         "\x3d",         "\x3e",         "\x3f",         "\x40",         "\x41",
    "\x42",         "\x43",         "\x44",         "\x45",         "\x46",         "\x47",
    "\x48",         "\x49",         "\x4a",         "\x4b",         "\x4c",         "\x4d",
    "\x4e",         "\x4f",         "\x50",         "\x51",         "\x52",         "\x53",
    "\x54",         "\x55",         "\x56",         "\x57",         "\x58",         "\x59",
    "\x5a",         "\x5b",         "\x5c",         "\x5d",         "\x5e",         "\x5f",
    "\x60",         "\x61",         "\x62",         "\x63",         "\x64",         "\x65",
    "\x66",         "\x67",         "\x68",         "\x69",         "\x6a",         "\x6b",
    "\x6c",         "\x6d",         "\x6e",         "\x6f",         "\x70",         "\x71",
    "\x72",         "\x73",         "\x74",         "\x75",         "\x76",         "\x77",
    "\x78",         "\x79",         "\x7a",         "\x7b",         "\x7c",         "\x7d",
    "\x7e",         "\xe2\x8c\x82", "\xc3\x87",     "\xc3\xbc",     "\xc3\xa9",     "\xc3\xa2",
    "\xc3\xa4",     "\xc3\xa0",     "\xc3\xa5",     "\xc3\xa7",     "\xc3\xaa",     "\xc3\xab",
    "\xc3\xa8",     "\xc3\xaf",     "\xc3\xae",     "\xc3\xac",     "\xc3\x84",     "\xc3\x85",
    "\xc3\x89",     "\xc3\xa6",     "\xc3\x86",     "\xc3\xb4",     "\xc3\xb6",     "\xc3\xb2",
    "\xc3\xbb",     "\xc3\xb9",     "\xc3\xbf",     "\xc3\x96",     "\xc3\x9c",     "\xc2\xa2",
    "\xc2\xa3",     "\xc2\xa5",     "\xe2\x82\xa7", "\xc6\x92",     "\xc3\xa1",     "\xc3\xad",
    "\xc3\xb3",     "\xc3\xba",     "\xc3\xb1",     "\xc3\x91",     "\xc2\xaa",     "\xc2\xba",
    "\xc2\xbf",     "\xe2\x8c\x90", "\xc2\xac",     "\xc2\xbd",     "\xc2\xbc",     "\xc2\xa1",
    "\xc2\xab",     "\xc2\xbb",     "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82",
    "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96", "\xe2\x95\x95", "\xe2\x95\xa3",
    "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc",
    "\xe2\x95\x9e", "\xe2\x95\x9f", "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6",
    "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7", "\xe2\x95\xa8", "\xe2\x95\xa4",
    "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c",
    "\xe2\x96\x90", "\xe2\x96\x80", "\xce\xb1",     "\xc3\x9f",     "\xce\x93",     "\xcf\x80",
    "\xce\xa3",     "\xcf\x83",     "\xc2\xb5",     "\xcf\x84",     "\xce\xa6",     "\xce\x98",
    "\xce\xa9",     "\xce\xb4",     "\xe2\x88\x9e", "\xcf\x86",     "\xce\xb5",     "\xe2\x88\xa9",
    "\xe2\x89\xa1", "\xc2\xb1",     "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1",
    "\xc3\xb7",     "\xe2\x89\x88", "\xc2\xb0",     "\xe2\x88\x99", "\xc2\xb7",     "\xe2\x88\x9a",
    "\xe2\x81\xbf", "\xc2\xb2",     "\xe2\x96\xa0", "\xc2\xa0",
};

constexpr int kSgrText[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kSgrBack[8] = {40, 44, 42, 46, 41, 45, 43, 47};

std::string sgr(std::uint8_t attr) {
  std::string out = "\x1b[0;";
  out += std::to_string(kSgrText[attr & 0x0F]);
  out += ";";
  out += std::to_string(kSgrBack[(attr >> 4) & 0x07]);
  if (attr & 0x80) out += ";5";
  out += "m";
  return out;
}

std::string moveTo(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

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

std::string_view glyphUtf8(std::uint8_t ch) { return kGlyphs[ch]; }

std::string renderPlain(const Screen& screen) {
  std::string rows[Screen::kRows];
  int last = 0;
  for (int row = 1; row <= Screen::kRows; ++row) {
    int end = Screen::kColumns;
    while (end > 0 && (screen.cell(end, row).ch == ' ' || screen.cell(end, row).ch == 0)) --end;
    for (int column = 1; column <= end; ++column)
      rows[row - 1] += glyphUtf8(screen.cell(column, row).ch);
    if (end > 0) last = row;
  }
  std::string out;
  for (int row = 1; row <= last; ++row) out += rows[row - 1] + "\n";
  return out;
}

std::string renderAnsi(const Screen& now, const std::optional<std::array<Cell, 2000>>& before,
                       TerminalSize size) {
  std::string out;
  if (!before) out += "\x1b[0m\x1b[2J";
  int columns = std::min(size.columns, Screen::kColumns);
  int rows = std::min(size.rows, Screen::kRows);
  int attr = -1;
  int atColumn = 0;
  int atRow = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = now.cell(column, row);
      std::size_t i = static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1);
      if (before && (*before)[i] == cell) continue;
      if (column != atColumn || row != atRow) out += moveTo(column, row);
      if (cell.attr != attr) {
        out += sgr(cell.attr);
        attr = cell.attr;
      }
      out += glyphUtf8(cell.ch);
      atColumn = column + 1;
      atRow = row;
    }
  }
  out += moveTo(std::min(now.cursorColumn(), columns), std::min(now.cursorRow(), rows));
  return out;
}

TerminalWriter::TerminalWriter(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

void TerminalWriter::put(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a console that cannot be written has no one to tell
    done += static_cast<std::size_t>(put);
  }
}

void TerminalWriter::draw(const Screen& screen) {
  if (!terminal_) return;
  if (shown_ && screen.version() == shownVersion_) return;
  put(renderAnsi(screen, shown_, querySize(fd_)));
  std::array<Cell, 2000> cells;
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int column = 1; column <= Screen::kColumns; ++column)
      cells[static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1)] =
          screen.cell(column, row);
  shown_ = cells;
  shownVersion_ = screen.version();
}

void TerminalWriter::finish(const Screen& screen) {
  if (terminal_) {
    draw(screen);
    put("\x1b[0m");
  } else {
    put(renderPlain(screen));
  }
}

}  // namespace quelmark
