// Fuzzes CrashMail's configuration: any bytes are read or refused with a
// stop of 19, never more; and a stanza of ours, with any tag, path and
// description the run lets through, reads back as the values written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crashmail/crashmail.h"
#include "platform/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    CrashmailConfig config = parseCrashmailConfig("f", input);
    std::string content(input);
    CrashmailNewArea probe;
    probe.tag = "PROBE";
    probe.path = "/p";
    if (!addCrashmailArea(config, content, probe) && config.areas.back().tag != "PROBE") {
      std::abort();
    }
  } catch (const Stop& stop) {
    if (stop.code != stopcode::kTosserConfig) std::abort();
  }

  // Three values split at the first two zero bytes; control bytes go, as
  // the run drops them (and refuses them in a tag).
  std::string values[3];
  std::size_t part = 0;
  for (char c : input) {
    if (c == '\0' && part < 2) {
      ++part;
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      values[part].push_back(c);
    }
  }
  CrashmailNewArea area;
  area.tag = values[0].empty() ? "T" : values[0];
  area.path = values[1];
  area.description = values[2];
  area.aka = {1, 2, 3, 0};
  area.exports = {{1, 2, 4, 0}};
  CrashmailConfig back = parseCrashmailConfig("f", crashmailStanza(area));
  if (back.areas.size() != 1) std::abort();
  const CrashmailArea& read = back.areas[0];
  // A tag with a blank is refused before it is written; the rest read back.
  if (area.tag.find(' ') == std::string::npos && read.tag != area.tag) std::abort();
  if (read.path != area.path || read.exports != area.exports) std::abort();
  if (!area.description.empty() && read.description != area.description) std::abort();
  return 0;
}
