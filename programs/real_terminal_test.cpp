// The real program in a real terminal: tmux at 80x25, its pane captured
// with colours after the run. Skipped where tmux is not installed.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture.h"
#include "text/cp437.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::ProcessResult;
using testing::runProgram;
using testing::withArgs;

std::optional<std::string> findTmux() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

struct PaneCell {
  std::uint8_t ch = 0;
  int attr = -1;  // -1 where a colour is the terminal's default
};

struct Pane {
  std::array<std::array<PaneCell, 80>, 25> cells{};
  int cursorColumn = 0;  // from 1
  int cursorRow = 0;
  std::vector<std::string> below;  // the rows from 26 on, as text

  // Columns and rows count from 1.
  const PaneCell& at(int column, int row) const { return cells[row - 1][column - 1]; }
  std::string text(int column, int row, std::size_t count) const {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(static_cast<char>(at(column + i, row).ch));
    return out;
  }
  std::string all() const {
    std::string out;
    for (int row = 1; row <= 25; ++row) out += text(1, row, 80) + "\n";
    return out;
  }
};

// Reads `capture-pane -p -e -N`: glyphs as UTF-8 (taken back to code page
// 437) and SGR sequences, whose state runs on from line to line.
Pane parseCapture(const std::string& capture) {
  // ANSI numbers its colours red first, the PC blue first.
  auto pc = [](int ansi) { return "\0\4\2\6\1\5\3\7"[ansi & 7]; };
  Pane pane;
  int fg = -1, bg = -1, blink = 0;
  int row = 0, column = 0;
  for (std::size_t i = 0; i < capture.size();) {
    auto byte = static_cast<unsigned char>(capture[i]);
    if (byte == '\n') {
      ++row;
      column = 0;
      ++i;
      continue;
    }
    if (byte == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = capture.find_first_not_of("0123456789;", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::stringstream codes(capture.substr(i + 2, end - i - 2));
        std::string code;
        bool any = false;
        while (std::getline(codes, code, ';')) {
          any = true;
          int n = code.empty() ? 0 : std::stoi(code);
          if (n == 0) fg = bg = -1, blink = 0;
          if (n == 5) blink = 1;
          if (n == 25) blink = 0;
          if (n >= 30 && n <= 37) fg = pc(n - 30);
          if (n >= 90 && n <= 97) fg = pc(n - 90) + 8;
          if (n == 39) fg = -1;
          if (n >= 40 && n <= 47) bg = pc(n - 40);
          if (n == 49) bg = -1;
        }
        if (!any) fg = bg = -1, blink = 0;
      }
      i = end + 1;
      continue;
    }
    std::size_t length = byte < 0x80 ? 1 : byte >= 0xE0 ? 3 : 2;
    char32_t point = length == 1 ? byte : length == 2 ? (byte & 0x1F) : (byte & 0x0F);
    for (std::size_t k = 1; k < length && i + k < capture.size(); ++k)
      point = (point << 6) | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
    i += length;
    int ch = cp437Byte(point);
    if (row < 25 && column < 80) {
      pane.cells[row][column].ch = static_cast<std::uint8_t>(ch < 0 ? '?' : ch);
      pane.cells[row][column].attr = fg < 0 || bg < 0 ? -1 : (blink << 7) | (bg << 4) | fg;
    } else if (row >= 25) {
      pane.below.resize(std::max<std::size_t>(pane.below.size(), row - 24));
      pane.below[row - 25].push_back(static_cast<char>(ch < 0 ? '?' : ch));
    }
    ++column;
  }
  return pane;
}

// How the window is: its size, and what the shell does before it starts the
// program (for example set TERM).
struct Window {
  int columns = 80;
  int rows = 25;
  std::string before;
};

