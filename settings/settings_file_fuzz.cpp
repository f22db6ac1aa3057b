// Fuzzes the settings: any bytes as quelmark.ini, read and applied, then
// the same bytes again as the override lines of a base list. Nothing may
// crash, read out of bounds or stop the run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/stop.h"
#include "settings/settings.h"

namespace {

const std::string& folder() {
  static const std::string path = [] {
    char pattern[] = "/tmp/quelmark-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  {
    std::ofstream out(folder() + "/quelmark.ini", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Settings settings;
  settings.paths.currentDir = folder();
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
