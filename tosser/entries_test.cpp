/*
 * Pins the bytes of connection entries, index entries and the area file header, whose numbers are
 * all stored low byte first. The index entry and the header are also read back, so writing and
 * reading must agree.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tosser/gecho.h"

namespace quelmark {
namespace {

// Values such as 0x1234, stored as 34 12, tell the byte order apart; equal bytes like 0xFFFF could
// not.
TEST(GechoEntriesTest, ConnectionEntriesAreFourLittleEndianWordsAndAZero) {
  struct Case {
    NodeAddress address;
    std::array<std::uint8_t, 9> bytes;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{2, 250, 1, 3}, {2, 0, 250, 0, 1, 0, 3, 0, 0}},
      {{0x1234, 0xFFFF, 0x0100, 0x00FF}, {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x01, 0xFF, 0x00, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeConnectionEntry(c.address).bytes, c.bytes) << c.address.zone;
  }
}

TEST(GechoEntriesTest, IndexEntryAndHeaderFields) {
  GechoIndexEntry entry;
  entry.setRecordOffset(0x89ABCDEFu);
  // The offset begins at byte 6, behind six zeros.
  EXPECT_EQ(entry.bytes, (std::array<std::uint8_t, 10>{0, 0, 0, 0, 0, 0, 0xEF, 0xCD, 0xAB, 0x89}));
  EXPECT_EQ(entry.recordOffset(), 0x89ABCDEFu);

  std::vector<std::uint8_t> bytes(6);
  encodeGechoHeader({0x0006, 0x01F4, 0xFFFF}, bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x06, 0x00, 0xF4, 0x01, 0xFF, 0xFF}));
  GechoAreaFileHeader back = decodeGechoHeader(bytes);
  EXPECT_EQ(back.headerSize, 6);
  EXPECT_EQ(back.recordSize, 500);
  EXPECT_EQ(back.connectionSlots, 65535);
}

}  // namespace
}  // namespace quelmark
