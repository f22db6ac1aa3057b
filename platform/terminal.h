// Draws the screen model on a terminal with ANSI escape sequences (code
// page 437 glyphs as UTF-8), or, when standard output is not a terminal,
// writes the final screen once as plain text.
#ifndef QUELMARK_PLATFORM_TERMINAL_H_
#define QUELMARK_PLATFORM_TERMINAL_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/screen.h"

namespace quelmark {

// The UTF-8 form of one code page 437 glyph; control bytes are shown as
// their glyphs too, so no cell can make an escape sequence of its own.
std::string_view glyphUtf8(std::uint8_t ch);

// Rows 1 to 25, each without its trailing blanks and ended by a line feed;
// the empty rows at the end are left out.
std::string renderPlain(const Screen& screen);

struct TerminalSize {
  int columns = Screen::kColumns;
  int rows = Screen::kRows;
};

// The bytes that bring a terminal showing `before` (nothing known when
// absent: the whole terminal is cleared first) to `now`. Cells outside the
// terminal are left out; the cursor goes to the nearest cell that exists.
std::string renderAnsi(const Screen& now, const std::optional<std::array<Cell, 2000>>& before,
                       TerminalSize size);

class TerminalWriter {
 public:
  explicit TerminalWriter(int fd);
  bool isTerminal() const { return terminal_; }
  // Brings the terminal up to the model; nothing when not a terminal.
  void draw(const Screen& screen);
  // At the end of the run: the last draw and SGR 0 on a terminal, the
  // plain final screen otherwise.
  void finish(const Screen& screen);

 private:
  void put(const std::string& bytes);

  int fd_;
  bool terminal_;
  std::optional<std::array<Cell, 2000>> shown_;
  std::uint64_t shownVersion_ = 0;
  int cursorColumn_ = 0;
  int cursorRow_ = 0;
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_TERMINAL_H_
