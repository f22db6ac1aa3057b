// The overlay's file against a plain copy of the bytes: the same reads
// after any mix of writes and moves, and memory for what was written only.
#include "platform/overlay.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quelmark {
namespace {

using ByteVector = std::vector<std::uint8_t>;

ByteVector contentOf(const OverlayFile& file, const ByteVector& disk) {
  ByteVector bytes(file.size() + 7);  // asks beyond the end too
  std::size_t got = file.read(0, bytes, [&](std::uint64_t at, Bytes into) {
    ASSERT_LE(at + into.size(), disk.size());
    std::copy_n(disk.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
  });
  EXPECT_EQ(got, file.size());
  bytes.resize(got);
  return bytes;
}

TEST(OverlayFileTest, ReadsAsThePlainFileAfterWritesMovesAndCuts) {
  std::mt19937 random(13);
  for (int round = 0; round < 200; ++round) {
    ByteVector disk(random() % 3000);
    for (std::uint8_t& b : disk) b = static_cast<std::uint8_t>(random());
    ByteVector plain = disk;
    OverlayFile file(disk.size());
    for (int step = 0; step < 30; ++step) {
      if (random() % 3 != 0 || plain.empty()) {
        // A write inside, across the end, at the end or behind it.
        std::size_t offset = random() % (plain.size() + 40);
        ByteVector bytes(1 + random() % 300);
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
        file.write(offset, bytes);
        if (plain.size() < offset + bytes.size()) plain.resize(offset + bytes.size());
        std::copy(bytes.begin(), bytes.end(), plain.begin() + static_cast<std::ptrdiff_t>(offset));
      } else if (random() % 4 == 0) {
        // Cut, or grown with zeros.
        std::size_t size = random() % (plain.size() + 40);
        file.truncate(size);
        plain.resize(size);
      } else {
        std::size_t distance = 1 + random() % plain.size();
        if (distance >= plain.size()) continue;
        // Up from [low, high), or down from [low + distance, high + distance).
        std::size_t low = random() % (plain.size() - distance);
        std::size_t high = low + 1 + random() % (plain.size() - distance - low);
        const bool up = random() % 2 == 0;
        const std::size_t from = up ? low : low + distance;
        const std::size_t to = up ? low + distance : low;
        if (up) {
          file.copyUp(from, high, distance);
        } else {
          file.copyDown(from, high + distance, distance);
        }
        ByteVector moved(plain.begin() + static_cast<std::ptrdiff_t>(from),
                         plain.begin() + static_cast<std::ptrdiff_t>(from + high - low));
        std::copy(moved.begin(), moved.end(), plain.begin() + static_cast<std::ptrdiff_t>(to));
      }
      ASSERT_EQ(file.size(), plain.size());
      ASSERT_EQ(contentOf(file, disk), plain) << "round " << round << " step " << step;
    }
    // A read from the middle, ending short at the end.
    if (plain.size() > 10) {
      ByteVector tail(20);
      std::size_t got = file.read(plain.size() - 10, tail, [&](std::uint64_t at, Bytes into) {
        std::copy_n(disk.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
      });
      EXPECT_EQ(got, 10u);
      EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 10, plain.end() - 10));
    }
  }
}

// The insertion of a record at the front of a long file, as the run does
// it: the last record copied to the end, the tail moved up, the record
// written. What is held is the records written, not the tail.
TEST(OverlayFileTest, HoldsTheWrittenRecordsNotTheMovedTail) {
  constexpr std::uint64_t kRecord = 272;
  constexpr std::uint64_t kRecords = 2'000'000;
  OverlayFile file(kRecord * kRecords);
  ByteVector record(kRecord, 'n');
  for (std::uint64_t count = kRecords; count < kRecords + 200; ++count) {
    file.write(count * kRecord, record);  // the last record's copy
    file.copyUp(0, (count - 1) * kRecord, kRecord);
    file.write(0, record);
  }
  EXPECT_EQ(file.size(), (kRecords + 200) * kRecord);
  EXPECT_LE(file.bytesHeld(), 400 * kRecord);
}

}  // namespace
}  // namespace quelmark