// One tmux server of its own, with one window that runs the program in
// `folder`, its standard error going to the file "stderr" there; the server
// and its socket go with the session.
class TmuxSession {
 public:
  TmuxSession(const std::string& program, const FixtureFolder& folder, const Window& window = {})
      : tmux_(program), folder_(folder) {
    static int serial = 0;
    socket_ = "quelmark-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    folder.write("tmux.conf", std::string("set -g status off\n"));
    // The title, set after the program has ended, says that the terminal
    // has taken all of its output, and with which exit code it ended.
    std::string command = "cd '" + folder.path() + "' && " + window.before +
                          " '" QUELMARK_BINARY
                          "' 2>stderr; printf '\\033]2;exit %d\\033\\\\' $?; exec cat";
    started_ = tmux({"-f", folder.file("tmux.conf"), "new-session", "-d", "-x",
                     std::to_string(window.columns), "-y", std::to_string(window.rows), "-s", "run",
                     command})
                   .exitCode == 0;
    if (started_) socketPath_ = tmux({"display", "-p", "#{socket_path}"}).out;
    if (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
  }
  ~TmuxSession() {
    tmux({"kill-server"});
    if (!socketPath_.empty()) unlink(socketPath_.c_str());
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }

  // Polls until `done` holds, for at most 20 seconds.
  bool waitUntil(const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The exit code once the program has ended and its output is shown.
  std::optional<int> exitCode() {
    std::string title = tmux({"display", "-p", "-t", "run", "#{pane_title}"}).out;
    if (title.rfind("exit ", 0) != 0) return std::nullopt;
    return std::stoi(title.substr(5));
  }

  std::optional<int> waitForExit() {
    std::optional<int> code;
    waitUntil([&] { return (code = exitCode()).has_value(); });
    return code;
  }

  Pane capture() {
    Pane pane = parseCapture(tmux({"capture-pane", "-p", "-e", "-N", "-t", "run"}).out);
    std::string cursor = tmux({"display", "-p", "-t", "run", "#{cursor_x} #{cursor_y}"}).out;
    std::stringstream(cursor) >> pane.cursorColumn >> pane.cursorRow;
    ++pane.cursorColumn;
    ++pane.cursorRow;
    return pane;
  }

  void sendKeys(const std::string& keys) { tmux({"send-keys", "-t", "run", keys}); }

  // The local modes of the pane's terminal, as the program finds them.
  std::optional<tcflag_t> localModes() {
    std::string tty = tmux({"display", "-p", "-t", "run", "#{pane_tty}"}).out;
    if (!tty.empty() && tty.back() == '\n') tty.pop_back();
    int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios modes{};
    bool read = tcgetattr(fd, &modes) == 0;
    ::close(fd);
    if (!read) return std::nullopt;
    return modes.c_lflag;
  }

 private:
  ProcessResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-u", "-L", socket_});
    return runProgram(tmux_, folder_.path(), withArgs(args));
  }

  std::string tmux_;
  const FixtureFolder& folder_;
  std::string socket_;
  std::string socketPath_;
  bool started_ = false;
};

class RealTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = findTmux();
    if (!tmux_) GTEST_SKIP() << "tmux is not installed";
  }
  std::optional<std::string> tmux_;
};

void expectCell(const Pane& pane, int column, int row, std::uint8_t ch, int attr) {
  EXPECT_EQ(pane.at(column, row).ch, ch) << "column " << column << ", row " << row;
  EXPECT_EQ(pane.at(column, row).attr, attr) << "column " << column << ", row " << row;
}

