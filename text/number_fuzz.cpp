// Fuzzes the whole-number reader: it never reads outside the text, and a
// valid number printed in decimal reads back as the same number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quelmark::Text text(std::string_view(reinterpret_cast<const char*>(data), size));
  std::optional<std::int32_t> value = quelmark::parseWholeNumber(text);
  std::uint16_t low = quelmark::textToInt(text);
  if (!value) {
    if (low != 0) std::abort();
    return 0;
  }
  if (low != static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value))) std::abort();
  if (quelmark::parseWholeNumber(quelmark::intToText(*value)) != value) std::abort();
  return 0;
}
