/*
 * Applies writes to the grid of cells, the cursor and the current attribute. Text passes the write
 * check once, then goes byte by byte through putChar, which wraps and scrolls by way of lineFeed.
 */
#include "console/screen.h"

#include <algorithm>

namespace quelmark {

void Screen::clearScreen() {
  cells_.fill(Cell{' ', attr_});
  column_ = row_ = 1;
  ++version_;
}

void Screen::putCells(ConstBytes image, int firstRow, int rowCount) {
  for (int row = firstRow; row < firstRow + rowCount && row <= kRows; ++row) {
    if (row < 1) continue;
    // Rows are found from the start of the image, not from firstRow: row 3 begins at byte 320. An
    // image too short for a whole row ends the copy.
    std::size_t at = static_cast<std::size_t>(row - 1) * kColumns * 2;
    if (at + kColumns * 2 > image.size()) break;
    for (int column = 1; column <= kColumns; ++column) {
      cells_[index(column, row)] = Cell{image[at + static_cast<std::size_t>(column - 1) * 2],
                                        image[at + static_cast<std::size_t>(column - 1) * 2 + 1]};
    }
  }
  ++version_;
}

void Screen::moveCursor(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column;
  row_ = row;
  ++version_;
}

void Screen::setTextColour(int colour) {
  // The mask 0x70 keeps only the background, so setting a text colour also ends blinking;
  // setBackground keeps that bit.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F));
}

void Screen::setBackground(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

// Leaves the column alone. On row 25 the cells move up one row and the new row takes the current
// attribute.
void Screen::lineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', attr_});
}

void Screen::putChar(std::uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_;
      return;
    case 8:
      if (column_ > 1) --column_;
      return;
    case 10:
      lineFeed();
      return;
    case 13:
      column_ = 1;
      return;
    default:
      cells_[index(column_, row_)] = Cell{ch, attr_};
      // Wraps at once, so a character in column 80 of row 25 already scrolls the screen.
      if (++column_ > kColumns) {
        column_ = 1;
        lineFeed();
      }
  }
}

void Screen::writeText(std::string_view chars) {
  checkNow();
  for (char c : chars) putChar(static_cast<std::uint8_t>(c));
  ++version_;
}

void Screen::writeNumber(std::int64_t number) { writeText(std::to_string(number)); }

std::string Screen::rowText(int row) const {
  std::string out;
  for (int column = 1; column <= kColumns; ++column) {
    out.push_back(static_cast<char>(cell(column, row).ch));
  }
  return out;
}

}  // namespace quelmark
