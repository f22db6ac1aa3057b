// Draws the screen model on a terminal with ANSI escape sequences (code
// page 437 glyphs as UTF-8), or, when standard output is not a terminal,
// writes the final screen once as plain text.
#ifndef QUELMARK_PLATFORM_TERMINAL_H_
#define QUELMARK_PLATFORM_TERMINAL_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace quelmark {

// The UTF-8 form of one code page 437 glyph; control bytes are shown as
// their glyphs too, so no cell can make an escape sequence of its own.
std::string_view glyphUtf8(std::uint8_t ch);

// Bytes from a file made safe for a terminal: printable ASCII stays as it
// is, every other byte becomes its code page 437 glyph in UTF-8, so no byte
// of a file can make a control character or an escape sequence.
std::string shownSafely(std::string_view bytes);

// Rows 1 to 25, each without its trailing blanks and ended by a line feed;
// the empty rows at the end are left out.
std::string renderPlain(const Screen& screen);

struct TerminalSize {
  int columns = Screen::kColumns;
  int rows = Screen::kRows;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// What a terminal shows, as far as the writer knows it.
struct TerminalState {
  // Absent while unknown: the next frame clears the whole terminal first.
  std::optional<std::array<Cell, Screen::kColumns * Screen::kRows>> cells;
  TerminalSize size;
  int attribute = -1;  // the attribute of the last SGR, -1 for none
};

// The bytes that bring a terminal of `size` from `shown` to `now`, and
// `shown` updated to match: only the cells that differ, each placed by
// absolute cursor positioning (so the terminal never scrolls), an SGR only
// where the attribute changes, and the cursor left where the model has it.
// Cells outside a smaller terminal are left out; the cursor goes to the
// nearest cell that exists. A change of size redraws everything.
std::string renderAnsi(const Screen& now, TerminalState& shown, TerminalSize size);

class TerminalWriter {
 public:
  explicit TerminalWriter(int fd);
  bool isTerminal() const { return terminal_; }
  // Brings the terminal up to the model in one write; nothing when not a
  // terminal or when the model has not changed.
  void draw(const Screen& screen);
  // At the end of the run: on a terminal the whole model once more (so that
  // nothing echoed while the run went on stays) and SGR 0; otherwise the
  // plain final screen.
  void finish(const Screen& screen);

 private:
  void put(const std::string& bytes);

  int fd_;
  bool terminal_;
  TerminalState shown_;
  std::optional<std::uint64_t> shownVersion_;
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_TERMINAL_H_
