/*
 * Turns the screen model into bytes, either as plain text or as the escape sequences for the cells
 * that changed. renderAnsi reads and updates the same TerminalState, so its output must reach the
 * terminal whole and in call order: the next frame leaves out whatever this one is recorded as
 * having drawn.
 */
#include "console/renderers.h"

#include <algorithm>

#include "text/glyphs.h"

namespace quelmark {

namespace {

// Attribute colours number blue 1 and red 4, while SGR numbers red 1 and blue 4, hence the tables:
// text colour 1 gives 34.
constexpr int kSgrText[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kSgrBack[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// The leading 0 resets first, so an earlier blink does not linger. 0x1F becomes 0;97;44.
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

}  // namespace

std::string renderPlain(const Screen& screen) {
  std::string out;
  std::size_t lastRowEnd = 0;
  for (int row = 1; row <= Screen::kRows; ++row) {
    int end = Screen::kColumns;
    while (end > 0 && isBlank(screen.cell(end, row).ch)) --end;
    for (int column = 1; column <= end; ++column) out += glyphUtf8(screen.cell(column, row).ch);
    out += '\n';
    // Remembers where the last row with text ends; blank rows before it stay, those after it are
    // cut.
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
    // -1 equals no attribute byte, so the first cell drawn sends its SGR.
    shown.attribute = -1;
  }
  const int columns = std::clamp(size.columns, 1, Screen::kColumns);
  const int rows = std::clamp(size.rows, 1, Screen::kRows);
  // No cell is at 0, so the first changed cell is always preceded by a move.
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

  if (!shown.cells) shown.cells.emplace();
  // Cells outside a smaller terminal are recorded as well; this hides nothing, since a larger size
  // redraws everything.
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int column = 1; column <= Screen::kColumns; ++column)
      (*shown.cells)[cellIndex(column, row)] = now.cell(column, row);
  shown.size = size;
  return out;
}

}  // namespace quelmark
