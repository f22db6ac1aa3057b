/*
 * Turns settings lines into calls of applySetting, with the defaults as target for the settings
 * file and a copy of them for override lines. The first override line makes the copy, later ones
 * add to it, and settingsForNextBase hands it out and ends it.
 */
#include <string_view>

#include "platform/files.h"
#include "platform/stop.h"
#include "settings/settings.h"

namespace quelmark {

KeyValue splitKeyValue(const Text& line) {
  std::string_view chars = line.view();
  std::size_t equals = chars.find('=');
  if (equals == std::string_view::npos) return KeyValue{line, Text()};
  return KeyValue{Text(chars.substr(0, equals)), line.from(equals + 1)};
}

void readSettingsFile(Settings& settings, const Text& name) {
  settings.connections.entries.clear();
  TextFile file;
  // The connections are already emptied here but the kinds are not yet reset, so a failed open
  // leaves the kinds as they were.
  if (file.open(settings.paths, name) != 0) fatalReadError("QUELMARK.INI");
  settings.run.bbsKind = BbsKind::none;
  settings.run.tosserKind = TosserKind::none;
  Text line;
  for (std::size_t number = 1; file.readLine(line); ++number) {
    if (line.empty() || line[0] == ';') continue;
    KeyValue pair = splitKeyValue(line);
    applySetting(settings, settings.defaults, pair.key, pair.value);
    noteInsertBefore(settings, name.view(), number, pair);
  }
  file.close();
}

KeyValue overridePair(const Text& line) { return splitKeyValue(line.from(1)); }

std::string_view applyOverrideLine(Settings& settings, const Text& line) {
  if (!settings.overrideActive) {
    settings.overrideCopy = settings.defaults;
    settings.overrideActive = true;
  }
  KeyValue pair = overridePair(line);
  // The copy is taken before this check, so a drive line also sets overrideActive, with the copy
  // left unchanged.
  if (isDriveKey(pair.key)) return {};
  return applySetting(settings, settings.overrideCopy, pair.key, pair.value);
}

BaseSettings settingsForNextBase(Settings& settings) {
  BaseSettings next = settings.overrideActive ? settings.overrideCopy : settings.defaults;
  settings.overrideActive = false;
  return next;
}

}  // namespace quelmark
