// The run's steps for the tossers on the host, hpt and CrashMail.
#include "platform/config_file.h"
#include "platform/stop.h"
#include "run/run.h"
#include "text/helpers.h"

namespace quelmark {

std::vector<TosserArea> planTosserAreas(Run& run) {
  Settings settings = run.settings;
  settings.overrideActive = false;
  Placement placement = run.placement;
  std::vector<TosserArea> areas;
  run.baseList.rewind();
  for (Text line; run.baseList.readLine(line);) {
    LineKind kind = classifyLine(line);
    if (kind == LineKind::override) takeOverrideLine(settings, placement, line);
    if (kind != LineKind::base) continue;
    BaseSettings base = settingsForNextBase(settings);
    BaseLine fields = splitBaseLine(line);
    Text messagePath = buildMessagePath(placement.echomailPath, fields.fileName);
    areas.push_back(tosserAreaOf(run.board.bbsKind, run.bbs, settings, base, fields, messagePath));
  }
  run.baseList.rewind();
  return areas;
}

// Rewritten whole after each area, so that a run that stops leaves the
// areas it did add.
void writeAreafixFile(Run& run) {
  if (run.settings.paths.overlay != nullptr) return;
  const std::string path = run.settings.paths.currentDir + "/" + kAreafixFileName;
  if (int error = replaceFileContent(path, areafixText(run.areasAdded), path + ".new");
      error != 0) {
    raiseStop(hostErrorCode(error, path));
  }
}

bool ensureMessageDirectoryTree(const PathMap& paths, const Text& messagePath, BackupState* backup,
                                std::uint32_t& parentsMade) {
  const std::string path = stripTrailingBackslash(messagePath).str();
  bool made = false;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
    // Neither a drive nor the root is made.
    if (path[i - 1] == ':' || path[i - 1] == '\\' || path[i - 1] == '/') continue;
    if (made) ++parentsMade;
    made = ensureMessageDirectory(paths, Text(path.substr(0, i)), backup);
  }
  return made;
}

}  // namespace quelmark
