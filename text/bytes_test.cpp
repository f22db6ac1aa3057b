/*
 * Pins the byte layout of record fields, comparing whole buffers so that a write beside a field
 * shows too.
 */
#include "text/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quelmark {
namespace {

TEST(BytesTest, LittleEndianWords) {
  std::array<std::uint8_t, 8> b{};
  putU16(b, 0, 0x1234);
  putU32(b, 2, 0x89ABCDEF);
  std::array<std::uint8_t, 8> expected{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0, 0};
  EXPECT_EQ(b, expected);
  EXPECT_EQ(getU16(b, 0), 0x1234);
  EXPECT_EQ(getU32(b, 2), 0x89ABCDEFu);
}

TEST(BytesTest, PrefixedTextKeepsTheTailOfALongerValue) {
  std::vector<std::uint8_t> b(12, 0);
  putPrefixed(b, 1, 8, "GENERALCHAT");  // cut to 8
  // Only the length and three letters change, so E, R, A, L and C stay from the first call.
  putPrefixed(b, 1, 8, "NET");
  std::vector<std::uint8_t> expected{0, 3, 'N', 'E', 'T', 'E', 'R', 'A', 'L', 'C', 0, 0};
  EXPECT_EQ(b, expected);
  EXPECT_EQ(getPrefixed(b, 1, 8), "NET");
}

TEST(BytesTest, ALengthByteBeyondItsFieldIsCutToTheField) {
  // The field ends at 'h'; 'i' and 'X' lie behind it.
  std::vector<std::uint8_t> b{255, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'X'};
  EXPECT_EQ(getPrefixed(b, 0, 8), "abcdefgh");
}

}  // namespace
}  // namespace quelmark
