/*
 * Draws the title, the base panel, the progress line and the error screen on the Screen model and
 * reads the result back cell by cell. A Base goes through templatesOf into the records that show
 * hands to showBaseScreen; expectText, expectFrameRow and expectParked then compare characters,
 * attributes and the cursor. The break tests set a flag, by hand or by a real signal, and expect a
 * Stop from the next write. The last tests push arbitrary bytes through the same path and inspect
 * the terminal output. Signal settings belong to the whole process, so the tests that change them
 * put them back.
 */
#include "run/screens.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "bbs/bbs.h"
#include "console/renderers.h"
#include "platform/breaksignal.h"
#include "platform/stop.h"
#include "run/errorexit.h"
#include "run/images.h"
#include "run/run.h"
#include "text/glyphs.h"

namespace quelmark {
namespace {

// Whole attribute bytes: the background in the high four bits, the text colour in the low four.
// These four are on black; yellow on blue would be 0x1E.
constexpr std::uint8_t kCyan = 0x03;
constexpr std::uint8_t kLightBlue = 0x09;
constexpr std::uint8_t kLightCyan = 0x0B;
constexpr std::uint8_t kYellow = 0x0E;

// One base as the run leaves it in the templates before showing it.
struct Base {
  // The colour code in the middle lets the name row show two colours.
  Text description = "Net |09chat area";
  Text fileName = "netchat";
  Text tag = "net_chat";
  Text messagePath = "C:\\MSGS\\NETCHAT\\";
  std::uint8_t group = 'A';
  BaseSettings settings;
};

struct Templates {
  BbsState bbs;
  GechoAreaRecord gecho;
};

// Fills both records from the one Base, so the panel's values come from the same builders the run
// uses. The kind given to the builder is separate from the kind a test later gives to show.
Templates templatesOf(const Base& base) {
  Templates t;
  fillRenegadeTemplate(t.bbs.renegadeTemplate, base.settings);
  // The kind none: the QWK number (from the open MBASES.DAT) is not needed here.
  buildRenegadeRecord(t.bbs, BbsKind::none, base.description, base.fileName, base.messagePath);
  fillGechoBase(t.gecho, base.tag, base.description, base.messagePath, base.group);
  return t;
}

void show(Screen& screen, const Templates& t, BbsKind kind) {
  showBaseScreen(screen, t.bbs.renegadeTemplate, t.gecho, kind, t.bbs.renegadeConfig);
}

// The characters of a row from `column` on, `count` of them.
std::string textAt(const Screen& screen, int column, int row, std::size_t count) {
  // Columns count from 1, the string from 0. A count that reaches past the end of the row gives a
  // shorter text, so a comparison fails instead of reading on.
  return screen.rowText(row).substr(static_cast<std::size_t>(column - 1), count);
}

// Expects `text` at column, row, every cell in `attr`.
void expectText(const Screen& screen, int column, int row, std::string_view text,
                std::uint8_t attr) {
  EXPECT_EQ(textAt(screen, column, row, text.size()), text) << "row " << row;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    EXPECT_EQ(screen.cell(c, row).attr, attr) << "column " << c << ", row " << row;
  }
}

// Each cell is two bytes, character then attribute, in rows of 80. Column 1 of row 2 is (80 + 0) *
// 2 = byte 160.
Cell frameCell(int column, int row) {
  std::size_t i = static_cast<std::size_t>((row - 1) * 80 + column - 1) * 2;
  return Cell{frameScreen().cells()[i], frameScreen().cells()[i + 1]};
}

void expectFrameRow(const Screen& screen, int row, int fromColumn = 1, int toColumn = 80) {
  for (int column = fromColumn; column <= toColumn; ++column)
    EXPECT_EQ(screen.cell(column, row), frameCell(column, row))
        << "column " << column << ", row " << row;
}

// Only the text colour is checked. Parking sets it to black but leaves the background, which a
// code such as |17 may have changed.
void expectParked(const Screen& screen) {
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.attribute() & 0x0F, 0);
}

