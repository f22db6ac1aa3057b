// Fuzzes quelmark-import: any bytes as a list, read in both formats and as
// their content tells. Every line written is a base line whose fields split
// back as written: a real tag, a unique DOS name, a description without a
// control character; and nothing in the summary is a control character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "import/import.h"
#include "settings/baselist.h"
#include "tests/support/fuzz_folder.h"
#include "text/helpers.h"

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void check(const quelmark::ImportResult& result, const std::string& summary) {
  using namespace quelmark;
  if (std::any_of(summary.begin(), summary.end(),
                  [](char c) { return c != '\n' && isControl(static_cast<unsigned char>(c)); })) {
    std::abort();
  }
  if (result.exitCode != 0 && !result.areas.empty()) std::abort();
  std::set<std::string> tags;
  std::set<std::string> names;
  for (const ImportedArea& area : result.areas) {
    std::string line = baseListLine(area);
    if (classifyLine(Text(line)) != LineKind::base || line.size() > Text::kMaxLength) std::abort();
    BaseLine base = splitBaseLine(Text(line));
    if (base.tag != area.tag || base.fileName != area.fileName ||
        base.description != area.description) {
      std::abort();
    }
    if (area.tag.empty() || area.tag.size() > 50 || upperCase(area.tag) != area.tag) std::abort();
    for (char c : area.tag.view()) {
      if (c <= ' ' || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    }
    if (area.fileName.empty() || area.fileName.size() > 8) std::abort();
    if (area.description.empty() || area.description.size() > 40) std::abort();
    for (char c : area.description.view()) {
      if (isControl(static_cast<unsigned char>(c))) std::abort();
    }
    if (!tags.insert(area.tag.str()).second) std::abort();
    if (!names.insert(upperCase(area.fileName).str()).second) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  const std::string list = testing::fuzzFolder() + "/LIST";
  testing::writeFuzzFile(list, std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::optional<ListFormat> format :
       {std::optional<ListFormat>(), std::optional(ListFormat::na),
        std::optional(ListFormat::areasBbs)}) {
    ImportRequest request;
    request.format = format;
    request.useBoard = false;
    request.lists = {list, list};  // the second time, every area repeats
    std::ostringstream summary;
    ImportResult result = importLists(request, testing::fuzzFolder(), summary);
    check(result, summary.str());
  }
  return 0;
}
