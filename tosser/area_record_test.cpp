/*
 * Checks the bytes that the two fill functions put into an area record, and the getters that read
 * them back. Many tests compare raw bytes at literal offsets, which pins the file layout
 * independently of the getters. Some start from an image full of 0xEE, so that a byte left
 * unwritten, or written outside a function's own fields, shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/bytes.h"
#include "tosser/gecho.h"

namespace quelmark {
namespace {

// The range at to at + count must lie within the record, as the iterators are not checked.
std::string bytesAt(const GechoAreaRecord& record, std::size_t at, std::size_t count) {
  return std::string(record.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     record.bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// Covers each option alone, then bits that must not leak through: 0x01FF sets no area bit, and
// 0xFFFF sets just the five known ones and the constant one, 0x0D4A. Origin AKA 31 reaches the top
// bit of the mask; at 40 the mask is 0, and 300 also keeps only 300 - 256 = 44 in its byte.
TEST(GechoAreaRecordTest, OptionBitsAndTheOriginAka) {
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::uint16_t originAka;
    std::uint16_t areaFlags;
    std::uint8_t originAkaByte;
    std::uint32_t akaMask;
  } cases[] = {
      {"none", 0, 0, 0x0400, 0, 1},
      {"SECURITY HIDESB", option::kSecurity | option::kHideSeenBy, 0, 0x0C02, 0, 1},
      {"VISIBLE", option::kVisible, 0, 0x0408, 0, 1},
      {"TINYSB", option::kTinySeenBy, 0, 0x0440, 0, 1},
      {"CHECKSB", option::kCheckSeenBy, 0, 0x0500, 0, 1},
      {"bits 0 to 8", 0x01FF, 0, 0x0400, 0, 1},
      {"every bit", 0xFFFF, 0, 0x0D4A, 0, 1},
      {"ORIGINAKA 3", 0, 3, 0x0400, 3, 8},
      {"ORIGINAKA 31", 0, 31, 0x0400, 31, 0x80000000u},
      {"ORIGINAKA 40", 0, 40, 0x0400, 40, 0},
      {"ORIGINAKA 300", 0, 300, 0x0400, 44, 0},
  };
  for (const Case& c : cases) {
    GechoAreaRecord record;
    // The fixed bytes are written by the fill, whatever the image held.
    record.bytes.fill(0xEE);
    BaseSettings base;
    base.flags = c.flags;
    base.originAka = c.originAka;
    fillGechoTemplate(record, base);

    // Index i stands for record byte 227 + i, so the AKA byte 230 is at 3 and the mask at 4. The
    // entries left at zero check the bytes that the fill must clear.
    std::vector<std::uint8_t> expected(17, 0);  // bytes 227 to 243
    putU16(expected, 0, c.areaFlags);
    putU8(expected, 3, c.originAkaByte);
    putU32(expected, 4, c.akaMask);
    expected[15] = 2;  // byte 242
    EXPECT_EQ(std::vector<std::uint8_t>(record.bytes.begin() + 227, record.bytes.end()), expected)
        << c.name;
    EXPECT_EQ(bytesAt(record, 0, 227), std::string(227, '\xEE')) << c.name;
  }
}

TEST(GechoAreaRecordTest, TextsGoToTheirFieldsZeroTerminated) {
  GechoAreaRecord record;
  // Both kinds of colour code, |09 and ^3, have to vanish from the comment.
  fillGechoBase(record, "net_chat", "Net |09chat ^3area", "C:\\MSGS\\NCHAT\\", 'B');
  EXPECT_EQ(bytesAt(record, 0, 9), std::string("NET_CHAT\0", 9));
  EXPECT_EQ(bytesAt(record, 51, 14), std::string("Net chat area\0", 14));
  EXPECT_EQ(bytesAt(record, 112, 15), std::string("C:\\MSGS\\NCHAT\\\0", 15));
  EXPECT_EQ(record.bytes[226], 'B');
  EXPECT_EQ(record.areaName(), "NET_CHAT");
  EXPECT_EQ(record.comment(), "Net chat area");
  EXPECT_EQ(record.messagePath(), "C:\\MSGS\\NCHAT\\");
  EXPECT_EQ(record.group(), 'B');
}

TEST(GechoAreaRecordTest, LongTextsAreCutToTheirFields) {
  GechoAreaRecord record;
  record.bytes.fill(0xEE);
  std::string tag(70, 'T');
  // Without its codes this is 61 d's and an x, cut to 60 d's. Cutting first would have kept the
  // three characters of |01 in the count and left only 57.
  std::string description = "|01" + std::string(61, 'd') + "^2x";
  std::string path(200, 'p');
  fillGechoBase(record, tag, description, path, 0);
  EXPECT_EQ(bytesAt(record, 0, 51), std::string(50, 'T') + '\0');
  EXPECT_EQ(bytesAt(record, 51, 61), std::string(60, 'd') + '\0');
  EXPECT_EQ(bytesAt(record, 112, 114), std::string(113, 'p') + '\0');
  EXPECT_EQ(record.group(), 0);
  EXPECT_EQ(bytesAt(record, 227, 17), std::string(17, '\xEE'));  // untouched behind the texts
  EXPECT_EQ(record.areaName(), Text(std::string(50, 'T')));
}

// putText writes one zero and does not clear the rest. AB and its terminator cover LON, so
// GERTAGNAME remains behind them, yet the getters return just the new text.
TEST(GechoAreaRecordTest, AShorterTextLeavesTheLongerOnesTailBehindItsTerminator) {
  GechoAreaRecord record;
  fillGechoBase(record, "LONGERTAGNAME", "A longer comment", "C:\\MSGS\\LONGPATH\\", 'B');
  fillGechoBase(record, "AB", "Short", "C:\\M\\", 'B');
  EXPECT_EQ(bytesAt(record, 0, 14), std::string("AB\0GERTAGNAME\0", 14));
  EXPECT_EQ(bytesAt(record, 51, 17), std::string("Short\0er comment\0", 17));
  EXPECT_EQ(bytesAt(record, 112, 18), std::string("C:\\M\\\0S\\LONGPATH\\\0", 18));
  EXPECT_EQ(record.areaName(), "AB");
  EXPECT_EQ(record.comment(), "Short");
  EXPECT_EQ(record.messagePath(), "C:\\M\\");
  // The longer path had 17 characters, so its own terminator is at 112 + 17 = 129. From 130 up to
  // the group byte nothing was ever written.
  EXPECT_EQ(std::count(record.bytes.begin() + 130, record.bytes.begin() + 226, 0), 226 - 130);
}

TEST(GechoAreaRecordTest, TheSettingsFillLeavesTheTextsAndTheGroup) {
  GechoAreaRecord record;
  fillGechoBase(record, "TAG", "Comment", "C:\\P\\", 'E');
  GechoAreaRecord before = record;
  BaseSettings base;
  base.flags = option::kVisible;
  fillGechoTemplate(record, base);
  // Bytes 0 to 226 are the three texts and the group letter; the settings start at 227.
  EXPECT_TRUE(std::equal(record.bytes.begin(), record.bytes.begin() + 227, before.bytes.begin()));
}

}  // namespace
}  // namespace quelmark
