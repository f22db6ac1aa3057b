/*
 * Finds out which board files and drives the settings name now, by reading the configuration
 * through a local overlay and turning a Stop on the way into the text of `problem`.
 */
#include <algorithm>

#include "backup/backup.h"
#include "platform/overlay.h"

namespace quelmark {

BoardNow boardNowOf(Settings& settings, BbsState& bbs, GechoState& gecho) {
  BoardNow board;
  // Opened as a dry run opens them: read only, no lock taken.
  Overlay overlay;
  settings.paths.overlay = &overlay;
  try {
    readSettingsFile(settings);
    if (settings.run.bbsKind == BbsKind::renegade) loadRenegadeConfig(bbs, settings);
    openBbsFiles(bbs, settings);
    if (settings.run.tosserKind == TosserKind::gecho) openGechoFiles(gecho, settings);
    board.files = boardFilesOf(settings, bbs, gecho);
  } catch (const Stop& stop) {
    StopState state;
    recordStop(state, stop);
    board.problem = errorReportLine(state);
  }
  // The overlay dies with this function, so the settings must not go on pointing at it, after a
  // Stop either.
  settings.paths.overlay = nullptr;
  for (const std::optional<std::string>& drive : settings.paths.drives) {
    if (!drive) continue;
    // A relative drive hangs on the current directory: dos/c with /home/sysop/run gives
    // /home/sysop/run/dos/c.
    std::string root = drive->starts_with("/") ? *drive : settings.paths.currentDir + "/" + *drive;
    board.drives.push_back(root);
    board.drives.push_back(absolutePath(root));
  }
  return board;
}

}  // namespace quelmark
