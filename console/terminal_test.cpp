/*
 * Checks the path from screen model to terminal in three layers: the glyph for each byte, the
 * renderers that turn a Screen into text, and TerminalWriter on real descriptors. Renderer tests
 * take the output apart with sequencesOf and decode, so stray control bytes and bad UTF-8 fail
 * wherever they appear. Writer tests use a pseudo-terminal, or a pipe where the output must not be
 * a terminal. A TerminalState carries what was last drawn from one renderAnsi call to the next, so
 * the order of calls within a test matters.
 */
#include "console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/stop.h"
#include "text/cp437.h"
#include "text/glyphs.h"

namespace quelmark {
namespace {

// The code points of a UTF-8 text; a fault in the encoding fails the test.
std::vector<char32_t> decode(std::string_view bytes) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < bytes.size();) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    // A continuation byte in lead position, 0x80 to 0xBF, gets length 0. No four-byte form is
    // handled, as the glyphs tested here need three bytes at most.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    EXPECT_NE(length, 0u) << "byte " << i;
    // Leaving here matters for length 0, which would never move the loop forward, and for a
    // cut-off character, which would be read past the end.
    if (length == 0 || i + length > bytes.size()) return {};
    char32_t point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(bytes[i + k]);
      EXPECT_EQ(next & 0xC0, 0x80);
      // Each further byte adds six bits: E2 94 80 starts as 0x2, becomes 0x94 and ends as 0x2500.
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

// One control sequence without its ESC and bracket: "\x1b[3;79H" is held as parameters "3;79" and
// final 'H'.
struct Sequence {
  std::string parameters;
  char final;
};

// Splits terminal output into its escape sequences and the text between
// them; anything else that could act on a terminal fails the test.
std::vector<Sequence> sequencesOf(const std::string& out, std::string* text = nullptr) {
  std::vector<Sequence> sequences;
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1B) {
      EXPECT_EQ(out[i + 1], '[');
      std::size_t end = out.find_first_not_of("0123456789;", i + 2);
      EXPECT_NE(end, std::string::npos);
      if (end == std::string::npos) return sequences;
      sequences.push_back({out.substr(i + 2, end - i - 2), out[end]});
      // Only colour (m), cursor placing (H) and clearing (J) are accepted; any other final letter
      // fails the test.
      EXPECT_NE(std::string_view("mHJ").find(out[end]), std::string_view::npos) << out[end];
      // This stops on the final letter, and the loop's own increment then steps past it.
      i = end;
      continue;
    }
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << int{byte} << " at " << i;
    if (text) text->push_back(out[i]);
  }
  if (text) {
    // The text is decoded only once it is whole, because the loop above collects single bytes and
    // a glyph may span three of them. C1 controls are looked for as code points, since bytes from
    // 0x80 to 0x9F are normal inside a UTF-8 character.
    for (char32_t point : decode(*text))
      EXPECT_FALSE(point >= 0x80 && point < 0xA0) << "C1 control " << std::uint32_t{point};
  }
  return sequences;
}

TEST(GlyphTest, EveryByteIsItsGlyphAndNoControl) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string glyph(glyphUtf8(static_cast<std::uint8_t>(byte)));
    std::vector<char32_t> points = decode(glyph);
    ASSERT_EQ(points.size(), 1u) << byte;
    char32_t expected = kCp437[static_cast<std::size_t>(byte)];
    EXPECT_EQ(std::uint32_t{points[0]}, std::uint32_t{expected}) << byte;
    EXPECT_TRUE(points[0] >= 0x20 && points[0] != 0x7F && !(points[0] >= 0x80 && points[0] < 0xA0))
        << byte;
    // Byte 0 is left out of the round trip: it is drawn as a space, and a space maps back to 0x20.
    if (byte != 0) {
      EXPECT_EQ(cp437Byte(points[0]), byte) << byte;
    }
  }
  EXPECT_EQ(glyphUtf8(0x00), " ");
  EXPECT_EQ(glyphUtf8(0xFF), "\u00A0");
  EXPECT_EQ(glyphUtf8(0x1B), "\u2190");
  EXPECT_EQ(glyphUtf8(0x07), "\u2022");
  EXPECT_EQ(glyphUtf8(0x7F), "\u2302");
  EXPECT_EQ(glyphUtf8(196), "\u2500");
  EXPECT_EQ(glyphUtf8(254), "\u25A0");
  EXPECT_EQ(glyphUtf8('A'), "A");
}

