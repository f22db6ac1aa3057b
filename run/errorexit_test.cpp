/*
 * Runs both exit handlers on a screen in memory and reads back its rows, cursor and colours. Each
 * stop is built with the same failure address, so the expected lines end alike. Both tests also
 * check that the address is gone afterwards.
 */
#include "run/errorexit.h"

#include <gtest/gtest.h>

#include <regex>

namespace quelmark {
namespace {

StopState stopWith(std::int16_t code, const Text& haltMessage = Text()) {
  return StopState{code, FailureAddress{0x1F40, 0x003A}, haltMessage, {}};
}

TEST(ErrorExitTest, ScreenExitWritesTheReportOnRow21) {
  Screen screen;
  screen.setBackground(1);
  StopState state = stopWith(7, "Error reading BASE.LST");
  errorScreenExit(screen, state);
  std::string line = "Error #7: Error reading BASE.LST at 1F40:003A.";
  // Columns count from 1 and the string from 0, so column 3 is index 2.
  EXPECT_EQ(screen.rowText(21).substr(2, line.size()), line);
  EXPECT_EQ(screen.cell(3, 21).attr, 0x1C);  // light red, the background kept
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.attribute() & 0x0F, 7);
  EXPECT_FALSE(state.address.has_value());

  // Without a failure address (a normal end, a break) nothing happens.
  Screen untouched;
  untouched.writeText("kept");
  StopState normal;
  errorScreenExit(untouched, normal);
  EXPECT_EQ(untouched.rowText(1).substr(0, 4), "kept");
  EXPECT_EQ(untouched.cursorColumn(), 5);
}

TEST(ErrorExitTest, PlainExitEndsTheLineAndWritesTheReport) {
  Screen screen;
  screen.writeText("abc");
  StopState state = stopWith(3);
  chooseExitHandler(nullptr)(screen, state);
  EXPECT_EQ(screen.rowText(2).substr(0, 38), "Error #3: Path not found at 1F40:003A.");
  // "abc" fills row 1, the first line end leads to row 2, and the one after the report to row 3.
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_FALSE(state.address.has_value());
}

}  // namespace
}  // namespace quelmark