TEST(TitleScreenTest, PutsRowsOneToTwentyOfTheTitle) {
  Screen screen;
  // Makes the cleared cells 0x17, so that rows the title does not cover can be told from rows it
  // does.
  screen.setBackground(1);
  screen.clearScreen();
  // An arbitrary place, to show that putting the block of cells neither moves the cursor nor
  // changes the current colour.
  screen.moveCursor(9, 9);
  showTitleScreen(screen);
  const ConstBytes title = titleScreen().cells();
  for (int row = 1; row <= 20; ++row)
    for (int column = 1; column <= 80; ++column) {
      std::size_t i = static_cast<std::size_t>((row - 1) * 80 + column - 1) * 2;
      EXPECT_EQ(screen.cell(column, row), (Cell{title[i], title[i + 1]})) << column << "," << row;
    }
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(screen.rowText(row), std::string(80, ' '));
  EXPECT_EQ(screen.cell(1, 21).attr, 0x17);  // the blanks of the clear
  EXPECT_EQ(screen.cursorColumn(), 9);
  EXPECT_EQ(screen.attribute(), 0x17);
}

TEST(BaseScreenTest, FrameBarsAndTheProgressLineBefore) {
  Screen screen;
  screen.clearScreen();
  // Drawn before the panel on purpose: the panel may write only the two bars of row 21, and
  // everything between them has to survive.
  showProgress(screen, 1, 2);
  Templates t = templatesOf(Base{});
  show(screen, t, BbsKind::renegade);

  // Rows 8 to 15 are missing because the panel writes in them, and row 21 because it keeps the
  // progress line.
  for (int row : {1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 22}) expectFrameRow(screen, row);
  // The panel starts at column 3, so the frame must still show at columns 1 and 2 and at the right
  // edge.
  for (int row = 8; row <= 15; ++row) {
    expectFrameRow(screen, row, 1, 2);
    expectFrameRow(screen, row, 80, 80);
  }
  EXPECT_EQ(screen.cell(1, 21), (Cell{179, 0x08}));
  EXPECT_EQ(screen.cell(80, 21), (Cell{179, 0x08}));
  expectText(screen, 3, 21, "Bases added: [", kCyan);  // the progress line stays
  expectText(screen, 69, 21, "(50%)", kCyan);
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(screen.rowText(row), std::string(80, ' '));
  expectParked(screen);
}

// The label takes 13 cells from column 3, so the value starts at 16. "Net " brings it to 20, and
// the ten cells of "chat area " to 30: the blank is written before the |14, so it is still blue.
// The tag in brackets is ten cells long, which leaves the frame from column 40 on.
TEST(BaseScreenTest, TheNameRowOfTheTrace) {
  Screen screen;
  show(screen, templatesOf(Base{}), BbsKind::renegade);
  expectText(screen, 3, 8, "Name", kCyan);
  expectText(screen, 7, 8, "         ", kYellow);
  expectText(screen, 16, 8, "Net ", kYellow);
  expectText(screen, 20, 8, "chat area ", kLightBlue);
  expectText(screen, 30, 8, "(NET_CHAT)", kYellow);
  expectFrameRow(screen, 8, 40, 80);
}

