// Fuzzes the base list: any bytes are read as DOS text lines, each line is
// sorted and split, a split base line joins back to the line it came from
// (the tag upper-cased), override lines change the next base alone, and
// the count notes every wide INSERTBEFORE they give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "settings/baselist.h"
#include "settings/settings.h"
#include "tests/support/fuzz_folder.h"
#include "text/helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  testing::writeFuzzFile(testing::fuzzFolder() + "/base.lst",
                         std::string_view(reinterpret_cast<const char*>(data), size));
  PathMap paths;
  paths.currentDir = testing::fuzzFolder();
  TextFile list;
  if (list.open(paths, "BASE.LST") != 0) std::abort();
  Settings counting;
  std::uint32_t counted = countBaseLines(list, counting);
  list.rewind();
  std::uint32_t seen = 0;
  std::size_t wideInsertBefores = 0;
  Settings settings;
  settings.defaults.acs = "defaults";
  const BaseSettings defaults = settings.defaults;
  Text line;
  while (list.readLine(line)) {
    if (line.size() > Text::kMaxLength) std::abort();
    LineKind kind = classifyLine(line);
    if (kind == LineKind::override && applyOverrideLine(settings, line) == kInsertBeforeKey &&
        isWideInsertBefore(settings.run.insertBefore)) {
      ++wideInsertBefores;
    }
    if (kind != LineKind::base) continue;
    ++seen;
    settingsForNextBase(settings);
    // The defaults never change, and a copy never outlives its base.
    if (!(settings.defaults == defaults) || settings.overrideActive) std::abort();
    BaseLine base = splitBaseLine(line);
    std::string joined = base.tag.str();
    if (base.tag.size() < line.size()) joined += " " + base.fileName.str();
    if (base.tag.size() + 1 + base.fileName.size() < line.size())
      joined += " " + base.description.str();
    if (Text(joined) !=
        upperCase(line.first(base.tag.size())) + line.from(base.tag.size()).view()) {
      std::abort();
    }
  }
  if (seen != counted || wideInsertBefores != counting.wideInsertBefores.size()) std::abort();
  return 0;
}
