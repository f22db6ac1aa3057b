// Fuzzes hpt's description writer: whatever the text, what is written holds
// nothing hpt would run, expand, end or cut a line at: no '"', no '`', no
// '[' but as "[[]", no control byte, no comment character alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hpt/hpt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  if (size == 0) return 0;
  const char commentChar = static_cast<char>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string written = hptDescription(text, commentChar);
  for (std::size_t i = 0; i < written.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(written[i]);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '`') std::abort();
    if (c == '[' && written.compare(i, 3, "[[]") != 0) std::abort();
    if (c == '[') i += 2;
  }
  if (written.starts_with(' ') || written.ends_with(' ') ||
      written.find("  ") != std::string::npos) {
    std::abort();
  }
  // Word by word: none is the comment character alone.
  std::size_t start = 0;
  while (start <= written.size()) {
    std::size_t end = written.find(' ', start);
    if (end == std::string::npos) end = written.size();
    if (end - start == 1 && written[start] == commentChar) std::abort();
    start = end + 1;
  }
  return 0;
}