TEST(BaseScreenTest, EveryRowWithRenegade) {
  Base base;
  // The ACS and the origin line both hold a colour code. The ACS must show it as text, the origin
  // line must obey it and hide it.
  base.settings.acs = "s20|07x";
  base.settings.anonymous = 2;
  base.settings.aka = 0;
  base.settings.originLine = "Our |14board";
  base.settings.givenKeys = ~std::uint64_t{0};
  Templates t = templatesOf(base);
  t.bbs.renegadeConfig.setAddress(0, NodeAddress{2, 250, 1, 0});
  Screen screen;
  show(screen, t, BbsKind::renegade);

  struct Row {
    int row;
    const char* label;
    const char* value;
  } rows[] = {
      {9, "Filename     ", "netchat"}, {10, "Path         ", "C:\\MSGS\\NETCHAT\\"},
      {11, "Group        ", "A"},      {12, "Acs          ", "s20|07x"},  // shown as it stands
      {13, "Anonymous    ", "Forced"}, {14, "Aka          ", "0 (2:250/1)"},
  };
  for (const Row& r : rows) {
    std::string label = r.label;
    // Splits the label at its first blank: the word is cyan, the padding already yellow. "Origin
    // line" has a blank inside, so it cannot stand in this table and is checked on its own below.
    std::size_t word = label.find(' ');
    expectText(screen, 3, r.row, label.substr(0, word), kCyan);
    expectText(screen, 3 + static_cast<int>(word), r.row, label.substr(word), kYellow);
    expectText(screen, 16, r.row, r.value, kYellow);
    // The cell after the value still has the frame's attribute, which shows that nothing was
    // written past the value.
    EXPECT_EQ(screen.cell(16 + static_cast<int>(std::string_view(r.value).size()), r.row),
              (Cell{' ', 0x0F}))
        << "row " << r.row;
  }
  expectText(screen, 3, 15, "Origin line", kCyan);
  expectText(screen, 16, 15, "Our ", kYellow);
  expectText(screen, 20, 15, "board", kYellow);
  expectParked(screen);
}

// Codes 5 and 6 have no word. Nothing is written for them, so column 16 keeps the frame's 0x0F
// instead of turning yellow.
TEST(BaseScreenTest, TheAnonymousWords) {
  const char* words[] = {"No", "Ask", "Forced", "Dear Abby", "Any name", "", ""};
  for (std::uint8_t code = 0; code < 7; ++code) {
    Base base;
    base.settings.anonymous = code;
    Screen screen;
    show(screen, templatesOf(base), BbsKind::renegade);
    std::string word = words[code];
    // One cell more than the word is compared, so that a longer word with the same beginning
    // fails.
    EXPECT_EQ(textAt(screen, 16, 13, word.size() + 1), word + " ") << int{code};
    EXPECT_EQ(screen.cell(16, 13).attr, word.empty() ? 0x0F : kYellow) << int{code};
  }
}

// Index 20 is the last entry of the table and 21 the first beyond it. The point is shown only when
// it is not zero, but an address of zeros is still written out.
TEST(BaseScreenTest, TheAkaRow) {
  struct Case {
    std::uint8_t aka;
    NodeAddress address;
    const char* shown;
  } cases[] = {
      {0, {2, 250, 1, 0}, "0 (2:250/1)"},
      {0, {2, 250, 1, 5}, "0 (2:250/1.5)"},
      {20, {65535, 65535, 65535, 65535}, "20 (65535:65535/65535.65535)"},
      {3, {0, 0, 0, 0}, "3 (0:0/0)"},
      // Beyond the 21 entries of the table: the index alone.
      {21, {}, "21"},
      {255, {}, "255"},
  };
  for (const Case& c : cases) {
    Base base;
    base.settings.aka = c.aka;
    Templates t = templatesOf(base);
    // Indexes past the table have no entry to set; for them the panel must do without an address.
    if (c.aka < RenegadeConfig::kAddressCount) t.bbs.renegadeConfig.setAddress(c.aka, c.address);
    Screen screen;
    show(screen, t, BbsKind::renegade);
    std::string shown = c.shown;
    EXPECT_EQ(textAt(screen, 16, 14, shown.size() + 1), shown + " ") << shown;
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(screen.cell(16 + static_cast<int>(i), 14).attr, kYellow) << shown << " " << i;
  }
}

TEST(BaseScreenTest, WithoutRenegadeNoAnonymousNoAddressNoOriginLine) {
  for (BbsKind kind : {BbsKind::iniquity, BbsKind::none}) {
    Base base;
    base.settings.anonymous = 1;
    base.settings.originLine = "An origin";
    Templates t = templatesOf(base);
    // An address is there to be shown, so its absence from the row comes from the kind and not
    // from an empty table.
    t.bbs.renegadeConfig.setAddress(0, NodeAddress{2, 250, 1, 0});
    Screen screen;
    show(screen, t, kind);
    expectText(screen, 3, 13, "Anonymous", kCyan);
    expectFrameRow(screen, 13, 16, 80);
    expectText(screen, 16, 14, "0", kYellow);
    expectFrameRow(screen, 14, 17, 80);
    expectFrameRow(screen, 15);
    // The panel shows the templates whatever the kind.
    expectText(screen, 16, 9, "netchat", kYellow);
    expectText(screen, 30, 8, "(NET_CHAT)", kYellow);
  }
}

