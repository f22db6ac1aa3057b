#include "tosser/listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;

std::string header(std::uint16_t headerSize, std::uint16_t recordSize, std::uint16_t slots) {
  std::string bytes(headerSize < 6 ? 6 : headerSize, '\0');
  GechoAreaFileHeader fields{headerSize, recordSize, slots};
  encodeGechoHeader(fields, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), 6));
  return bytes;
}

struct Area {
  const char* tag;
  std::uint16_t options;
  std::uint16_t originAka;
};

// An area file of `headerBytes`, grown by the program's own append.
void appendAreas(const FixtureFolder& folder, const std::string& headerBytes,
                 const std::vector<Area>& areas, const ConnectionList& connections) {
  folder.write("AREAFILE.GE", headerBytes);
  folder.write("AREAFILE.GEX", "");
  GechoState gecho;
  openGechoIndex(gecho, folder.paths(), "");
  openGechoAreaFile(gecho, folder.paths(), "");
  checkGechoHeader(gecho);
  for (const Area& area : areas) {
    BaseSettings base;
    base.flags = area.options;
    base.originAka = area.originAka;
    fillGechoTemplate(gecho.areaTemplate, base);
    fillGechoBase(gecho.areaTemplate, area.tag, "About |09it", "C:\\MSGS\\X\\", 'C');
    appendGechoArea(gecho, connections);
  }
  closeGechoFiles(gecho);
}

struct Seen {
  std::uint64_t index;
  std::uint64_t offset;
  Text tag;
  std::vector<NodeAddress> connections;
};

std::vector<Seen> scan(const FixtureFolder& folder, const GechoAreaFileHeader& header,
                       AreaScan& result) {
  DataFile file;
  EXPECT_EQ(file.openReadOnly(folder.file("AREAFILE.GE")), 0);
  std::vector<Seen> seen;
  result = forEachGechoArea(
      file, header,
      [&](std::uint64_t index, std::uint64_t offset, const GechoAreaRecord& record,
          std::span<const NodeAddress> connections) {
        seen.push_back(
            {index, offset, record.areaName(), {connections.begin(), connections.end()}});
      });
  // The scan of the records alone sees the same areas and the same tail.
  std::vector<Seen> records;
  AreaScan recordsResult = forEachGechoAreaRecord(
      file, header, [&](std::uint64_t index, std::uint64_t offset, const GechoAreaRecord& record) {
        records.push_back({index, offset, record.areaName(), {}});
      });
  EXPECT_EQ(recordsResult.areas, result.areas);
  EXPECT_EQ(recordsResult.trailingBytes, result.trailingBytes);
  EXPECT_EQ(recordsResult.headerMissing, result.headerMissing);
  EXPECT_EQ(records.size(), seen.size());
  for (std::size_t i = 0; i < std::min(records.size(), seen.size()); ++i) {
    EXPECT_EQ(records[i].index, seen[i].index);
    EXPECT_EQ(records[i].offset, seen[i].offset);
    EXPECT_EQ(records[i].tag, seen[i].tag);
  }
  return seen;
}

TEST(AreaRecordReadBackTest, FlagsAndOriginAkaReadBack) {
  struct Case {
    std::uint16_t options;
    std::uint16_t originAka;
  } cases[] = {
      {0, 0},
      {option::kSecurity, 1},
      {option::kVisible | option::kTinySeenBy, 3},
      {option::kCheckSeenBy | option::kHideSeenBy, 31},
  };
  for (const Case& c : cases) {
    BaseSettings base;
    base.flags = c.options | option::kRealName | option::kAddOrigin;  // not the tosser's
    base.originAka = c.originAka;
    GechoAreaRecord record;
    fillGechoTemplate(record, base);
    EXPECT_EQ(record.optionFlags(), c.options);
    EXPECT_EQ(record.otherFlags(), 0);
    EXPECT_EQ(record.areaFlags() & 0x0400, 0x0400);
    EXPECT_EQ(record.originAka(), c.originAka);
    EXPECT_EQ(record.akaMask(), std::uint32_t{1} << c.originAka);
  }
  GechoAreaRecord odd;
  odd.bytes[227] = 0x03;  // bit 0 of no option, bit 1 SECURITY
  odd.bytes[228] = 0x84;  // bit 10 always set, bit 15 of no option
  EXPECT_EQ(odd.optionFlags(), option::kSecurity);
  EXPECT_EQ(odd.otherFlags(), 0x8001);
}

TEST(ConnectionEntryTest, DecodesWhatItEncodes) {
  NodeAddress address{2, 250, 65535, 3};
  GechoConnectionEntry entry = encodeConnectionEntry(address);
  EXPECT_EQ(decodeConnectionEntry(entry.bytes), address);
}

