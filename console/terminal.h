// Draws the screen model on a terminal with ANSI escape sequences (code
// page 437 glyphs as UTF-8), or, when standard output is not a terminal,
// writes the final screen once as plain text.
#ifndef QUELMARK_CONSOLE_TERMINAL_H_
#define QUELMARK_CONSOLE_TERMINAL_H_

#include <cstdint>
#include <optional>
#include <string>

#include "console/renderers.h"
#include "console/screen.h"

namespace quelmark {

// Opens /dev/null, read-only, on each of standard input, output and error
// that is closed, so that no file a run opens takes one of their numbers
// (the final screen would be written into it) and a write to a closed
// console fails.
void reserveStandardStreams();

// What a failed console write stops the run with: the host's failing write.
inline constexpr std::int16_t kConsoleWriteError = 101;

// Writes the screen model to the console. A write that fails stops the run
// with kConsoleWriteError; after it the writer writes nothing more.
class TerminalWriter {
 public:
  // The terminal type comes from TERM.
  explicit TerminalWriter(int fd);
  // On a terminal of a known type the model is drawn with escape sequences;
  // otherwise (not a terminal, no type, or "dumb") the plain final screen is
  // written once at the end.
  TerminalWriter(int fd, const char* term);
  // Brings the terminal up to the model in one write, with a bell for each
  // one the model rang since; nothing when not drawing or when the model has
  // not changed.
  void draw(const Screen& screen);
  // At the end of the run: on a terminal the whole model once more (so that
  // nothing echoed while the run went on stays), its bells, and SGR 0;
  // otherwise the plain final screen.
  void finish(const Screen& screen);

  // After finish: `line` from the row below the screen of a drawn terminal
  // taller than 25 rows (the 25 rows stay as they are), on as many rows as
  // it takes where they are there, else cut to what fits, and the cursor at
  // the start of the row below it where there is one. Nothing on a
  // terminal of 25 rows or fewer, where it would scroll the screen away.
  void putBelowScreen(const std::string& line);
  // Whether the model is drawn on a terminal, so that what follows the
  // screen belongs there and not on standard error.
  bool drawing() const { return output_ == Output::drawn && !failed_; }

  // Whether the reader sees row `row` of the final screen up to `lastColumn`:
  // not after a failed write, not on a terminal without a known type, not on
  // one too small for it. Output that is not a terminal holds every row.
  bool shows(int lastColumn, int row) const;

 private:
  enum class Output { plain, plainTerminal, drawn };
  void put(const std::string& bytes);
  std::string bellsRung(const Screen& screen);

  int fd_;
  Output output_;
  bool failed_ = false;
  TerminalState shown_;
  std::optional<std::uint64_t> shownVersion_;
  std::uint64_t shownBells_ = 0;
};

}  // namespace quelmark

#endif  // QUELMARK_CONSOLE_TERMINAL_H_
