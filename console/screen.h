// The console as a pure model: 80 columns by 25 rows of cells (a code page
// 437 character and an attribute each), a cursor and a current attribute.
// It knows nothing of terminals; the terminal writer draws it.
//
// Attribute bits: 0-3 text colour, 4-6 background, 7 blink.
#ifndef QUELMARK_CONSOLE_SCREEN_H_
#define QUELMARK_CONSOLE_SCREEN_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "text/bytes.h"
#include "text/text.h"

namespace quelmark {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr std::uint8_t kStartAttribute = 0x07;

  // Columns and rows count from 1.
  const Cell& cell(int column, int row) const { return cells_[index(column, row)]; }
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  std::uint8_t attribute() const { return attr_; }

  void clearScreen();
  // Copies `rowCount` rows of an image of 80-column rows (character and
  // attribute per cell) from `firstRow` on onto the same rows of the
  // screen; rows below row 25 are left out. Cursor and attribute stay.
  void putCells(ConstBytes image, int firstRow, int rowCount);
  // A position outside the screen is ignored.
  void moveCursor(int column, int row);
  void setTextColour(int colour);
  void setBackground(int colour);
  // Bytes 7, 8, 10 and 13 are bell, backspace, line feed and carriage
  // return; every other byte is shown as its glyph. Wraps after column 80
  // and scrolls below row 25.
  void writeText(std::string_view chars);
  void writeText(const Text& text) { writeText(text.view()); }
  void writeText(const std::string& chars) { writeText(std::string_view(chars)); }
  void writeText(const char* chars) { writeText(std::string_view(chars)); }
  void writeNumber(std::int64_t number);

  // A check made on the screen before every write, so that the run can
  // end between two writes; what it throws leaves the write undone. Empty
  // for none.
  void checkBeforeWrites(std::function<void(Screen&)> check) { writeCheck_ = std::move(check); }
  // The same check without a write, for long work that writes nothing.
  void checkNow() {
    if (writeCheck_) writeCheck_(*this);
  }

  // One row's characters, as bytes, for tests and the plain final screen.
  std::string rowText(int row) const;
  // Grows with every change, so a writer can tell whether to draw.
  std::uint64_t version() const { return version_; }
  // How many bells (byte 7) were written, so a writer can ring them.
  std::uint64_t bells() const { return bells_; }

 private:
  static std::size_t index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  void putChar(std::uint8_t ch);
  void lineFeed();

  std::array<Cell, kColumns * kRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  std::uint8_t attr_ = kStartAttribute;
  std::uint64_t version_ = 0;
  std::uint64_t bells_ = 0;
  std::function<void(Screen&)> writeCheck_;
};

}  // namespace quelmark

#endif  // QUELMARK_CONSOLE_SCREEN_H_
