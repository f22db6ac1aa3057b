// Screen art: the editable source of the stored screen images, so that the
// logo can be redrawn in a text editor. An art text reads:
//
//   free lines of comment
//   @legend
//   K HH comment        one line per colour key K: the attribute HH in hex
//   @glyphs
//   rows of up to 80 glyphs of code page 437, written in UTF-8
//   @colours
//   as many rows of up to 80 keys, each the colour of the glyph above it
//   @end
//
// The image is 80 by 50 cells; what the art leaves out (the rest of a short
// row, the rows after the last) is a blank, and a key ' ' is white on black
// (0x0F), the attribute of every blank. Any fault throws ArtError; parsed in
// a constant expression, that stops the build at the throw.
#ifndef QUELMARK_RUN_SCREENART_H_
#define QUELMARK_RUN_SCREENART_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "run/images.h"
#include "text/cp437.h"

namespace quelmark {

struct ArtError {
  const char* what;
};

namespace screenart {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 50;
inline constexpr std::uint8_t kBlankAttribute = 0x0F;

// The line at the front of `rest`, without its line end; `rest` moves past it.
constexpr std::string_view takeLine(std::string_view& rest) {
  std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The code point at the front of `rest`; `rest` moves past it.
constexpr char32_t takeCodePoint(std::string_view& rest) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || rest.size() < length) throw ArtError{"a glyph row is not UTF-8"};
  char32_t point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) throw ArtError{"a glyph row is not UTF-8"};
    point = (point << 6) | (byte(i) & 0x3F);
  }
  rest.remove_prefix(length);
  return point;
}

constexpr int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw ArtError{"a legend attribute is not two hex digits"};
}

constexpr std::size_t cellAt(int column, int row) {
  return ScreenImage::kHeaderSize + static_cast<std::size_t>((row * kColumns + column) * 2);
}

}  // namespace screenart

constexpr ScreenImage parseScreenArt(std::string_view art) {
  using namespace screenart;
  ScreenImage image{};
  constexpr std::uint8_t header[ScreenImage::kHeaderSize] = {80, 0, 50, 0, 0x40, 0x1F};
  for (std::size_t i = 0; i < ScreenImage::kHeaderSize; ++i) image.bytes[i] = header[i];
  for (std::size_t i = ScreenImage::kHeaderSize; i < image.bytes.size(); i += 2) {
    image.bytes[i] = ' ';
    image.bytes[i + 1] = kBlankAttribute;
  }

  std::array<int, 128> legend{};
  legend.fill(-1);
  legend[' '] = kBlankAttribute;
  enum class Section { comment, legend, glyphs, colours, done } section = Section::comment;
  int glyphRows = 0;
  int colourRows = 0;
  std::string_view rest = art;
  while (!rest.empty() && section != Section::done) {
    std::string_view line = takeLine(rest);
    Section marker = line == "@legend"    ? Section::legend
                     : line == "@glyphs"  ? Section::glyphs
                     : line == "@colours" ? Section::colours
                     : line == "@end"     ? Section::done
                                          : section;
    if (marker != section) {
      if (static_cast<int>(marker) != static_cast<int>(section) + 1)
        throw ArtError{"the sections are not @legend, @glyphs, @colours, @end in order"};
      section = marker;
      continue;
    }
    switch (section) {
      case Section::comment:
      case Section::done:
        break;
      case Section::legend: {
        if (line.empty()) break;
        if (line.size() < 4 || line[1] != ' ' || (line.size() > 4 && line[4] != ' '))
          throw ArtError{"a legend line is not 'K HH comment'"};
        auto key = static_cast<unsigned char>(line[0]);
        if (key <= ' ' || key >= 0x7F) throw ArtError{"a legend key is not a visible ASCII sign"};
        if (legend[key] != -1) throw ArtError{"a legend key is given twice"};
        legend[key] = hexDigit(line[2]) * 16 + hexDigit(line[3]);
        break;
      }
      case Section::glyphs: {
        if (glyphRows == kRows) throw ArtError{"more than 50 glyph rows"};
        int column = 0;
        while (!line.empty()) {
          if (column == kColumns) throw ArtError{"a glyph row is longer than 80 cells"};
          int byte = cp437Byte(takeCodePoint(line));
          if (byte < 0) throw ArtError{"a glyph is not in code page 437"};
          image.bytes[cellAt(column++, glyphRows)] = static_cast<std::uint8_t>(byte);
        }
        ++glyphRows;
        break;
      }
      case Section::colours: {
        if (colourRows == glyphRows) throw ArtError{"more colour rows than glyph rows"};
        if (line.size() > kColumns) throw ArtError{"a colour row is longer than 80 keys"};
        for (std::size_t column = 0; column < line.size(); ++column) {
          auto key = static_cast<unsigned char>(line[column]);
          if (key >= 0x80 || legend[key] < 0) throw ArtError{"a colour key is not in the legend"};
          image.bytes[cellAt(static_cast<int>(column), colourRows) + 1] =
              static_cast<std::uint8_t>(legend[key]);
        }
        ++colourRows;
        break;
      }
    }
  }
  if (section != Section::done) throw ArtError{"the art does not end with @end"};
  if (colourRows != glyphRows) throw ArtError{"fewer colour rows than glyph rows"};
  return image;
}

}  // namespace quelmark

#endif  // QUELMARK_RUN_SCREENART_H_
