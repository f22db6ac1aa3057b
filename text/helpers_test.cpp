/*
 * Pins down the edges of the text and number helpers with literal inputs and expected results: the
 * 255-character limit, rejected number forms, colour codes cut off by the end, wrapping powers,
 * and bytes left behind a terminator. Where a rule has many cases, one loop walks a table and
 * names the failing input, so a new case needs only a new row. The tests share no state and can
 * run in any order.
 */
#include "text/helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace quelmark {
namespace {

TEST(TextTest, KeepsTheFirst255Characters) {
  Text text(std::string(300, 'x'));
  EXPECT_EQ(text.size(), 255u);
  Text full(std::string(250, 'a'));
  // Five places are free, so only "01234" of the ten characters fits.
  full.append("0123456789");
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full.view().substr(250), "01234");
  EXPECT_EQ((full + "more").size(), 255u);
}

TEST(TextTest, HoldsAnyByte) {
  // The length is given because the first byte is zero, which would end a plain C string at once.
  std::string bytes("\0\x1a\xff\r", 4);
  Text text(bytes);
  EXPECT_EQ(text.size(), 4u);
  EXPECT_EQ(text.byteAt(2), 0xFF);
}

TEST(WholeNumberTest, Syntax) {
  // Leading zeros do not use up the digit limit, so "$0000000000ff" is valid while the nine digits
  // of "$100000000" are not. "4294967296" has an allowed ten digits and fails on the range
  // instead.
  struct Case {
    const char* input;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"07", 7},
      {" 5", 5},
      {"1", 1},
      {"   12", 12},
      {"+7", 7},
      {"-1", -1},
      {"$ff", 255},
      {"$FF", 255},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"$0000000000ff", 255},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"0000000000002147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967296", std::nullopt},
      {"$100000000", std::nullopt},
      {"x1", std::nullopt},
      {"1a", std::nullopt},
      {"12 ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"+-1", std::nullopt},
      {"$g", std::nullopt},
      {"1 2", std::nullopt},
      {"\t1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseWholeNumber(c.input), c.value) << "input '" << c.input << "'";
  }
}

TEST(WholeNumberTest, TextToIntTakesTheLow16Bits) {
  // "-$10" is -16, whose low 16 bits are 65536 - 16 = 65520. "4294967296" gives 0 because it is
  // rejected as a number, not through truncation.
  struct Case {
    const char* input;
    std::uint16_t value;
  } cases[] = {
      {" 12", 12}, {"+7", 7},         {"$ff", 255},  {"-$10", 65520}, {"", 0},
      {"1a", 0},   {"4294967296", 0}, {"-1", 65535}, {"70000", 4464}, {"12 ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(textToInt(c.input), c.value) << "input '" << c.input << "'";
}

TEST(WholeNumberTest, IntToText) {
  EXPECT_EQ(intToText(-32768), "-32768");
  EXPECT_EQ(intToText(7), "7");
  EXPECT_EQ(intToText(0), "0");
}

TEST(CaseAndBackslashTest, Helpers) {
  EXPECT_EQ(upperCase("net_chat"), "NET_CHAT");
  EXPECT_EQ(upperCase("\x82t\xe9"), "\x82T\xe9");
  EXPECT_EQ(upperCase(""), "");

  EXPECT_EQ(addTrailingBackslash("C:\\BBS"), "C:\\BBS\\");
  EXPECT_EQ(addTrailingBackslash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(addTrailingBackslash(""), "\\");
  Text full(std::string(255, 'a'));
  EXPECT_EQ(addTrailingBackslash(full), full);

  EXPECT_EQ(stripTrailingBackslash("C:\\MSGS\\NCHAT\\"), "C:\\MSGS\\NCHAT");
  EXPECT_EQ(stripTrailingBackslash("C:\\MSGS\\\\"), "C:\\MSGS\\");
  EXPECT_EQ(stripTrailingBackslash("C:\\MSGS"), "C:\\MSGS");
  EXPECT_EQ(stripTrailingBackslash(""), "");
}

TEST(ColourCodeTest, StripColourCodes) {
  // A code takes whatever follows it, even another code mark: "||12" loses "||1", while "^|12"
  // loses "^|" and keeps both digits.
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {"Net |09chat area", "Net chat area"},
      {"^3Hot^0 topics", "Hot topics"},
      {"a|b", "a"},
      {"a|", "a"},
      {"a^", "a"},
      {"||12", "2"},
      {"|^12", "2"},
      {"^|12", "12"},
      {"|xyz", "z"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripColourCodes(c.input), c.output) << "input '" << c.input << "'";
  }
}

TEST(IntegerPowerTest, Table) {
  // Products wrap modulo 2^32: 10000000000 - 2 * 4294967296 = 1410065408. The rows at 32767 and
  // 32768 stand on both sides of the switch from multiplying to returning the base.
  struct Case {
    std::uint16_t base;
    std::uint16_t exponent;
    std::uint32_t value;
  } cases[] = {
      {2, 0, 1},
      {2, 1, 2},
      {2, 3, 8},
      {2, 31, 2147483648u},
      {2, 32, 0},
      {2, 40, 0},
      {2, 32767, 0},
      {2, 32768, 2},
      {2, 40000, 2},
      {2, 65535, 2},
      {3, 2, 9},
      {10, 9, 1000000000u},
      {10, 10, 1410065408u},
      {0, 0, 1},
      {1, 32767, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(integerPower(c.base, c.exponent), c.value) << c.base << "^" << c.exponent;
  }
}

TEST(ZeroTerminatedTest, WritesTheTextAndOneZeroOnly) {
  std::array<std::uint8_t, 8> field;
  field.fill(0xEE);
  toZeroTerminated("abcdef", field);
  toZeroTerminated("xy", field);
  // The shorter second write replaces three bytes; "def" and its zero remain from the first, and
  // 0xEE shows that the last byte was never written.
  std::array<std::uint8_t, 8> expected{'x', 'y', 0, 'd', 'e', 'f', 0, 0xEE};
  EXPECT_EQ(field, expected);
  EXPECT_EQ(fromZeroTerminated(field), "xy");

  std::array<std::uint8_t, 3> noZero{'a', 'b', 'c'};
  EXPECT_EQ(fromZeroTerminated(noZero), "abc");
}

TEST(HexWordTest, FourDigits) {
  EXPECT_EQ(hexWord(0), "0000");
  EXPECT_EQ(hexWord(8000), "1F40");
  EXPECT_EQ(hexWord(0x3A), "003A");
  EXPECT_EQ(hexWord(0xFFFF), "FFFF");
}

TEST(HelpersTest, CaseOfStringsOfAnyLength) {
  const std::string longTag(300, 'a');
  EXPECT_EQ(upperCaseString(longTag), std::string(300, 'A'));
  EXPECT_EQ(upperCaseString("fsx_gen\xe9z"), "FSX_GEN\xe9Z");
  EXPECT_TRUE(sameIgnoringCase("Fsx_Gen", "FSX_GEN"));
  EXPECT_TRUE(sameIgnoringCase(longTag, std::string(300, 'A')));
  // In Latin-1 these bytes are one letter in two cases, but only 'a' to 'z' fold.
  EXPECT_FALSE(sameIgnoringCase("\xe9", "\xc9"));
  EXPECT_FALSE(sameIgnoringCase("FSX", "FSX_"));
}

}  // namespace
}  // namespace quelmark