// The group is written as one character even when it is 0. The cell takes the yellow attribute and
// holds byte 0, which the glyph table shows as a blank.
TEST(BaseScreenTest, NoGroupIsABlankCell) {
  Base base;
  base.group = 0;
  Screen screen;
  show(screen, templatesOf(base), BbsKind::renegade);
  EXPECT_EQ(screen.cell(16, 11), (Cell{0, kYellow}));
  EXPECT_EQ(glyphUtf8(0), " ");
  EXPECT_EQ(screen.cell(17, 11), frameCell(17, 11));
}

// One Screen is used throughout, since the point is what one base leaves behind for the next. The
// |17 sets background 1, so yellow becomes 0x1E and cyan 0x13; the labels that follow set only the
// text colour, and blue stays until a |16.
TEST(BaseScreenTest, ABlueBackgroundCodeHoldsForTheRestOfTheRun) {
  Base base;
  base.description = "|17Blue";
  Templates t = templatesOf(base);
  Screen screen;
  show(screen, t, BbsKind::renegade);
  EXPECT_EQ(screen.cell(16, 8).attr, 0x1E);    // 'Blue'
  expectText(screen, 3, 9, "Filename", 0x13);  // the rows after it
  EXPECT_EQ(screen.attribute(), 0x10);         // left at colour 0, blue kept
  showProgress(screen, 1, 2);
  expectText(screen, 3, 21, "Bases added: ", 0x13);
  // Half of the 50 cells are lit, columns 17 to 41: column 17 is light cyan on blue, and column
  // 66, the last of the bar, plain cyan on blue.
  EXPECT_EQ(screen.cell(17, 21).attr, 0x1B);
  EXPECT_EQ(screen.cell(66, 21).attr, 0x13);
  expectText(screen, 69, 21, "(50%)", 0x13);

  base.description = "Plain";
  show(screen, templatesOf(base), BbsKind::renegade);
  EXPECT_EQ(screen.cell(1, 21), (Cell{179, 0x18}));  // the side bars too
  EXPECT_EQ(screen.cell(80, 21), (Cell{179, 0x18}));
  expectText(screen, 3, 8, "Name", 0x13);
  EXPECT_EQ(screen.cell(16, 8).attr, 0x1E);

  // The label of this row is written before the description's |16 takes effect, so black is
  // expected only from column 16 on and in the rows below.
  base.description = "|16Black again";
  show(screen, templatesOf(base), BbsKind::renegade);
  EXPECT_EQ(screen.cell(16, 8).attr, kYellow);
  expectText(screen, 3, 9, "Filename", kCyan);
}

// The percentage is cut, not rounded, and the bar lights one cell for every two per cent: 2 of 3
// gives 66 and 33 cells, 99 of 100 gives 49. 42949673 * 100 is 4294967300, four more than 32 bits
// can wrap around at, so a 32-bit product would show 0%. With 3 of 2 the text says 150% but the 75
// cells are held at 50.
TEST(ProgressTest, PercentAndBar) {
  struct Case {
    std::uint32_t done, total;
    const char* percent;
    int cells;
  } cases[] = {
      {1, 3, "(33%)", 16},
      {2, 3, "(66%)", 33},
      {3, 3, "(100%)", 50},
      {1, 200, "(0%)", 0},
      {99, 100, "(99%)", 49},
      {0, 5, "(0%)", 0},
      {0, 0, "(100%)", 50},  // a list without base lines
      {4294967295u, 4294967295u, "(100%)", 50},
      {42949673u, 42949673u, "(100%)", 50},  // done x 100 needs more than 32 bits
      {3, 2, "(150%)", 50},                  // the bar never runs past its end
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.clearScreen();
    showProgress(screen, c.done, c.total);
    std::string tag = std::to_string(c.done) + "/" + std::to_string(c.total);
    expectText(screen, 3, 21, "Bases added: [", kCyan);
    for (int column = 17; column <= 66; ++column) {
      EXPECT_EQ(screen.cell(column, 21).ch, 254) << tag << " column " << column;
      EXPECT_EQ(screen.cell(column, 21).attr, column <= 16 + c.cells ? kLightCyan : kCyan)
          << tag << " column " << column;
    }
    expectText(screen, 67, 21, "]", kCyan);
    // Column 68 lies between the bar and the percentage and is not written, so it keeps the
    // attribute of the clear.
    expectText(screen, 68, 21, " ", 0x07);
    expectText(screen, 69, 21, c.percent, kCyan);
    expectParked(screen);
  }
}

