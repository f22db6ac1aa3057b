/*
 * Checks the two stored screen images cell by cell, then the parser that makes such images from
 * text art. The layout tests read each cell through one accessor and compare characters and
 * attributes with the borders, blanks, banners and logo expected at fixed columns and rows. Failed
 * checks do not end a test, so one run lists all the wrong cells with their places. The parser
 * tests use small pieces of art: one is compiled in and its cells compared, the others are faulty
 * and must throw.
 */
#include "run/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "run/screenart.h"

namespace quelmark {
namespace {

struct ImageCell {
  std::uint8_t ch;
  std::uint8_t attr;
};

// Columns and rows count from 1.
ImageCell at(const ScreenImage& image, int column, int row) {
  // Cells lie row by row, two bytes each, after the header. Column 3 of row 2 is cell 82, at byte
  // 6 + 164 = 170; column 80 of row 50 starts at byte 8004, the last but one of 8006.
  std::size_t i =
      ScreenImage::kHeaderSize + static_cast<std::size_t>((row - 1) * 80 + column - 1) * 2;
  return {image.bytes[i], image.bytes[i + 1]};
}

std::string where(int column, int row) {
  return "column " + std::to_string(column) + ", row " + std::to_string(row);
}

// Both `first` and `last` are included. The attribute counts as well as the blank: 0x0F is also
// what the parser gives a cell without a colour.
void expectBlankRows(const ScreenImage& image, int first, int last) {
  for (int row = first; row <= last; ++row)
    for (int column = 1; column <= 80; ++column) {
      ImageCell cell = at(image, column, row);
      EXPECT_EQ(cell.ch, ' ') << where(column, row);
      EXPECT_EQ(cell.attr, 0x0F) << where(column, row);
    }
}

void expectCell(const ScreenImage& image, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  ImageCell cell = at(image, column, row);
  EXPECT_EQ(cell.ch, ch) << where(column, row);
  EXPECT_EQ(cell.attr, attr) << where(column, row);
}

// A border line: ends in dark grey, and between them only the line
// character, in segments of each of `colours` and of nothing else.
void expectLine(const ScreenImage& image, int row, std::uint8_t left, std::uint8_t right,
                const std::set<std::uint8_t>& colours, int gapFrom = 0, int gapTo = -1) {
  expectCell(image, 1, row, left, 0x08);
  expectCell(image, 80, row, right, 0x08);
  std::set<std::uint8_t> seen;
  for (int column = 2; column <= 79; ++column) {
    // The gap is left to the caller, which checks the banner there. The defaults 0 and -1 make an
    // empty range, so no column is skipped.
    if (column >= gapFrom && column <= gapTo) continue;
    ImageCell cell = at(image, column, row);
    EXPECT_EQ(cell.ch, 196) << where(column, row);
    EXPECT_TRUE(colours.count(cell.attr)) << where(column, row) << " attr " << int{cell.attr};
    seen.insert(cell.attr);
  }
  // The loop above refuses a colour outside the set; this comparison also fails when one of the
  // set does not occur in the row.
  EXPECT_EQ(seen, colours) << "row " << row;
}

void expectSideBars(const ScreenImage& image, int row, bool blankBetween) {
  expectCell(image, 1, row, 179, 0x08);
  expectCell(image, 80, row, 179, 0x08);
  // Rows that a banner crosses stop here, as only their outer bars can be tested this way.
  if (!blankBetween) return;
  for (int column = 2; column <= 79; ++column) expectCell(image, column, row, ' ', 0x0F);
}

TEST(ImagesTest, FrameLayout) {
  const ScreenImage& frame = frameScreen();
  const std::set<std::uint8_t> greys = {0x08, 0x07, 0x0F};
  // Both sets start from the greys, so a coloured line must hold all three greys and its own two
  // colours.
  std::set<std::uint8_t> magentas = greys, cyans = greys;
  magentas.insert({0x05, 0x0D});
  cyans.insert({0x03, 0x0B});

  expectBlankRows(frame, 1, 2);
  // Columns 17 to 63 belong to the banner, which overlaps the border lines at its top and bottom
  // rows.
  expectLine(frame, 3, 218, 191, magentas, 17, 63);
  expectSideBars(frame, 4, false);
  expectSideBars(frame, 5, false);
  expectLine(frame, 6, 195, 180, cyans, 17, 63);
  for (int row = 7; row <= 16; ++row) expectSideBars(frame, row, true);
  expectLine(frame, 17, 195, 180, magentas, 17, 63);
  expectSideBars(frame, 18, false);
  expectSideBars(frame, 19, false);
  expectLine(frame, 20, 195, 180, cyans, 17, 63);
  expectSideBars(frame, 21, true);
  // No gap here: the bottom border runs unbroken from column 2 to 79, in greys alone.
  expectLine(frame, 22, 192, 217, greys);
  expectBlankRows(frame, 23, 50);

  // Beside the banners, rows 4 and 5 are blank between the bars.
  for (int row : {4, 5, 18, 19})
    for (int column = 2; column <= 79; ++column)
      if (column < 17 || column > 63) expectCell(frame, column, row, ' ', 0x0F);
}

TEST(ImagesTest, FrameBannersAreTheLogoInBlocksAndShades) {
  const ScreenImage& frame = frameScreen();
  const std::set<std::uint8_t> glyphs = {' ', 176, 177, 178, 219, 220, 223};
  std::set<std::uint8_t> used;
  int cyanOnMagenta = 0;
  for (int row = 3; row <= 6; ++row)
    for (int column = 17; column <= 63; ++column) {
      ImageCell cell = at(frame, column, row);
      EXPECT_TRUE(glyphs.count(cell.ch)) << where(column, row);
      used.insert(cell.ch);
      if (cell.attr == 0x53) ++cyanOnMagenta;
      // The lower banner repeats the upper one.
      ImageCell lower = at(frame, column, row + 14);
      // Rows 3 to 6 are compared with rows 17 to 20.
      EXPECT_EQ(lower.ch, cell.ch) << where(column, row + 14);
      EXPECT_EQ(lower.attr, cell.attr) << where(column, row + 14);
    }
  // Each of the seven glyphs has to occur at least once, not merely be allowed.
  EXPECT_EQ(used, glyphs);
  // The banner is 4 rows of 47 columns, 188 cells, and more than 94 of them must have attribute
  // 0x53: colour 3 on background 5.
  EXPECT_GT(cyanOnMagenta, 4 * 47 / 2);
  // Rows 4 and 5 of the lower banner match the upper one to the bars.
  for (int row : {4, 5})
    for (int column = 1; column <= 80; ++column) {
      // Whole rows can be compared here, bars included. Rows 3 and 17 could not be, since their
      // left ends are 218 and 195.
      EXPECT_EQ(at(frame, column, row).ch, at(frame, column, row + 14).ch) << where(column, row);
      EXPECT_EQ(at(frame, column, row).attr, at(frame, column, row + 14).attr)
          << where(column, row);
    }
}

TEST(ImagesTest, TitleLayout) {
  const ScreenImage& title = titleScreen();
  const std::set<std::uint8_t> colours = {0x01, 0x03, 0x09, 0x0B, 0x0F, 0x19, 0x39, 0x3B};
  const std::set<std::uint8_t> blocks = {219, 220, 223};
  const std::set<std::uint8_t> art = {' ', 176, 177, 178, 219, 220, 223, 254};

  for (int row = 1; row <= 50; ++row)
    for (int column = 1; column <= 80; ++column) {
      ImageCell cell = at(title, column, row);
      EXPECT_TRUE(colours.count(cell.attr)) << where(column, row) << " attr " << int{cell.attr};
      // The mask 0x70 keeps the background bits. A blank on background 0 shows no colour and must
      // carry the default 0x0F, while one with 0x19 gives 0x10 here, is visible as blue, and may
      // keep its attribute.
      if (cell.ch == ' ' && (cell.attr & 0x70) == 0) {
        EXPECT_EQ(cell.attr, 0x0F) << where(column, row);
      }
    }
  expectBlankRows(title, 6, 6);
  expectBlankRows(title, 12, 50);

  for (int row = 1; row <= 5; ++row)
    for (int column = 1; column <= 80; ++column) {
      ImageCell cell = at(title, column, row);
      if (column <= 37) {
        EXPECT_TRUE(art.count(cell.ch)) << where(column, row);
      }
      // Blank margins: columns 38 to 42 between the art and the box, and 76 to 80 to the right of
      // it.
      if ((column > 37 && column < 43) || column > 75) {
        EXPECT_EQ(cell.ch, ' ') << where(column, row);
      }
      // The box: its frame in blocks, the lines of text inside.
      bool edge = row == 1 || row == 5 || column == 43 || column == 75;
      // The box is 33 columns by 5 rows; its edge cells are blocks, and the inside is left to the
      // loop below.
      if (column >= 43 && column <= 75 && edge) {
        EXPECT_TRUE(blocks.count(cell.ch)) << where(column, row);
      }
    }
  for (int row = 2; row <= 4; ++row) {
    // Each line of text starts exactly at column 45, with one blank between it and the box's left
    // edge.
    EXPECT_EQ(at(title, 44, row).ch, ' ') << row;
    EXPECT_NE(at(title, 45, row).ch, ' ') << row;
    for (int column = 45; column <= 74; ++column)
      EXPECT_TRUE(at(title, column, row).ch >= ' ' && at(title, column, row).ch < 0x7F)
          << where(column, row);
  }
  // The large logo spans columns 18 to 79 exactly.
  std::set<std::uint8_t> used;
  // Both start outside the columns 1 to 80, so a logo area with nothing but blanks leaves 81 and 0
  // and fails the checks below.
  int first = 81, last = 0;
  for (int row = 7; row <= 11; ++row)
    for (int column = 1; column <= 80; ++column) {
      ImageCell cell = at(title, column, row);
      // Glyph 254 may appear in the art at the top but not in the logo.
      EXPECT_TRUE(art.count(cell.ch) && cell.ch != 254) << where(column, row);
      used.insert(cell.ch);
      if (cell.ch != ' ') {
        first = std::min(first, column);
        last = std::max(last, column);
      }
    }
  EXPECT_EQ(first, 18);
  EXPECT_EQ(last, 79);
  EXPECT_GE(used.size(), 5u);  // blocks and shades, not one glyph alone
}

TEST(ScreenArtTest, ReadsGlyphsColoursAndDefaults) {
  // The glyphs are written as UTF-8 bytes. The escape before the letter x ends there because x is
  // not a hex digit. Lines end in CR LF here and in LF alone in the faulty pieces below, so both
  // endings are read.
  constexpr std::string_view art =
      "A comment line, ignored.\r\n"
      "@legend\r\n"
      "a 1E yellow on blue\r\n"
      "b 53\r\n"
      "@glyphs\r\n"
      "\xe2\x94\x8c\xe2\x94\x80x\r\n"  // ┌─x
      "\r\n"
      "  \xe2\x96\x88\r\n"  // two blanks, █
      "@colours\r\n"
      "ab\r\n"
      "a\r\n"
      "  b\r\n"
      "@end\r\n"
      "whatever follows";
  // Being constexpr, this parse is done by the compiler, so an art fault here would stop the build
  // instead of failing the test.
  constexpr ScreenImage image = parseScreenArt(art);
  // The header of every stored image: 80, 50 and 8000 as little-endian words.
  EXPECT_EQ(std::vector<std::uint8_t>(image.bytes.begin(), image.bytes.begin() + 6),
            (std::vector<std::uint8_t>{80, 0, 50, 0, 0x40, 0x1F}));
  EXPECT_EQ(at(image, 1, 1).ch, 218);
  EXPECT_EQ(at(image, 1, 1).attr, 0x1E);
  EXPECT_EQ(at(image, 2, 1).ch, 196);
  EXPECT_EQ(at(image, 2, 1).attr, 0x53);
  EXPECT_EQ(at(image, 3, 1).ch, 'x');
  EXPECT_EQ(at(image, 3, 1).attr, 0x0F);  // past the end of its colour row
  EXPECT_EQ(at(image, 1, 2).ch, ' ');
  EXPECT_EQ(at(image, 1, 2).attr, 0x1E);  // a coloured blank
  EXPECT_EQ(at(image, 3, 3).ch, 219);
  EXPECT_EQ(at(image, 3, 3).attr, 0x53);
  EXPECT_EQ(at(image, 1, 3).attr, 0x0F);  // the key ' '
  // The art has three glyph rows; the cells beyond them are filled with blanks up to the last one.
  EXPECT_EQ(at(image, 80, 50).ch, ' ');
}

// The strings are built while the test runs, so the parser reports a fault by throwing ArtError.
TEST(ScreenArtTest, FaultsInTheArtAreRefused) {
  // A valid legend with the key a, and the glyph section opened: the text added to it begins with
  // glyph rows.
  const std::string head = "@legend\na 1E\n@glyphs\n";
  // One character more than the 80 columns of a row.
  const std::string row81(81, 'x');
  struct Case {
    std::string art;
    const char* fault;
  } cases[] = {
      {"", "no sections"},
      {head + "x\n@colours\na\n", "no @end"},
      {"@glyphs\n@legend\n@colours\n@end\n", "sections out of order"},
      {head + "x\n@colours\n@end\n", "fewer colour rows"},
      {head + "@colours\na\n@end\n", "more colour rows"},
      {head + row81 + "\n@colours\n\n@end\n", "glyph row of 81"},
      {head + "x\n@colours\n" + row81 + "\n@end\n", "colour row of 81"},
      {head + "x\n@colours\nq\n@end\n", "unknown key"},
      {head + "\t\n@colours\n\n@end\n", "a tab is no glyph"},
      {head + "\xe2\x82\xac\n@colours\n\n@end\n", "the euro sign is not in code page 437"},
      {head + "\xe2\x94\n@colours\n\n@end\n", "cut UTF-8"},
      {"@legend\na 1G\n@glyphs\n@colours\n@end\n", "bad hex"},
      {"@legend\na  1E\n@glyphs\n@colours\n@end\n", "bad legend line"},
      {"@legend\na 1E\na 53\n@glyphs\n@colours\n@end\n", "key twice"},
      {"@legend\n\x01 1E\n@glyphs\n@colours\n@end\n", "invisible key"},
      {"@legend\n@glyphs\n" + std::string(51, '\n') + "@colours\n@end\n", "51 rows"},
  };
  // Only the type of the exception is checked. The fault's name is printed when a check fails, to
  // tell which piece was accepted.
  for (const Case& c : cases) EXPECT_THROW(parseScreenArt(c.art), ArtError) << c.fault;
}

}  // namespace
}  // namespace quelmark
