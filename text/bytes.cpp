/*
 * Stores and reads back length-prefixed texts in record fields, and clears ranges; the caller's
 * span must hold the whole field or range.
 */
#include "text/bytes.h"

#include <algorithm>

namespace quelmark {

void putPrefixed(Bytes b, std::size_t at, std::size_t maxLength, const Text& text) {
  // A Text has at most 255 characters, so n fits the single length byte.
  std::size_t n = std::min(text.size(), maxLength);
  b[at] = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) b[at + 1 + i] = text.byteAt(i);
}

Text getPrefixed(ConstBytes b, std::size_t at, std::size_t maxLength) {
  std::size_t n = std::min<std::size_t>(b[at], maxLength);
  return Text(std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 1),
                          b.begin() + static_cast<std::ptrdiff_t>(at + 1 + n)));
}

void putZeros(Bytes b, std::size_t at, std::size_t count) {
  std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at), count, std::uint8_t{0});
}

}  // namespace quelmark