// The percentage is not erased before it is written again. As the count rises the text only grows,
// from "(0%)" to "(100%)", so each one covers the last; index 68 is column 69, and index 74 the
// first cell after the text.
TEST(ProgressTest, EachUpdateCoversTheOneBefore) {
  Screen screen;
  for (std::uint32_t done = 0; done <= 3; ++done) showProgress(screen, done, 3);
  std::string row = screen.rowText(21);
  EXPECT_EQ(row.substr(68, 6), "(100%)");
  EXPECT_EQ(row.substr(74), std::string(6, ' '));
}

// A bar takes up to two characters with it, whatever they are. In "||09a" it takes "|0", which is
// no number, and "9a" is shown; in "a|7" the one digit left is enough. Numbers outside 0 to 22,
// such as -1 and 99, are hidden and change nothing. 16 to 22 set the background alone, so |22 over
// yellow gives 0x6E.
TEST(ColourCodesTest, Table) {
  struct Case {
    const char* text;
    const char* shown;
    std::uint8_t attrs[6];  // of the shown characters
    std::uint8_t after;     // the current attribute at the end
  } cases[] = {
      {"a|09b", "ab", {0x0E, 0x09}, 0x09},
      {"a|xyb", "ab", {0x0E, 0x0E}, 0x0E},
      {"a|99b", "ab", {0x0E, 0x0E}, 0x0E},
      {"a|-1b", "ab", {0x0E, 0x0E}, 0x0E},
      {"a|23b", "ab", {0x0E, 0x0E}, 0x0E},
      {"a| 7b", "ab", {0x0E, 0x07}, 0x07},  // a leading blank is allowed
      {"a|15b|00c", "abc", {0x0E, 0x0F, 0x00}, 0x00},
      {"|17a|22b|16c", "abc", {0x1E, 0x6E, 0x0E}, 0x0E},
      {"|$Fa", "a", {0x0F}, 0x0F},  // the number syntax reads hex
      {"||09a", "9a", {0x0E, 0x0E}, 0x0E},
      {"a|", "a", {0x0E}, 0x0E},
      {"a|7", "a", {0x0E}, 0x07},
      {"a|1", "a", {0x0E}, 0x01},
      {"", "", {}, 0x0E},
  };
  for (const Case& c : cases) {
    Screen screen;
    // Yellow to begin with, so an unchanged colour reads 0x0E and differs from a new screen's
    // 0x07.
    screen.setTextColour(14);
    screen.moveCursor(1, 5);
    writeWithColourCodes(screen, c.text);
    std::string shown = c.shown;
    EXPECT_EQ(textAt(screen, 1, 5, shown.size() + 1), shown + " ") << c.text;
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(screen.cell(1 + static_cast<int>(i), 5).attr, c.attrs[i]) << c.text << " " << i;
    EXPECT_EQ(screen.attribute(), c.after) << c.text;
    EXPECT_EQ(screen.cursorColumn(), 1 + static_cast<int>(shown.size())) << c.text;
  }
}