TEST(RenderAnsiTest, TheFirstFrameClearsAndDrawsEveryCell) {
  Screen screen;
  screen.clearScreen();
  screen.moveCursor(1, 25);
  TerminalState shown;
  std::string out = renderAnsi(screen, shown, TerminalSize{});
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  std::string text;
  std::vector<Sequence> sequences = sequencesOf(out, &text);
  EXPECT_EQ(text, std::string(2000, ' '));
  // One placing per row (never the terminal's own wrap), one SGR in all.
  int moves = 0, sgrs = 0;
  for (const Sequence& s : sequences) {
    moves += s.final == 'H';
    sgrs += s.final == 'm';
  }
  // One placing for each of the 25 rows, and a last one that puts the cursor where the model has
  // it.
  EXPECT_EQ(moves, 25 + 1);
  EXPECT_EQ(sgrs, 1 + 1);  // the reset before the clear, then light grey on black
  EXPECT_NE(out.find("\x1b[0;37;40m"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 7), "\x1b[25;1H");
  ASSERT_TRUE(shown.cells.has_value());
  EXPECT_EQ(shown.attribute, 0x07);
}

TEST(RenderAnsiTest, LaterFramesDrawOnlyWhatChanged) {
  Screen screen;
  screen.clearScreen();
  TerminalState shown;
  renderAnsi(screen, shown, TerminalSize{});

  // Even an unchanged model yields the cursor placing, so a frame is never empty.
  EXPECT_EQ(renderAnsi(screen, shown, TerminalSize{}), "\x1b[1;1H");

  screen.moveCursor(5, 3);
  screen.writeText("AB");
  // Same attribute as the last SGR: no SGR at all.
  EXPECT_EQ(renderAnsi(screen, shown, TerminalSize{}), "\x1b[3;5HAB\x1b[3;7H");

  screen.setBackground(1);
  screen.setTextColour(14);
  screen.moveCursor(79, 3);
  screen.writeText("xyz");
  // The text runs from column 79 of row 3 into row 4, and the second row gets its own placing
  // rather than relying on the terminal to wrap. Colour 14 becomes 93 and background 1 becomes 44,
  // because the model and ANSI number blue and red the other way round.
  EXPECT_EQ(renderAnsi(screen, shown, TerminalSize{}),
            "\x1b[3;79H\x1b[0;93;44mxy\x1b[4;1Hz\x1b[4;2H");

  screen.setTextColour(8 | 0);
  screen.moveCursor(1, 1);
  // An escape sequence written into the model is four ordinary cells. The ESC comes out as an
  // arrow glyph, so the text cannot clear the terminal, and the cursor ends in column 5.
  screen.writeText("\x1b[2J");
  std::string text;
  std::string out = renderAnsi(screen, shown, TerminalSize{});
  sequencesOf(out, &text);
  EXPECT_EQ(text, "\u2190[2J");
  EXPECT_EQ(out, "\x1b[1;1H\x1b[0;90;44m\u2190[2J\x1b[1;5H");
}