void expectText(const Pane& pane, int column, int row, const std::string& text, int attr) {
  EXPECT_EQ(pane.text(column, row, text.size()), text) << "row " << row;
  for (std::size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(pane.at(column + static_cast<int>(i), row).attr, attr)
        << "column " << column + i << ", row " << row;
}

void expectFrame(const Pane& pane) {
  expectCell(pane, 1, 3, 218, 0x08);
  expectCell(pane, 80, 3, 191, 0x08);
  expectCell(pane, 1, 6, 195, 0x08);
  expectCell(pane, 80, 17, 180, 0x08);
  expectCell(pane, 1, 12, 179, 0x08);
  expectCell(pane, 80, 21, 179, 0x08);
  expectCell(pane, 1, 22, 192, 0x08);
  expectCell(pane, 80, 22, 217, 0x08);
  expectCell(pane, 2, 3, 196, 0x08);
  expectCell(pane, 40, 22, 196, 0x08);
  int cyanOnMagenta = 0;
  for (int column = 17; column <= 63; ++column) cyanOnMagenta += pane.at(column, 4).attr == 0x53;
  EXPECT_GT(cyanOnMagenta, 30) << pane.all();
  for (int row : {1, 2, 23, 24, 25}) EXPECT_EQ(pane.text(1, row, 80), std::string(80, ' '));
}

TEST_F(RealTerminalTest, ARunShowsTheFrameThePanelAndTheProgress) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string("ECHOMAILPATH=MSGS\\\r\nGROUP=A\r\n"));
  folder.write("base.lst", std::string("net_chat netchat Net |09chat area\r\n"));
  folder.makeDirectory("MSGS");
  TmuxSession session(*tmux_, folder);
  ASSERT_TRUE(session.started());
  EXPECT_EQ(session.waitForExit(), 0);
  Pane pane = session.capture();

  expectFrame(pane);
  expectText(pane, 3, 8, "Name", 0x03);
  expectText(pane, 16, 8, "Net ", 0x0E);
  expectText(pane, 20, 8, "chat area ", 0x09);
  expectText(pane, 30, 8, "(NET_CHAT)", 0x0E);
  expectText(pane, 3, 9, "Filename", 0x03);
  expectText(pane, 16, 9, "netchat", 0x0E);
  expectText(pane, 16, 11, "A", 0x0E);
  expectText(pane, 3, 21, "Bases added: [", 0x03);
  expectText(pane, 17, 21, std::string(50, '\xFE'), 0x0B);
  expectText(pane, 67, 21, "]", 0x03);
  expectText(pane, 69, 21, "(100%)", 0x03);
  EXPECT_EQ(pane.cursorColumn, 1);
  EXPECT_EQ(pane.cursorRow, 25);
  EXPECT_TRUE(folder.isDirectory("MSGS/netchat"));
}

// After a run that changed the board, its summary: on the row below the
// screen where the terminal has one, never at the cost of a row of it.
TEST_F(RealTerminalTest, TheSummaryGoesBelowTheScreenWhereTheTerminalHasARowForIt) {
  std::optional<Pane> panes[2];
  const int heights[2] = {25, 30};
  for (int i = 0; i < 2; ++i) {
    FixtureFolder folder;
    folder.write("quelmark.ini", std::string("ECHOMAILPATH=msgs\\\r\n"));
    folder.write("base.lst", std::string("net_chat netchat Net |09chat area\r\n"));
    folder.makeDirectory("MSGS");
    TmuxSession session(*tmux_, folder, Window{80, heights[i], ""});
    ASSERT_TRUE(session.started());
    EXPECT_EQ(session.waitForExit(), 0);
    panes[i] = session.capture();
  }
  const Pane& exact = *panes[0];
  const Pane& taller = *panes[1];
  // At 80x25 the final screen as it always was, and no summary.
  expectFrame(exact);
  EXPECT_EQ(exact.all().find("added;"), std::string::npos) << exact.all();
  EXPECT_TRUE(exact.below.empty());
  EXPECT_EQ(exact.cursorColumn, 1);
  EXPECT_EQ(exact.cursorRow, 25);
  // At 80x30 the same 25 rows, cell for cell, the summary on row 26 and the
  // cursor below it.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(taller.at(column, row).ch, exact.at(column, row).ch) << column << ", " << row;
      EXPECT_EQ(taller.at(column, row).attr, exact.at(column, row).attr) << column << ", " << row;
    }
  }
  ASSERT_FALSE(taller.below.empty());
  EXPECT_TRUE(std::regex_match(
      taller.below[0],
      std::regex(
          "1 base added; backup [0-9]{6}-[0-9]{8}-[0-9]{6}; quelmark --restore undoes it *")))
      << taller.below[0];
  for (std::size_t row = 1; row < taller.below.size(); ++row) {
    EXPECT_EQ(taller.below[row].find_first_not_of(' '), std::string::npos) << taller.below[row];
  }
  EXPECT_EQ(taller.cursorColumn, 1);
  EXPECT_EQ(taller.cursorRow, 27);
}