// The panel and a progress line are drawn first, so the test sees that the error screen covers
// both. Row 21 is left out of the loop because the report stands in it: the frame must show before
// column 3 and again right after the last character.
TEST(ErrorScreenTest, RepaintsTheFrameUnderTheReport) {
  Screen screen;
  screen.clearScreen();
  showTitleScreen(screen);
  show(screen, templatesOf(Base{}), BbsKind::renegade);
  showProgress(screen, 1, 3);
  StopState state{7, FailureAddress{0x1F40, 0x003A}, "Error reading BASE.LST", {}};
  errorScreenExit(screen, state);

  const std::string line = "Error #7: Error reading BASE.LST at 1F40:003A.";
  for (int row = 1; row <= 25; ++row) {
    if (row != 21) expectFrameRow(screen, row);
  }
  expectFrameRow(screen, 21, 1, 2);
  expectText(screen, 3, 21, line, 0x0C);
  expectFrameRow(screen, 21, 3 + static_cast<int>(line.size()), 80);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.attribute(), 0x07);
}

// The flag here is a plain variable of the test, so no signal is needed. The write that meets it
// prints ^C and goes to the next line instead of writing its own text.
TEST(BreakTest, ABreakIsNoticedAtTheNextPlainWrite) {
  volatile std::sig_atomic_t flag = 0;
  Screen screen;
  watchBreak(screen, &flag);
  screen.writeText("ok");
  flag = 1;
  try {
    screen.writeText("never");
    FAIL() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.code, 255);
    EXPECT_FALSE(stop.address.has_value());
  }
  EXPECT_EQ(screen.rowText(1).substr(0, 4), "ok^C");
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// The flag is up before anything is drawn. Putting the frame does not look at it, so the stop
// comes at the first written text, the left bar of row 21, and ^C appears there in the dark grey
// chosen for the bar.
TEST(BreakTest, ABreakIsNoticedAtTheNextWrite) {
  volatile std::sig_atomic_t flag = 1;
  Screen screen;
  watchBreak(screen, &flag);
  Stop stop;
  try {
    show(screen, templatesOf(Base{}), BbsKind::renegade);
    FAIL() << "no stop";
  } catch (const Stop& caught) {
    stop = caught;
  }
  EXPECT_EQ(stop.code, 255);
  EXPECT_FALSE(stop.address.has_value());  // so the exit step reports nothing
  // The frame went up as a block; the first written bar met the break.
  EXPECT_EQ(textAt(screen, 1, 21, 2), "^C");
  EXPECT_EQ(screen.cell(1, 21).attr, 0x08);
  EXPECT_EQ(screen.cursorRow(), 22);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // The inside of the row is still blank: the stop came before any label of the panel was written.
  EXPECT_EQ(screen.rowText(8), std::string(1, '\xB3') + std::string(78, ' ') + '\xB3');

  StopState state{stop.code, stop.address, Text(), {}};
  Screen before = screen;
  errorScreenExit(screen, state);
  // With no address in the stop, the exit step must leave the row with the ^C as it is.
  EXPECT_EQ(screen.rowText(21), before.rowText(21));
}

TEST(BreakTest, TheSignalOnlySetsTheFlag) {
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction saved {};
    sigaction(number, nullptr, &saved);
    // A signal ignored at the start stays ignored, so without this the test would fail when it is
    // itself started under nohup.
    std::signal(number, SIG_DFL);  // as a sysop starts the program
    volatile std::sig_atomic_t* flag = installBreakHandler();
    *flag = 0;
    struct sigaction installed {};
    sigaction(number, nullptr, &installed);
    EXPECT_TRUE(installed.sa_flags & SA_RESTART) << number;  // no read or write is cut short
    // raise returns only after the handler has run, so the flag can be read on the next line.
    std::raise(number);                                      // the test goes on
    EXPECT_EQ(*flag, 1) << number;

    Screen screen;
    watchBreak(screen, flag);
    EXPECT_THROW(showProgress(screen, 1, 3), Stop) << number;
    // Noticing the break also takes it back, so one signal causes one stop and later writes go
    // through.
    EXPECT_EQ(*flag, 0) << number;
    // The checks above do not end the test when they fail, so the old setting is put back in that
    // case too.
    sigaction(number, &saved, nullptr);
  }
}

