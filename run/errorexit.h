// The exit step: the one report of a stop, on the screen model.
#ifndef QUELMARK_RUN_ERROREXIT_H_
#define QUELMARK_RUN_ERROREXIT_H_

#include <optional>
#include <string>

#include "console/screen.h"
#include "platform/overlay.h"
#include "platform/stop.h"

namespace quelmark {

using ExitHandler = void (*)(Screen&, StopState&);

// Where errorScreenExit writes the report.
inline constexpr int kReportColumn = 3;
inline constexpr int kReportRow = 21;

// Repaints the frame and writes the report in light red at column 3, row 21;
// the cursor is left at column 1, row 23 in light grey.
void errorScreenExit(Screen& screen, StopState& state);
// Writes the report on a line of its own where the cursor is.
void plainErrorExit(Screen& screen, StopState& state);

// The line below a stop's error line that says why in the host's words:
// the stop's own reason, or, for the open or the new directory that failed
// (`failure`), its DOS name, the whole host path it stands for and the
// system's message. Empty for a run that did not stop, or when neither is
// known. Safe to show on a terminal.
std::string stopReasonLine(const StopState& state, const std::optional<PathFailure>& failure);

// The exit step of the run; no handler gives plainErrorExit.
ExitHandler chooseExitHandler(ExitHandler handler);

}  // namespace quelmark

#endif  // QUELMARK_RUN_ERROREXIT_H_
