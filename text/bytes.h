// Little-endian field codecs for the records of the BBS and tosser files:
// every value is written byte by byte at its offset, least significant byte
// first, never through a struct laid over the bytes.
#ifndef QUELMARK_TEXT_BYTES_H_
#define QUELMARK_TEXT_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace quelmark {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

inline void putU8(Bytes b, std::size_t at, std::uint8_t v) { b[at] = v; }
inline void putU16(Bytes b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(Bytes b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint8_t getU8(ConstBytes b, std::size_t at) { return b[at]; }
inline std::uint16_t getU16(ConstBytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t getU32(ConstBytes b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// A length-prefixed text of at most `maxLength` characters, stored as
// 1 + maxLength bytes: a longer value keeps its first characters, and the
// bytes past the new length keep what an earlier, longer value left there.
void putPrefixed(Bytes b, std::size_t at, std::size_t maxLength, const Text& text);
// Reads one back; a length byte above `maxLength` is cut to the field.
Text getPrefixed(ConstBytes b, std::size_t at, std::size_t maxLength);

void putZeros(Bytes b, std::size_t at, std::size_t count);

}  // namespace quelmark

#endif  // QUELMARK_TEXT_BYTES_H_