// Areas the program appended, to a file of longer records and a longer
// header: each at its offset, with every slot, and a cut-short tail.
TEST(AreaScanTest, VisitsTheAreasTheProgramAppended) {
  struct Case {
    std::uint16_t headerSize;
    std::uint16_t recordSize;
    std::uint16_t slots;
  } cases[] = {{6, 244, 3}, {6, 300, 3}, {20, 244, 0}, {6, 244, 1}, {6, 244, 65535}};
  ConnectionList connections;
  connections.entries = {{2, 250, 1, 3}, {21, 1, 100, 0}};
  for (const Case& c : cases) {
    FixtureFolder folder;
    appendAreas(folder, header(c.headerSize, c.recordSize, c.slots), {{"ONE", 0, 0}, {"TWO", 0, 0}},
                connections);
    GechoAreaFileHeader fields{c.headerSize, c.recordSize, c.slots};
    std::uint64_t areaSize = c.recordSize + 9u * c.slots;
    ASSERT_EQ(gechoAreaSize(fields), areaSize);
    // A third area, one byte short.
    folder.write("AREAFILE.GE", folder.read("AREAFILE.GE") + std::string(areaSize - 1, 'x'));
    AreaScan result;
    std::vector<Seen> seen = scan(folder, fields, result);
    EXPECT_EQ(result.areas, 2u);
    EXPECT_EQ(result.trailingBytes, areaSize - 1);
    EXPECT_EQ(result.headerMissing, 0u);
    ASSERT_GE(seen.size(), 2u);
    std::vector<NodeAddress> slots;
    for (std::size_t i = 0; i < c.slots; ++i) slots.push_back(connections.slot(i));
    for (std::uint64_t k = 0; k < 2; ++k) {
      EXPECT_EQ(seen[k].index, k);
      EXPECT_EQ(seen[k].offset, c.headerSize + k * areaSize);
      EXPECT_EQ(seen[k].tag, k == 0 ? "ONE" : "TWO");
      EXPECT_EQ(seen[k].connections, slots);
    }
  }
}

// Areas in the holes of a sparse file are visited as the zeros they read
// as, without being read; the scan is that of the same bytes written out.
TEST(AreaScanTest, ASparseFileScansAsTheSameBytesWrittenOut) {
  ConnectionList connections;
  connections.entries = {{2, 250, 1, 3}};
  FixtureFolder sparse, dense;
  appendAreas(sparse, header(6, 244, 3), {{"FIRST", 0, 0}}, connections);
  std::string bytes = sparse.read("AREAFILE.GE");
  const std::uint64_t areaSize = 244 + 27;
  // 10,000 areas of holes (more than one block read), then the first area
  // again at the end.
  std::filesystem::resize_file(sparse.file("AREAFILE.GE"), bytes.size() + 10000 * areaSize);
  std::ofstream(sparse.file("AREAFILE.GE"), std::ios::binary | std::ios::app) << bytes.substr(6);
  dense.write("AREAFILE.GE", sparse.read("AREAFILE.GE"));
  AreaScan sparseResult, denseResult;
  std::vector<Seen> fromSparse = scan(sparse, {6, 244, 3}, sparseResult);
  std::vector<Seen> fromDense = scan(dense, {6, 244, 3}, denseResult);
  EXPECT_EQ(sparseResult.areas, 10002u);
  EXPECT_EQ(denseResult.areas, 10002u);
  EXPECT_EQ(sparseResult.trailingBytes, 0u);
  ASSERT_EQ(fromSparse.size(), fromDense.size());
  for (std::size_t i = 0; i < fromSparse.size(); ++i) {
    EXPECT_EQ(fromSparse[i].offset, fromDense[i].offset);
    EXPECT_EQ(fromSparse[i].tag, fromDense[i].tag);
    EXPECT_EQ(fromSparse[i].connections, fromDense[i].connections);
  }
  EXPECT_EQ(fromSparse.back().tag, "FIRST");
  EXPECT_EQ(fromSparse[5000].tag, "");
}

TEST(AreaScanTest, AFileShorterThanItsHeaderHasNoAreas) {
  FixtureFolder folder;
  folder.write("AREAFILE.GE", header(6, 244, 3) + std::string(4, '\0'));
  AreaScan result;
  EXPECT_TRUE(scan(folder, {100, 244, 3}, result).empty());
  EXPECT_EQ(result.areas, 0u);
  EXPECT_EQ(result.headerMissing, 90u);
  EXPECT_EQ(result.trailingBytes, 0u);
}

// The largest slot count of the header: an area of 244 + 9 x 65535 bytes,
// so a file of a few areas' worth of bytes reads as one area and a tail.
TEST(AreaScanTest, HugeSlotCountsReadWhatIsThere) {
  FixtureFolder folder;
  std::uint64_t areaSize = 244 + 9ull * 65535;
  std::string bytes = header(6, 244, 65535) + std::string(areaSize + 1000, '\0');
  bytes[6 + 244] = 5;                  // zone of slot 0
  bytes[6 + 244 + 9 * 65534 + 4] = 7;  // node of the last slot
  folder.write("AREAFILE.GE", bytes);
  AreaScan result;
  std::vector<Seen> seen = scan(folder, {6, 244, 65535}, result);
  EXPECT_EQ(result.areas, 1u);
  EXPECT_EQ(result.trailingBytes, 1000u);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].connections.size(), 65535u);
  EXPECT_EQ(seen[0].connections.front(), (NodeAddress{5, 0, 0, 0}));
  EXPECT_EQ(seen[0].connections.back(), (NodeAddress{0, 0, 7, 0}));
}

}  // namespace
}  // namespace quelmark
