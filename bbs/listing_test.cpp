/*
 * Checks that area records give back what was put into them and that the scans find each whole
 * record of a file. The read-back tests work in memory: they fill a record from BaseSettings or
 * set its bytes directly, then compare the getters. The scan tests write a file into a fixture
 * folder, open it read-only and compare what the visitor saw with what was written. Their record
 * counts lie on both sides of the 128-record block, so an error at a block's edge shows.
 */
#include "bbs/listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "tests/support/fixture.h"
#include "tests/support/records.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::join;
using testing::numberedRecords;
using testing::Record;

constexpr std::uint16_t kEveryOption = 0x3FFF;
// The eight options that have a bit in the Renegade record. An option given a bit there must be
// added here too, or the last row of the flag test fails.
constexpr std::uint16_t kRenegadeOptions =
    option::kRealName | option::kInternet | option::kFilter | option::kStripKludge |
    option::kStripSeenBy | option::kStripOrigin | option::kAllowPrivate | option::kAddOrigin;

// The record's flags read back as the options they were filled from: each
// option alone, all of them, and the tosser's, which never reach it.
TEST(RecordReadBackTest, FlagsReadBackAsTheirOptions) {
  // The options put in, then what each record gives back. An option without a bit in a record is
  // lost in the filling, so INTERNET comes back from Renegade but reads 0 from Iniquity.
  struct Case {
    std::uint16_t options;
    std::uint16_t renegade;
    std::uint16_t iniquity;
  } cases[] = {
      {0, 0, 0},
      {option::kRealName, option::kRealName, option::kRealName},
      {option::kInternet, option::kInternet, 0},
      {option::kFilter, option::kFilter, 0},
      {option::kStripKludge, option::kStripKludge, 0},
      {option::kStripSeenBy, option::kStripSeenBy, 0},
      {option::kStripOrigin, option::kStripOrigin, 0},
      {option::kAllowPrivate, option::kAllowPrivate, option::kAllowPrivate},
      {option::kAddOrigin, option::kAddOrigin, 0},
      {option::kSecurity | option::kHideSeenBy, 0, 0},
      {kEveryOption, kRenegadeOptions, option::kRealName | option::kAllowPrivate},
  };
  for (const Case& c : cases) {
    BaseSettings base;
    base.flags = c.options;
    RenegadeAreaRecord renegade;
    IniquityAreaRecord iniquity;
    fillRenegadeTemplate(renegade, base);
    fillIniquityTemplate(iniquity, base);
    EXPECT_EQ(renegade.optionFlags(), c.renegade) << c.options;
    // Nothing left over here means that the filling set no bit outside the option table.
    EXPECT_EQ(renegade.otherFlags(), 0) << c.options;
    EXPECT_EQ(iniquity.optionFlags(), c.iniquity) << c.options;
    EXPECT_EQ(iniquity.otherFlags(), 0) << c.options;
  }
}

TEST(RecordReadBackTest, BitsOfNoOptionAreKeptApart) {
  RenegadeAreaRecord renegade;
  // The flags word is stored low byte first, so 0x07 at 199 and 0x81 at 200 read as 0x8107. Taking
  // out REALNAME (0x0002) and ALLOWPRIVATE (0x0100) leaves 0x8005.
  renegade.bytes[199] = 0x07;  // bits 0 to 2: bit 1 is REALNAME
  renegade.bytes[200] = 0x81;  // bits 8 and 15: bit 8 is ALLOWPRIVATE
  EXPECT_EQ(renegade.flags(), 0x8107);
  EXPECT_EQ(renegade.optionFlags(), option::kRealName | option::kAllowPrivate);
  EXPECT_EQ(renegade.otherFlags(), 0x8005);

  IniquityAreaRecord iniquity;
  // Iniquity's flags are a single byte. With all eight bits set, the two options account for 0x06
  // and the other 0xF9 must be reported apart.
  iniquity.bytes[195] = 0xFF;
  EXPECT_EQ(iniquity.optionFlags(), option::kRealName | option::kAllowPrivate);
  EXPECT_EQ(iniquity.otherFlags(), 0xF9);
}

TEST(RecordReadBackTest, SettingsFieldsReadBack) {
  BaseSettings base;
  base.acs = "s20";
  base.postAcs = "s30";
  // Above 32767, so a getter that took the word as signed would fail.
  base.maxMessages = 65000;
  base.sponsor = "The sysop";
  base.aka = 4;
  RenegadeAreaRecord renegade;
  IniquityAreaRecord iniquity;
  fillRenegadeTemplate(renegade, base);
  fillIniquityTemplate(iniquity, base);
  EXPECT_EQ(renegade.postAcs(), "s30");
  EXPECT_EQ(renegade.maxMessages(), 65000);
  EXPECT_EQ(iniquity.acs(), "s20");
  EXPECT_EQ(iniquity.postAcs(), "s30");
  EXPECT_EQ(iniquity.maxMessages(), 65000);
  EXPECT_EQ(iniquity.sponsor(), "The sysop");
  // The Iniquity record gives one more than the setting: 4 goes in and 5 comes back.
  EXPECT_EQ(iniquity.aka(), 5);
}

// What a scan handed over, as copies: indexes[k] and records[k] belong to the same visit.
struct Visited {
  std::vector<std::uint64_t> indexes;
  std::vector<Record> records;
};

