/*
 * Writes the report of a stop on the screen model and builds the line that gives its reason. Both
 * handlers return at once without a failure address and clear it after writing, so a second call
 * on the same state adds nothing. A null handler is replaced by plainErrorExit before it can be
 * called.
 */
#include "run/errorexit.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "run/images.h"
#include "text/glyphs.h"

namespace quelmark {

namespace {

constexpr int kLightRed = 12;
constexpr int kLightGrey = 7;

}  // namespace

void errorScreenExit(Screen& screen, StopState& state) {
  if (!state.address) return;
  // The repaint comes first, as it would otherwise cover the report.
  screen.putCells(frameScreen().cells(), 1, 50);
  screen.moveCursor(kReportColumn, kReportRow);
  screen.setTextColour(kLightRed);
  // The report is written even when a break is pending: it is the last word.
  screen.checkBeforeWrites(nullptr);
  screen.writeText(errorReportLine(state));
  screen.writeText("\r\n");
  // Cleared only after errorReportLine has read the state, since the report names the address.
  state.address.reset();
  screen.setTextColour(kLightGrey);
  screen.moveCursor(1, 23);
}

void plainErrorExit(Screen& screen, StopState& state) {
  if (!state.address) return;
  screen.checkBeforeWrites(nullptr);
  screen.writeText("\r\n");
  screen.writeText(errorReportLine(state));
  screen.writeText("\r\n");
  state.address.reset();
}

std::string stopReasonLine(const StopState& state, const std::optional<PathFailure>& failure) {
  if (state.code == 0) return "";
  if (!state.reason.empty()) return "  " + shownSafely(state.reason) + ".";
  if (!failure) return "";
  std::string line = "  " + shownSafely(failure->dosName);
  if (!failure->hostPath.empty()) {
    std::error_code unknown;
    std::filesystem::path whole = std::filesystem::absolute(failure->hostPath, unknown);
    // If no absolute path can be formed, the path is shown as it was given.
    if (unknown) whole = failure->hostPath;
    line += " is " + shownSafely(whole.lexically_normal().string()) + " on this system";
  }
  return line + ": " + shownSafely(failure->reason) + ".";
}

ExitHandler chooseExitHandler(ExitHandler handler) {
  return handler != nullptr ? handler : plainErrorExit;
}

}  // namespace quelmark
