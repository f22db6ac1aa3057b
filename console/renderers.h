// The screen model as bytes for a terminal, with nothing of the terminal
// itself: the plain final screen, and the escape sequences that bring a
// terminal from what it shows to the model.
#ifndef QUELMARK_CONSOLE_RENDERERS_H_
#define QUELMARK_CONSOLE_RENDERERS_H_

#include <array>
#include <optional>
#include <string>

#include "console/screen.h"

namespace quelmark {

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

}  // namespace quelmark

#endif  // QUELMARK_CONSOLE_RENDERERS_H_
