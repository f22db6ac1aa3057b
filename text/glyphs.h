// Code page 437 bytes as UTF-8, for a terminal and for messages that show
// bytes taken from a file.
#ifndef QUELMARK_TEXT_GLYPHS_H_
#define QUELMARK_TEXT_GLYPHS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quelmark {

// The UTF-8 form of one code page 437 glyph; control bytes are shown as
// their glyphs too, so no cell can make an escape sequence of its own.
std::string_view glyphUtf8(std::uint8_t ch);

// Bytes from a file made safe for a terminal: printable ASCII stays as it
// is, every other byte becomes its code page 437 glyph in UTF-8, so no byte
// of a file can make a control character or an escape sequence.
std::string shownSafely(std::string_view bytes);

}  // namespace quelmark

#endif  // QUELMARK_TEXT_GLYPHS_H_