TEST_F(RealTerminalTest, AMissingBaseListShowsTheErrorScreen) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string(""));
  TmuxSession session(*tmux_, folder);
  ASSERT_TRUE(session.started());
  EXPECT_EQ(session.waitForExit(), 7);
  Pane pane = session.capture();

  expectFrame(pane);
  std::string line = pane.text(3, 21, 46);
  EXPECT_EQ(line.substr(0, 36), "Error #7: Error reading BASE.LST at ") << pane.all();
  EXPECT_EQ(line.back(), '.');
  expectText(pane, 3, 21, line, 0x0C);
  expectText(pane, 49, 21, std::string(31, ' '), 0x0F);
  for (int row = 8; row <= 15; ++row) EXPECT_EQ(pane.text(2, row, 78), std::string(78, ' '));
  EXPECT_EQ(pane.cursorColumn, 1);
  EXPECT_EQ(pane.cursorRow, 23);
  EXPECT_EQ(folder.read("stderr"), "");  // the screen shows it
}

// The report line of a missing base.lst and its reason, as standard error
// gets them.
const std::regex kReportLine(
    "Error #7: Error reading BASE\\.LST at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"
    "  base\\.lst is /[^\n]*/base\\.lst on this system: No such file or directory\\.\n");

TEST_F(RealTerminalTest, WithoutATerminalTypeThePlainScreenAndTheReportOnStandardError) {
  for (const char* before : {"TERM=dumb", "unset TERM;"}) {
    SCOPED_TRACE(before);
    FixtureFolder folder;
    folder.write("quelmark.ini", std::string(""));
    TmuxSession session(*tmux_, folder, Window{80, 25, before});
    ASSERT_TRUE(session.started());
    EXPECT_EQ(session.waitForExit(), 7);
    Pane pane = session.capture();

    // Rows 1 to 22 as lines of text, in the terminal's own colours.
    EXPECT_EQ(pane.at(1, 3).ch, 218) << pane.all();
    EXPECT_EQ(pane.at(80, 22).ch, 217) << pane.all();
    EXPECT_EQ(pane.text(3, 21, 36), "Error #7: Error reading BASE.LST at ") << pane.all();
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        EXPECT_EQ(pane.at(column, row).attr, -1) << "column " << column << ", row " << row;
    EXPECT_EQ(pane.cursorRow, 23);
    EXPECT_TRUE(std::regex_match(folder.read("stderr"), kReportLine)) << folder.read("stderr");
  }
}

TEST_F(RealTerminalTest, ATerminalWithoutRow21GetsTheReportOnStandardError) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string(""));
  TmuxSession session(*tmux_, folder, Window{80, 20, ""});
  ASSERT_TRUE(session.started());
  EXPECT_EQ(session.waitForExit(), 7);
  // What fits is drawn; the report comes after the screen is restored.
  Pane pane = session.capture();
  EXPECT_EQ(pane.at(1, 3).ch, 218) << pane.all();
  EXPECT_TRUE(std::regex_match(folder.read("stderr"), kReportLine)) << folder.read("stderr");
}

TEST_F(RealTerminalTest, CtrlCEndsTheRunWithoutAReport) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string(""));
  std::string list;
  for (int i = 0; i < 40; ++i)
    list += "TAG" + std::to_string(i) + " base" + std::to_string(i) + " A base\r\n";
  folder.write("base.lst", list);
  TmuxSession session(*tmux_, folder);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.waitUntil(
      [&] { return session.capture().all().find("Bases added") != std::string::npos; }));
  // The terminal echoes no control character while the run draws.
  std::optional<tcflag_t> during = session.localModes();
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(*during & ECHOCTL, 0u);
  session.sendKeys("C-c");
  EXPECT_EQ(session.waitForExit(), 255);
  // and again once it has ended, as before it.
  std::optional<tcflag_t> after = session.localModes();
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(*after & ECHOCTL, 0u);
  Pane pane = session.capture();
  std::string screen = pane.all();
  EXPECT_EQ(screen.find("Error #"), std::string::npos) << screen;
  // The model's own "^C", once: the terminal's echo of the key is drawn over.
  std::size_t at = screen.find("^C");
  EXPECT_NE(at, std::string::npos) << screen;
  EXPECT_EQ(screen.find("^C", at + 1), std::string::npos) << screen;
  EXPECT_FALSE(folder.isDirectory("base39"));
}

}  // namespace
}  // namespace quelmark
