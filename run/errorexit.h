// The exit step: the one report of a stop, on the screen model.
#ifndef QUELMARK_RUN_ERROREXIT_H_
#define QUELMARK_RUN_ERROREXIT_H_

#include "console/screen.h"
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

// The exit step of the run; no handler gives plainErrorExit.
ExitHandler chooseExitHandler(ExitHandler handler);

}  // namespace quelmark

#endif  // QUELMARK_RUN_ERROREXIT_H_
