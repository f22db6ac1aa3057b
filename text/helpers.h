// Small pure operations on texts and whole numbers shared by every
// subsystem. None keeps state and none ends the run.
#ifndef QUELMARK_TEXT_HELPERS_H_
#define QUELMARK_TEXT_HELPERS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/text.h"

namespace quelmark {

// 'a' to 'z' become capitals; every other byte is left as it is.
Text upperCase(const Text& text);
// The same for a string of any length (a tosser's tags and paths), and a
// comparison without regard to the case of 'a' to 'z'.
std::string upperCaseString(std::string_view text);
bool sameIgnoringCase(std::string_view a, std::string_view b);
// The first line of `rest` (up to a line feed, without it and a carriage
// return before it), taken off `rest`. REQUIRES: `rest` is not empty.
std::string_view takeLine(std::string_view& rest);
// Appends a backslash unless the text ends in one; a full text stays as it is.
Text addTrailingBackslash(const Text& text);
// Removes one trailing backslash, if there is one.
Text stripTrailingBackslash(const Text& text);

// The whole-number syntax: leading blanks, an optional sign, decimal digits
// or '$' and hex digits, nothing after them. Decimal must fit a signed 32-bit
// value; hex may use all 32 bits and its sign negates it in two's complement.
std::optional<std::int32_t> parseWholeNumber(const Text& text);
// The low 16 bits of parseWholeNumber, 0 for an invalid text.
std::uint16_t textToInt(const Text& text);
Text intToText(std::int32_t value);

// Drops '|' with the two characters after it and '^' with the one after it.
Text stripColourCodes(const Text& text);

// Repeated 32-bit multiplication; exponents of 32768 and above give the base.
std::uint32_t integerPower(std::uint16_t base, std::uint16_t exponent);

// Writes the characters then one zero byte from the field's start; the bytes
// behind the zero keep what they held. REQUIRES: field.size() > text.size().
void toZeroTerminated(const Text& text, std::span<std::uint8_t> field);
// The characters up to the first zero byte (the whole field if there is none).
Text fromZeroTerminated(std::span<const std::uint8_t> field);

// Four upper-case hex digits, most significant first.
Text hexWord(std::uint16_t value);

}  // namespace quelmark

#endif  // QUELMARK_TEXT_HELPERS_H_
