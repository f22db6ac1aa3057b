/*
 * Writes to the screen model and reads back its cells, row text, attribute, cursor and version.
 * Columns and rows count from 1 on a grid of 80 by 25, and each test builds its own Screen, so no
 * state passes between them.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quelmark {
namespace {

TEST(ScreenTest, WritesInTheCurrentAttributeAndWraps) {
  Screen screen;
  screen.clearScreen();
  screen.setBackground(1);
  screen.setTextColour(14);
  screen.moveCursor(79, 1);
  screen.writeText("abc");
  // The attribute is background 1 times 16 plus text colour 14, which is 0x1E.
  EXPECT_EQ(screen.cell(79, 1), (Cell{'a', 0x1E}));
  EXPECT_EQ(screen.cell(80, 1), (Cell{'b', 0x1E}));
  EXPECT_EQ(screen.cell(1, 2), (Cell{'c', 0x1E}));
  EXPECT_EQ(screen.cursorColumn(), 2);
  EXPECT_EQ(screen.cursorRow(), 2);
}

TEST(ScreenTest, ScrollsBelowTheLastRow) {
  Screen screen;
  screen.moveCursor(1, 2);
  screen.writeText("top");
  screen.moveCursor(80, 25);
  screen.writeText("x");
  EXPECT_EQ(screen.rowText(1).substr(0, 3), "top");
  EXPECT_EQ(screen.cell(80, 24).ch, 'x');
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 25);
}

TEST(ScreenTest, ControlBytes) {
  Screen screen;
  screen.moveCursor(5, 3);
  // The length is given because the final NUL would otherwise end the string. The literal is split
  // after \x08 because the c would be read as another hex digit. The backspace puts c over b in
  // column 6, and the line feed keeps column 2 for the e.
  screen.writeText(
      std::string("ab\x08"
                  "c\x07\r"
                  "d\n"
                  "e\0",
                  10));
  EXPECT_EQ(screen.rowText(3).substr(0, 7), "d   ac ");
  EXPECT_EQ(screen.cell(2, 4).ch, 'e');
  EXPECT_EQ(screen.cell(3, 4).ch, 0);
}

TEST(ScreenTest, ColoursAndCursor) {
  Screen screen;
  screen.setBackground(5);
  screen.setTextColour(9);
  EXPECT_EQ(screen.attribute(), 0x59);
  screen.setTextColour(3);
  EXPECT_EQ(screen.attribute(), 0x53);
  screen.moveCursor(81, 1);
  screen.moveCursor(0, 1);
  screen.moveCursor(1, 26);
  // All three moves have one coordinate out of range and are ignored, so the cursor is still where
  // it began.
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 1);
  screen.clearScreen();
  EXPECT_EQ(screen.cell(40, 12), (Cell{' ', 0x53}));
  screen.writeNumber(-1234);
  EXPECT_EQ(screen.rowText(1).substr(0, 5), "-1234");
}

TEST(ScreenTest, PutCellsCopiesRowsAndLeavesTheCursor) {
  std::vector<std::uint8_t> image(8000);
  for (std::size_t i = 0; i < image.size(); i += 2) {
    image[i] = static_cast<std::uint8_t>('A' + (i / 160) % 26);
    image[i + 1] = 0x0F;
  }
  Screen screen;
  screen.moveCursor(7, 7);
  screen.putCells(image, 2, 3);
  EXPECT_EQ(screen.cell(1, 1).ch, ' ');
  // Row 2 of the image lands on row 2 of the screen, so rows 2 to 4 show B to D.
  EXPECT_EQ(screen.cell(1, 2), (Cell{'B', 0x0F}));
  EXPECT_EQ(screen.cell(80, 4), (Cell{'D', 0x0F}));
  EXPECT_EQ(screen.cell(1, 5).ch, ' ');
  EXPECT_EQ(screen.cursorColumn(), 7);
  screen.putCells(image, 1, 50);  // a 50-row image shows its first 25 rows
  EXPECT_EQ(screen.cell(1, 25).ch, 'Y');
}

TEST(ScreenTest, TheCheckComesBeforeEveryWriteAndWhatItThrowsLeavesTheWriteUndone) {
  Screen screen;
  int checks = 0;
  screen.checkBeforeWrites([&](Screen&) {
    if (++checks == 2) throw checks;
  });
  screen.writeText("ok");
  std::uint64_t version = screen.version();
  EXPECT_THROW(screen.writeText("never"), int);
  EXPECT_EQ(screen.rowText(1).substr(0, 3), "ok ");
  EXPECT_EQ(screen.version(), version);
  screen.checkNow();
  EXPECT_EQ(checks, 3);
  screen.checkBeforeWrites(nullptr);
  screen.writeText("!");
  EXPECT_EQ(checks, 3);
}

}  // namespace
}  // namespace quelmark