// Writes the bytes to a file, runs the scan on it and returns the visits, with the scan's own
// counts in result. The open is checked with EXPECT because ASSERT can't be used in a function
// that returns a value.
template <typename Scan>
Visited scanFile(const FixtureFolder& folder, const std::vector<std::uint8_t>& bytes, Scan scan,
                 RecordScan& result) {
  folder.write("FILE.DAT", bytes);
  DataFile file;
  EXPECT_EQ(file.openReadOnly(folder.file("FILE.DAT")), 0);
  Visited visited;
  result = scan(file, [&](std::uint64_t index, const auto& record) {
    visited.indexes.push_back(index);
    // The scan reuses one record object, so its bytes are copied before the visitor returns.
    visited.records.emplace_back(record.bytes.begin(), record.bytes.end());
  });
  return visited;
}

// Every whole record in order, across block boundaries, and the bytes of a
// partial last one counted, not visited.
TEST(RecordScanTest, VisitsEveryWholeRecordAndCountsTheTail) {
  FixtureFolder folder;
  // No records, part of a block, exactly one block of 128, and two full blocks with 44 records
  // more. With 128 records and a tail, the second read holds nothing but the tail.
  for (std::size_t count : {0u, 1u, 3u, 128u, 300u}) {
    // 271 is the longest tail possible, one byte short of a record.
    for (std::size_t tail : {0u, 1u, 271u}) {
      std::vector<Record> records = numberedRecords(count, RenegadeAreaRecord::kSize);
      std::vector<std::uint8_t> bytes = join(records);
      bytes.insert(bytes.end(), tail, 0xEE);
      RecordScan scan;
      Visited visited = scanFile(
          folder, bytes,
          [](const DataFile& file, auto visit) { return forEachRenegadeRecord(file, visit); },
          scan);
      EXPECT_EQ(scan.records, count);
      EXPECT_EQ(scan.trailingBytes, tail);
      // Stops the test on a wrong count, since the loop below indexes both lists up to count.
      ASSERT_EQ(visited.records.size(), count);
      for (std::size_t k = 0; k < count; ++k) {
        EXPECT_EQ(visited.indexes[k], k);
        EXPECT_EQ(visited.records[k], records[k]) << "record " << k;
      }
    }
  }
}

TEST(RecordScanTest, IniquityRecordsAreReadBy299Bytes) {
  FixtureFolder folder;
  // 200 records make one full block and 72 more, and the 298 bytes behind them are one short of
  // another record.
  std::vector<Record> records = numberedRecords(200, IniquityAreaRecord::kSize);
  std::vector<std::uint8_t> bytes = join(records);
  bytes.insert(bytes.end(), 298, 0xEE);
  RecordScan scan;
  Visited visited = scanFile(
      folder, bytes,
      [](const DataFile& file, auto visit) { return forEachIniquityRecord(file, visit); }, scan);
  EXPECT_EQ(scan.records, 200u);
  EXPECT_EQ(scan.trailingBytes, 298u);
  EXPECT_EQ(visited.records, records);
}

// The file names of records the program wrote, of each record size, across
// the blocks of the scan.
TEST(RecordScanTest, FileNamesOfEveryRecordSize) {
  // The two 272-byte rows differ only in layout: Y2K must be read with the same record as the
  // older builds.
  struct Case {
    BbsKind kind;
    RenegadeLayout layout;
    std::size_t recordSize;
  } cases[] = {{BbsKind::renegade, RenegadeLayout::older, RenegadeAreaRecord::kSize},
               {BbsKind::renegade, RenegadeLayout::y2k, RenegadeAreaRecord::kSize},
               {BbsKind::renegade, RenegadeLayout::later, RenegadeLaterAreaRecord::kSize},
               {BbsKind::iniquity, RenegadeLayout::older, IniquityAreaRecord::kSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordSize);
    BbsState bbs;
    std::vector<std::uint8_t> bytes;
    // Two records more than a block holds, so F128 and F129 come from the second read.
    for (int k = 0; k < 130; ++k) {
      Text name = "F" + std::to_string(k);
      // Kind none fills the name fields of both Renegade templates and returns before the QWK
      // number, which needs an open message base file and would stop with 103 here.
      buildRenegadeRecord(bbs, BbsKind::none, "x", name, name + "\\");
      buildIniquityRecord(bbs.iniquityTemplate, "x", name, name + "\\");
      std::vector<std::uint8_t> record =
          c.kind == BbsKind::iniquity         ? testing::bytesOf(bbs.iniquityTemplate)
          : c.layout == RenegadeLayout::later ? testing::bytesOf(bbs.renegadeLaterTemplate)
                                              : testing::bytesOf(bbs.renegadeTemplate);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    FixtureFolder folder;
    folder.write("FILE.DAT", bytes);
    DataFile file;
    ASSERT_EQ(file.openReadOnly(folder.file("FILE.DAT")), 0);
    std::vector<std::string> names;
    RecordScan scan = forEachFileName(file, c.kind, c.layout,
                                      [&](std::uint64_t i, const Text& n, const Text& path) {
                                        // Compared before the name is added, so the indexes must
                                        // run 0, 1, 2 without a gap or a repeat.
                                        EXPECT_EQ(i, names.size());
                                        EXPECT_EQ(path, n + "\\");
                                        names.push_back(n.str());
                                      });
    EXPECT_EQ(scan.records, 130u);
    ASSERT_EQ(names.size(), 130u);
    EXPECT_EQ(names[0], "F0");
    EXPECT_EQ(names[129], "F129");
  }
}

}  // namespace
}  // namespace quelmark
