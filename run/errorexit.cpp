#include "run/errorexit.h"

#include <string>

#include "run/images.h"

namespace quelmark {

namespace {

constexpr int kLightRed = 12;
constexpr int kLightGrey = 7;

}  // namespace

void errorScreenExit(Screen& screen, StopState& state) {
  if (!state.address) return;
  screen.putCells(frameScreen().cells(), 1, 50);
  screen.moveCursor(kReportColumn, kReportRow);
  screen.setTextColour(kLightRed);
  // The report is written even when a break is pending: it is the last word.
  screen.checkBeforeWrites(nullptr);
  screen.writeText(errorReportLine(state));
  screen.writeText("\r\n");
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

ExitHandler chooseExitHandler(ExitHandler handler) {
  return handler != nullptr ? handler : plainErrorExit;
}

}  // namespace quelmark