TEST(BreakTest, ASignalIgnoredAtTheStartStaysIgnored) {
  // As nohup starts a program.
  struct sigaction ignore {};
  struct sigaction saved {};
  struct sigaction after {};
  ignore.sa_handler = SIG_IGN;
  // Sets the signal to ignored and saves the old setting in one call, for the restore at the end.
  sigaction(SIGHUP, &ignore, &saved);
  installBreakHandler();
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &saved, nullptr);
}

// Every byte a text may hold, in lengths that wrap past column 80 and, with
// line feeds, past row 25: the model takes them all by its rules, and the
// terminal output never holds a control byte that is not its own sequence.
TEST(BadInputTest, AnyBytesInThePanel) {
  // A fixed seed, so a failing round can be repeated by its number.
  std::mt19937 random(1234);
  auto anyText = [&](std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
    return bytes;
  };
  // The length is given because the text begins with a zero byte, which would otherwise end it at
  // once.
  const std::string controls = std::string("\0\x07\x08\x0a\x0d\x1b[2J|", 10);
  for (int round = 0; round < 200; ++round) {
    // Every fourth round has the full 255 characters. Every third consists of one control sign
    // repeated, such as 255 line feeds or 255 bars, which random bytes would hardly produce.
    std::size_t length = round % 4 == 0 ? 255 : random() % 256;
    std::string bytes = round % 3 == 0 ? std::string(length, controls[random() % controls.size()])
                                       : anyText(length);
    Base base;
    base.description = bytes;
    base.fileName = bytes;
    base.tag = bytes;
    base.messagePath = bytes;
    base.group = static_cast<std::uint8_t>(random());
    // The ACS is cut to 20 characters and the origin line below to 50; the other texts go in
    // whole.
    base.settings.acs = Text(bytes).first(20);
    base.settings.originLine = Text(bytes).first(50);
    base.settings.anonymous = static_cast<std::uint8_t>(random());
    base.settings.aka = static_cast<std::uint8_t>(random());
    Templates t = templatesOf(base);
    Screen screen;
    screen.clearScreen();
    show(screen, t, BbsKind::renegade);
    showProgress(screen, static_cast<std::uint32_t>(random()),
                 static_cast<std::uint32_t>(random()));
    // From the last row every wrap or line feed has to scroll.
    screen.moveCursor(1, 25);
    writeWithColourCodes(screen, bytes);
    EXPECT_GE(screen.cursorColumn(), 1);
    EXPECT_LE(screen.cursorColumn(), 80);
    EXPECT_GE(screen.cursorRow(), 1);
    EXPECT_LE(screen.cursorRow(), 25);

    TerminalState shown;
    std::string out = renderAnsi(screen, shown, TerminalSize{});
    for (std::size_t i = 0; i < out.size(); ++i) {
      auto byte = static_cast<unsigned char>(out[i]);
      if (byte == 0x1B) {
        // Only our own CSI sequences: digits and ';', then m, H or J.
        ASSERT_LT(i + 1, out.size());
        ASSERT_EQ(out[i + 1], '[') << "round " << round;
        std::size_t end = out.find_first_not_of("0123456789;", i + 2);
        ASSERT_NE(end, std::string::npos);
        ASSERT_NE(std::string_view("mHJ").find(out[end]), std::string_view::npos)
            << "round " << round;
        // Goes on at the sequence's last letter; the loop's own step then moves past it, so its
        // digits are not checked as text.
        i = end;
        continue;
      }
      ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << "round " << round << " byte " << int{byte};
    }
  }
}

// Row 25 takes 78 characters from column 3, then 80, 80 and 17 make up the 255. After three
// scrolls the first part stands in row 22, its two skipped cells still blank, and the 'y' is in
// column 17.
TEST(BadInputTest, A255CharacterTextWrapsAndScrolls) {
  Screen screen;
  screen.moveCursor(3, 25);
  writeWithColourCodes(screen, std::string(254, 'x') + "y");
  // 255 characters from column 3 of row 25: three scrolls, the last at 17.
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 18);
  EXPECT_EQ(screen.cell(17, 25).ch, 'y');
  EXPECT_EQ(screen.rowText(22), std::string(2, ' ') + std::string(78, 'x'));
}

}  // namespace
}  // namespace quelmark
