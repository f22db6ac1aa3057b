// Fuzzes the settings: any bytes as quelmark.ini, read and applied, then
// the same bytes again as the override lines of a base list. Nothing may
// crash, read out of bounds or stop the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/stop.h"
#include "settings/settings.h"
#include "tests/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  testing::writeFuzzFile(testing::fuzzFolder() + "/quelmark.ini",
                         std::string_view(reinterpret_cast<const char*>(data), size));
  Settings settings;
  settings.paths.currentDir = testing::fuzzFolder();
  try {
    readSettingsFile(settings);
  } catch (const Stop&) {
    std::abort();  // settings never fail once the file is open
  }
  TextFile lines;
  if (lines.open(settings.paths, "quelmark.ini") != 0) std::abort();
  Text line;
  while (lines.readLine(line)) {
    applyOverrideLine(settings, line);
    if (line.size() % 3 == 0) settingsForNextBase(settings);
  }
  BaseSettings base = settingsForNextBase(settings);
  if (base.acs.size() > 20 || base.originLine.size() > 50 || base.sponsor.size() > 36) {
    std::abort();
  }
  return 0;
}