TEST(RenderAnsiTest, Attributes) {
  // In 0x9E, bit 0x80 is blink and adds 5, the remaining background 1 gives 44, and text colour 14
  // gives 93. Text colours from 8 up use the 90s instead of the 30s.
  struct Case {
    std::uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"}, {0x0F, "\x1b[0;97;40m"}, {0x53, "\x1b[0;36;45m"},
      {0x08, "\x1b[0;90;40m"}, {0x1C, "\x1b[0;91;44m"}, {0x9E, "\x1b[0;93;44;5m"},
      {0x60, "\x1b[0;30;43m"}, {0x74, "\x1b[0;31;47m"}, {0x2A, "\x1b[0;92;42m"},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.setBackground(c.attr >> 4);
    screen.setTextColour(c.attr & 0x0F);
    screen.clearScreen();
    if (c.attr & 0x80) {  // blink: only images carry it
      // The 4000 bytes are 80 by 25 cells of two bytes each. The characters stay 0, which draws as
      // blank, and only the attributes are filled in.
      std::vector<std::uint8_t> image(4000);
      for (std::size_t i = 0; i < image.size(); i += 2) image[i + 1] = c.attr;
      screen.putCells(image, 1, 25);
    }
    TerminalState shown;
    std::string out = renderAnsi(screen, shown, TerminalSize{});
    EXPECT_NE(out.find(c.sgr), std::string::npos) << int{c.attr};
  }
}

TEST(RenderAnsiTest, ASmallerTerminalGetsWhatFits) {
  Screen screen;
  screen.clearScreen();
  screen.moveCursor(80, 25);
  screen.writeText("z");  // scrolls the model; the cursor is at 1, 25
  screen.moveCursor(80, 25);
  for (TerminalSize size :
       {TerminalSize{80, 24}, TerminalSize{60, 20}, TerminalSize{1, 1}, TerminalSize{132, 50}}) {
    TerminalState shown;
    std::string text;
    std::vector<Sequence> sequences = sequencesOf(renderAnsi(screen, shown, size), &text);
    int columns = std::min(size.columns, 80), rows = std::min(size.rows, 25);
    // A terminal of 60 by 20 gets 1200 cells, while one of 132 by 50 still gets 2000, since the
    // model has no more.
    EXPECT_EQ(decode(text).size(), static_cast<std::size_t>(columns * rows)) << size.columns;
    std::regex place("([0-9]+);([0-9]+)");
    for (const Sequence& s : sequences) {
      if (s.final != 'H') continue;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(s.parameters, m, place));
      EXPECT_LE(std::stoi(m[1]), rows);
      EXPECT_LE(std::stoi(m[2]), columns);
    }
    const Sequence& last = sequences.back();
    // The model's cursor is at 80, 25, so it is held to the last visible cell: "20;60" on the 60
    // by 20 terminal.
    EXPECT_EQ(last.parameters, std::to_string(rows) + ";" + std::to_string(columns));
  }
}

TEST(RenderAnsiTest, ANewSizeRedrawsEverything) {
  Screen screen;
  screen.writeText("abc");
  TerminalState shown;
  renderAnsi(screen, shown, TerminalSize{80, 24});
  // The model has not changed between the two calls; the differing size alone makes the remembered
  // cells useless and brings back the clear and all 2000 cells.
  std::string out = renderAnsi(screen, shown, TerminalSize{80, 25});
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  std::string text;
  sequencesOf(out, &text);
  EXPECT_EQ(text.size(), 2000u);
}

TEST(RenderPlainTest, RowsWithoutTrailingBlanks) {
  Screen screen;
  screen.writeText("a \xC4\xFE");
  screen.moveCursor(1, 3);
  // The length keeps the NUL inside the string. NUL, 0xFF and space all count as trailing blanks,
  // so only the b is left on this row.
  screen.writeText(std::string("b\0\xFF ", 4));
  screen.moveCursor(80, 4);
  screen.writeText(std::string(1, '\0'));
  screen.moveCursor(5, 5);
  screen.writeText("\x1b");
  // Blank rows between written ones stay as empty lines, while those after the last written row
  // are dropped.
  EXPECT_EQ(renderPlain(screen), "a \u2500\u25A0\n\nb\n\n    \u2190\n");
  EXPECT_EQ(renderPlain(Screen{}), "");
}

// A pseudo-terminal of a given size: the writer gets its terminal side, the
// test reads what reached it from the other.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(TerminalSize size) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process. If a step fails, terminal_ stays -1, which is why tests check fd() before going on.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    terminal_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(size.columns);
    ws.ws_row = static_cast<unsigned short>(size.rows);
    ioctl(terminal_, TIOCSWINSZ, &ws);
  }
  ~PseudoTerminal() {
    ::close(terminal_);
    ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int fd() const { return terminal_; }
  // The other side goes, as when a session drops: writes fail with EIO.
  void hangUp() {
    ::close(master_);
    // Forgetting the number keeps the destructor from closing it a second time, when it might
    // already belong to another file.
    master_ = -1;
  }
  // Everything written so far (the line discipline turns LF into CR LF).
  std::string take() {
    std::string out;
    pollfd ready{master_, POLLIN, 0};
    char buffer[4096];
    // Reading goes on until nothing has arrived for 50 milliseconds, so an empty result means the
    // writer was silent that long.
    while (poll(&ready, 1, 50) > 0) {
      ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

std::string withCrLf(const std::string& text) {
  // Puts expected text in the form the line discipline gives it, for comparison with what take
  // returns.
  return std::regex_replace(text, std::regex("\n"), "\r\n");
}

TEST(TerminalWriterTest, NoTypeOrDumbGetsThePlainScreenOnly) {
  Screen screen;
  screen.clearScreen();
  screen.writeText("quelmark\a\r\n\xC4\xC4");
  // No type, an empty type and "dumb" must all behave alike: nothing during the run, the plain
  // screen at the end.
  for (const char* term : {static_cast<const char*>(nullptr), "", "dumb"}) {
    PseudoTerminal pty(TerminalSize{});
    ASSERT_GE(pty.fd(), 0);
    TerminalWriter writer(pty.fd(), term);
    writer.draw(screen);
    EXPECT_EQ(pty.take(), "") << (term ? term : "no TERM");
    writer.finish(screen);
    EXPECT_EQ(pty.take(), withCrLf(renderPlain(screen))) << (term ? term : "no TERM");
    EXPECT_FALSE(writer.shows(Screen::kColumns, 21));
  }
}

TEST(TerminalWriterTest, EachBellRingsOnceOnTheTerminalAndNeverInThePlainScreen) {
  PseudoTerminal pty(TerminalSize{});
  ASSERT_GE(pty.fd(), 0);
  TerminalWriter writer(pty.fd(), "xterm");
  Screen screen;
  screen.writeText("a\ab\a");
  writer.draw(screen);
  std::string out = pty.take();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2) << out;
  screen.writeText("c");
  writer.draw(screen);
  out = pty.take();
  // The two bells were counted as shown by the first draw, so a later draw with new text does not
  // repeat them.
  EXPECT_EQ(out.find('\a'), std::string::npos) << out;
  // A bell the run rang after the last pause rings at the end.
  screen.writeText("\a");
  writer.finish(screen);
  out = pty.take();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1) << out;
  EXPECT_EQ(renderPlain(screen).find('\a'), std::string::npos);
}

TEST(TerminalWriterTest, WhetherTheReaderSeesACell) {
  struct Case {
    TerminalSize size;
    int lastColumn, row;
    bool shows;
  } cases[] = {
      {{80, 25}, 80, 21, true},  {{80, 24}, 60, 21, true},  {{80, 20}, 60, 21, false},
      {{59, 25}, 60, 21, false}, {{132, 50}, 80, 25, true},
  };
  for (const Case& c : cases) {
    PseudoTerminal pty(c.size);
    ASSERT_GE(pty.fd(), 0);
    TerminalWriter writer(pty.fd(), "xterm");
    EXPECT_EQ(writer.shows(c.lastColumn, c.row), c.shows)
        << c.size.columns << "x" << c.size.rows << " " << c.lastColumn << "," << c.row;
  }
  // A file or a pipe holds every row.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The type "xterm" makes no difference here, because a descriptor that is not a terminal is
  // settled before the type is looked at.
  EXPECT_TRUE(TerminalWriter(ends[1], "xterm").shows(80, 25));
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(TerminalWriterTest, AFailedWriteStopsTheRunOnceWith101) {
  // As in the program, a pipe without a reader is a failing write, not SIGPIPE.
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[0]);
  TerminalWriter writer(ends[1], "xterm");
  Screen screen;
  screen.writeText("x");
  writer.draw(screen);  // not a terminal: nothing written yet
  try {
    writer.finish(screen);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.code, 101);
    EXPECT_TRUE(stop.address.has_value());
  }
  // The first finish marked the writer as failed, so the second returns before it writes and
  // cannot stop the run again.
  EXPECT_NO_THROW(writer.finish(screen));
  EXPECT_FALSE(writer.shows(80, 21));
  ::close(ends[1]);
  // The earlier handling of SIGPIPE is put back so that later tests in the same process are not
  // affected.
  sigaction(SIGPIPE, &saved, nullptr);

  // A terminal that has gone fails the draw at the next pause.
  PseudoTerminal pty(TerminalSize{});
  ASSERT_GE(pty.fd(), 0);
  // The writer is built before the hang-up, while isatty still finds a live terminal, so that it
  // chooses to draw.
  TerminalWriter drawn(pty.fd(), "xterm");
  pty.hangUp();
  try {
    drawn.draw(screen);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.code, 101);
  }
  // New text gives draw something to send, so its silence afterwards comes from the failure and
  // not from an unchanged model.
  screen.writeText("y");
  EXPECT_NO_THROW(drawn.draw(screen));
  EXPECT_NO_THROW(drawn.finish(screen));
}

}  // namespace
}  // namespace quelmark
