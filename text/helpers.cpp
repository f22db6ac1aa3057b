/*
 * Works on texts and numbers by value and writes only to what a caller hands over for it: the
 * remaining view of a line reader and the byte field of a record. Case changes touch ASCII letters
 * alone, since the bytes are single-byte characters, not UTF-8. The number reader reports invalid
 * input as an empty optional, which the 16-bit form turns into 0.
 */
#include "text/helpers.h"

#include <algorithm>

namespace quelmark {

Text upperCase(const Text& text) {
  std::string out = text.str();
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return Text(out);
}

Text addTrailingBackslash(const Text& text) {
  if (!text.empty() && text.back() == '\\') return text;
  Text out = text;
  out.push('\\');
  return out;
}

Text stripTrailingBackslash(const Text& text) {
  Text out = text;
  if (!out.empty() && out.back() == '\\') out.popBack();
  return out;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> parseWholeNumber(const Text& text) {
  std::string_view s = text.view();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  // Ends here for an empty text, blanks alone, or a sign or '$' with no digit behind it.
  if (i == s.size()) return std::nullopt;

  // 64 bits hold every value of 8 hex or 10 decimal digits with room to spare;
  // leading zeros are skipped so that they never count against the range.
  std::uint64_t value = 0;
  int significant = 0;
  for (; i < s.size(); ++i) {
    int digit = hex ? hexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    if (value == 0 && digit == 0) continue;
    // Checked before the digit is added, so value stays below 16^8 or 10^10 and cannot overflow.
    if (++significant > (hex ? 8 : 10)) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
  }
  if (hex) {
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Negates modulo 2^32: "-$10" turns 0x10 into 0xFFFFFFF0, which is -16.
    if (negative) bits = ~bits + 1u;
    return static_cast<std::int32_t>(bits);
  }
  if (negative) {
    // The negative range reaches one further than the positive; 2147483648 has no signed 32-bit
    // form, so the negation runs in 64 bits.
    if (value > 2147483648ull) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  }
  if (value > 2147483647ull) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::uint16_t textToInt(const Text& text) {
  // 70000 is 0x11170, so its low 16 bits are 0x1170, or 4464.
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(parseWholeNumber(text).value_or(0)));
}

Text intToText(std::int32_t value) { return Text(std::to_string(value)); }

Text stripColourCodes(const Text& text) {
  std::string_view s = text.view();
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '|') {
      // The loop's own step adds the third place; a code cut off by the end of the text just ends
      // the loop.
      i += 2;
    } else if (s[i] == '^') {
      i += 1;
    } else {
      out.push_back(s[i]);
    }
  }
  return Text(out);
}

std::uint32_t integerPower(std::uint16_t base, std::uint16_t exponent) {
  if (exponent == 0) return 1;
  if (exponent == 1 || exponent >= 32768) return base;
  std::uint32_t result = 1;
  // Overflow wraps modulo 2^32. A product of 0 stays 0, so 2 to the 32767 stops after 32 rounds.
  for (std::uint16_t i = 0; i < exponent && result != 0; ++i) result *= base;
  return result;
}

void toZeroTerminated(const Text& text, std::span<std::uint8_t> field) {
  // Leaves room for the zero. The field needs at least one byte, since size() - 1 wraps for an
  // empty one.
  std::size_t n = std::min(text.size(), field.size() - 1);
  for (std::size_t i = 0; i < n; ++i) field[i] = text.byteAt(i);
  field[n] = 0;
}

Text fromZeroTerminated(std::span<const std::uint8_t> field) {
  auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return Text(std::string(field.begin(), end));
}

Text hexWord(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 0; i < 4; ++i)
    out[static_cast<std::size_t>(i)] = kDigits[(value >> (12 - 4 * i)) & 0xF];
  return Text(out);
}

std::string upperCaseString(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string_view takeLine(std::string_view& rest) {
  std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  // Without a line feed the rest is taken whole and left empty, so a loop that runs until it is
  // empty ends.
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace quelmark
