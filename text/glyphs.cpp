/*
 * Builds the UTF-8 form of all 256 code page 437 bytes at compile time, so a lookup at run time
 * only indexes a table. Single glyphs come back as views into that table, and whole strings are
 * built from them, with printable ASCII copied directly.
 */
#include "text/glyphs.h"

#include <array>
#include <cstddef>

#include "text/cp437.h"

namespace quelmark {

namespace {

struct Utf8Glyph {
  char bytes[3] = {};
  std::uint8_t size = 0;
};

// Every code page 437 glyph lies in the Basic Multilingual Plane, so three
// bytes hold each.
constexpr std::array<Utf8Glyph, 256> kGlyphs = [] {
  std::array<Utf8Glyph, 256> glyphs{};
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    char32_t point = kCp437[i];
    Utf8Glyph& glyph = glyphs[i];
    if (point < 0x80) {
      glyph.bytes[0] = static_cast<char>(point);
      glyph.size = 1;
    } else if (point < 0x800) {
      // Two bytes carry 5 + 6 bits of the code point: U+00E9 becomes C3 A9.
      glyph.bytes[0] = static_cast<char>(0xC0 | (point >> 6));
      glyph.bytes[1] = static_cast<char>(0x80 | (point & 0x3F));
      glyph.size = 2;
    } else {
      glyph.bytes[0] = static_cast<char>(0xE0 | (point >> 12));
      glyph.bytes[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      glyph.bytes[2] = static_cast<char>(0x80 | (point & 0x3F));
      glyph.size = 3;
    }
  }
  return glyphs;
}();

}  // namespace

std::string_view glyphUtf8(std::uint8_t ch) {
  const Utf8Glyph& glyph = kGlyphs[ch];
  // The bytes have no terminator, so the size goes with them; the table is static, so the view
  // stays valid.
  return std::string_view(glyph.bytes, glyph.size);
}

std::string shownSafely(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += glyphUtf8(byte);
    }
  }
  return shown;
}

}  // namespace quelmark
