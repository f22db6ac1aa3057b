/*
 * Runs the opening, checking, appending and closing of the two tosser files against real files in
 * a fixture folder. A test writes AREAFILE.GE and AREAFILE.GEX byte for byte, calls
 * openGechoFiles, which opens the index first, then the area file, and only then checks header and
 * lengths, and goes on to appendGechoArea and closeGechoFiles with the same GechoState. After a
 * successful append both files are closed before their bytes are read back. Where a stop is
 * expected, stopOf hands back its code and message, and the files are compared with what they held
 * before.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/stop.h"
#include "tests/support/fixture.h"
#include "tests/support/stops.h"
#include "tosser/gecho.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;

using testing::stopOf;

// Each word goes low byte first, the order decodeGechoHeader reads: header(6, 244, 3) gives 06 00
// F4 00 03 00. The result is six bytes whatever headerSize says, so a longer header needs its
// remaining bytes added by the caller.
std::string header(std::uint16_t headerSize, std::uint16_t recordSize, std::uint16_t slots) {
  std::string bytes;
  for (std::uint16_t word : {headerSize, recordSize, slots}) {
    bytes.push_back(static_cast<char>(word & 0xFF));
    bytes.push_back(static_cast<char>(word >> 8));
  }
  return bytes;
}

// A tosser folder reached as TOSSERPATH=gecho\ from the run folder.
struct GechoFolder {
  FixtureFolder folder;
  Settings settings;

  // The index is written even when empty, because opening does not create a missing file. Zero
  // bytes pass the length check as zero entries.
  GechoFolder(const std::string& areaFile, const std::string& index = "") {
    folder.write("GECHO/AREAFILE.GE", areaFile);
    folder.write("GECHO/AREAFILE.GEX", index);
    settings.paths = folder.paths();
    // The trailing backslash is needed: openLocked joins the path and the file name by plain
    // concatenation.
    settings.run.tosserPath = "gecho\\";
  }
  std::string areaFile() const { return folder.read("GECHO/AREAFILE.GE"); }
  std::string index() const { return folder.read("GECHO/AREAFILE.GEX"); }
};

// Fills both halves of a template so that it equals netChatRecord(). The two options give
// areaFlags 0x0400 + 0x0002 + 0x0800 = 0x0C02, and origin AKA 3 gives the mask 1 << 3 = 8.
void fillNetChat(GechoAreaRecord& record) {
  BaseSettings base;
  base.flags = option::kSecurity | option::kHideSeenBy;
  base.originAka = 3;
  fillGechoTemplate(record, base);
  fillGechoBase(record, "net_chat", "Net |09chat area", "C:\\MSGS\\NCHAT\\", 'B');
}

// Built from literal offsets without the fill functions, so a field that moves there no longer
// matches here. The bytes left at zero rely on a template that started out zeroed.
std::string netChatRecord() {
  std::string record(244, '\0');
  record.replace(0, 8, "NET_CHAT");
  record.replace(51, 13, "Net chat area");
  record.replace(112, 14, "C:\\MSGS\\NCHAT\\");
  record[226] = 'B';
  record[227] = '\x02';  // areaFlags 0x0C02
  record[228] = '\x0C';
  record[230] = 3;  // originAka
  record[231] = 8;  // akaMask 8
  record[242] = 2;
  return record;
}

TEST(GechoAppendTest, OneAreaWithThreeSlotsAndTwoConnections) {
  GechoFolder gechoFolder(header(6, 244, 3));
  GechoState gecho;
  openGechoFiles(gecho, gechoFolder.settings);
  EXPECT_EQ(gecho.connectionSlots, 3);
  fillNetChat(gecho.areaTemplate);
  ConnectionList connections;
  connections.entries = {{2, 250, 1, 3}, {1, 5020, 1000, 65535}};
  appendGechoArea(gecho, connections);
  closeGechoFiles(gecho);

  // The explicit length is needed, as a plain literal would end at its first zero byte. Words are
  // stored low byte first: 5020 is 0x139C and becomes 9C 13.
  std::string entries =
      std::string("\x02\x00\xFA\x00\x01\x00\x03\x00\x00", 9) +  // 2:250/1.3
      std::string("\x01\x00\x9C\x13\xE8\x03\xFF\xFF\x00", 9) +  // 1:5020/1000.65535
      std::string(9, '\0');                                     // the empty third slot
  EXPECT_EQ(gechoFolder.areaFile(), header(6, 244, 3) + netChatRecord() + entries);
  // Six zeros, then the offset of the record: the first area starts right behind the six-byte
  // header.
  EXPECT_EQ(gechoFolder.index(), std::string("\0\0\0\0\0\0\x06\0\0\0", 10));
}

TEST(GechoAppendTest, EachAreaStartsWhereTheFileEnded) {
  // With three slots an area takes 244 + 3 * 9 = 271 bytes, so this file ends at 6 + 3 * 271 =
  // 819. The filler inside the areas is accepted because only the header and the lengths are
  // checked.
  std::string existing = header(6, 244, 3) + std::string(3 * 271, '\x5A');  // three areas
  // Three whole entries of ten bytes, which the length check requires.
  std::string existingIndex(30, '\x11');
  GechoFolder gechoFolder(existing, existingIndex);
  GechoState gecho;
  openGechoFiles(gecho, gechoFolder.settings);
  fillNetChat(gecho.areaTemplate);
  appendGechoArea(gecho, ConnectionList{});
  // The offset is the file size before the write, and the size afterwards is 819 + 271 = 1090,
  // where the second append starts.
  EXPECT_EQ(gecho.indexEntry.recordOffset(), 819u);
  EXPECT_EQ(gecho.areaFile.size(), 1090u);
  appendGechoArea(gecho, ConnectionList{});
  closeGechoFiles(gecho);

  std::string area = netChatRecord() + std::string(27, '\0');
  EXPECT_EQ(gechoFolder.areaFile(), existing + area + area);
  // 819 is 0x0333 and 1090 is 0x0442, again low byte first from byte 6 of each entry.
  EXPECT_EQ(gechoFolder.index(), existingIndex + std::string("\0\0\0\0\0\0\x33\x03\0\0", 10) +
                                     std::string("\0\0\0\0\0\0\x42\x04\0\0", 10));
}

TEST(GechoAppendTest, AnAreaFileBeyondThe32BitOffsetsTakesNoArea) {
  GechoFolder gechoFolder(header(6, 244, 0));
  // Sparse, and the first whole number of areas that passes 4 GiB.
  const std::uint64_t areas = ((std::uint64_t{1} << 32) - 6) / 244 + 1;
  // Without slots an area is 244 bytes. The division gives 17602324, so there are 17602325 areas
  // and the size is 6 + 17602325 * 244 = 4294967306, just above the largest 32-bit offset
  // 4294967295. The number of areas must be whole, or openGechoFiles would already stop with 11.
  std::filesystem::resize_file(gechoFolder.folder.file("GECHO/AREAFILE.GE"), 6 + areas * 244);
  GechoState gecho;
  openGechoFiles(gecho, gechoFolder.settings);
  EXPECT_EQ(stopOf([&] { appendGechoArea(gecho, ConnectionList{}); }).code, 101);
  // The size is tested before the index is written, so no entry is left pointing at an area that
  // was not appended.
  EXPECT_EQ(gechoFolder.index(), "");
}

// Spare slots become zero entries, and connections beyond the slot count are dropped. With no
// slots, nothing follows the record.
TEST(GechoAppendTest, SlotsTakeTheConnectionsInOrderThenZeros) {
  struct Case {
    std::size_t connections;
    std::uint16_t slots;
  } cases[] = {{0, 2}, {2, 3}, {3, 3}, {5, 3}, {4, 0}};
  for (const Case& c : cases) {
    GechoFolder gechoFolder(header(6, 244, c.slots));
    GechoState gecho;
    openGechoFiles(gecho, gechoFolder.settings);
    ConnectionList connections;
    // Connection i has i in all four address words, so a swapped or skipped slot shows in the
    // bytes.
    for (std::uint16_t i = 1; i <= c.connections; ++i) connections.entries.push_back({i, i, i, i});
    appendGechoArea(gecho, connections);
    closeGechoFiles(gecho);

    std::string expected;
    for (std::size_t slot = 0; slot < c.slots; ++slot) {
      char n = slot < c.connections ? static_cast<char>(slot + 1) : 0;
      // Four words with n in the low byte, then the zero ninth byte of an entry.
      expected += std::string{n, 0, n, 0, n, 0, n, 0, 0};
    }
    // The comparison skips the header and the record, which is why the template can stay unfilled
    // here.
    EXPECT_EQ(gechoFolder.areaFile().substr(6 + 244), expected)
        << c.connections << " connections, " << c.slots << " slots";
  }
}

// Fewer than six bytes stop with 8 before any field is decoded. From six bytes on the sizes are
// judged, and 243 and 5 are each one below the smallest accepted value.
TEST(GechoHeaderTest, RefusesShortAndIncompatibleHeadersBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int16_t code;
    const char* message;
  } cases[] = {
      {"empty", "", 8, "Error reading AREAFILE header"},
      {"five bytes", header(6, 244, 3).substr(0, 5), 8, "Error reading AREAFILE header"},
      {"record size 243", header(6, 243, 3), 9, "Incompatible AREAFILE record size"},
      {"header size 5", header(5, 244, 3), 9, "Incompatible AREAFILE record size"},
      {"both zero", header(0, 0, 0), 9, "Incompatible AREAFILE record size"},
  };
  for (const Case& c : cases) {
    GechoFolder gechoFolder(c.bytes);
    GechoState gecho;
    Stop stop = stopOf([&] { openGechoFiles(gecho, gechoFolder.settings); });
    EXPECT_EQ(stop.code, c.code) << c.name;
    EXPECT_EQ(stop.message, c.message) << c.name;
    EXPECT_EQ(gechoFolder.areaFile(), c.bytes) << c.name;
    EXPECT_EQ(gechoFolder.index(), "") << c.name;
  }
}

// The header and whole areas, and whole index entries, or nothing is written:
// an area appended to either would be out of step with the tosser's.
TEST(GechoHeaderTest, RefusesFilesOfPartAreasOrEntriesBeforeWritingAnything) {
  // One area with two slots, 262 bytes. Cutting nine bytes off leaves 253, which is no multiple of
  // 262.
  const std::string area(244 + 2 * 9, '\x5A');
  struct Case {
    const char* name;
    std::string areaFile, index;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"the header and two areas", header(6, 244, 2) + area + area, std::string(20, '\0'), nullptr},
      {"a longer header and an area", header(10, 244, 2) + "...." + area, "", nullptr},
      {"a trailing part of an area", header(6, 244, 2) + area + "x", std::string(10, '\0'),
       "Incompatible AREAFILE.GE record size"},
      {"an area short of its last slot", header(6, 244, 2) + area.substr(9), "",
       "Incompatible AREAFILE.GE record size"},
      {"a header larger than the file", header(20, 244, 2), "",
       "Incompatible AREAFILE.GE record size"},
      {"a header larger than the file and an area", header(300, 244, 2) + area, "",
       "Incompatible AREAFILE.GE record size"},
      {"an index of 9 bytes", header(6, 244, 2), std::string(9, '\0'),
       "Incompatible AREAFILE.GEX record size"},
      {"an index of an entry and a part", header(6, 244, 2) + area, std::string(15, '\0'),
       "Incompatible AREAFILE.GEX record size"},
  };
  for (const Case& c : cases) {
    GechoFolder gechoFolder(c.areaFile, c.index);
    GechoState gecho;
    if (c.message == nullptr) {
      openGechoFiles(gecho, gechoFolder.settings);
      continue;
    }
    // A header size beyond the end of the file has to be caught before the remainder is taken: the
    // sizes are unsigned, and 6 - 20 would wrap to a huge number.
    Stop stop = stopOf([&] { openGechoFiles(gecho, gechoFolder.settings); });
    EXPECT_EQ(stop.code, 11) << c.name;
    EXPECT_EQ(stop.message, c.message) << c.name;
    EXPECT_EQ(gechoFolder.areaFile(), c.areaFile) << c.name;
    EXPECT_EQ(gechoFolder.index(), c.index) << c.name;
  }
}

// The record size and slot count of the file, not the constants, decide how long an appended area
// is. The largest case writes 65535 + 9 * 65535 = 655350 bytes.
TEST(GechoHeaderTest, AcceptedHeadersGiveAreasOfTheirRecordSizeAndSlots) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t recordSize;
    std::size_t slots;
  } cases[] = {
      {"the smallest", header(6, 244, 3), 244, 3},
      {"no slots", header(6, 244, 0), 244, 0},
      {"record size 300", header(6, 300, 2), 300, 2},
      {"a longer header", header(20, 244, 1) + std::string(14, '\x77'), 244, 1},
      // Nothing behind the six bytes is read, however large the header is.
      {"every field at its largest", header(65535, 65535, 65535) + std::string(65529, '\x77'),
       65535, 65535},
  };
  for (const Case& c : cases) {
    GechoFolder gechoFolder(c.bytes);
    GechoState gecho;
    openGechoFiles(gecho, gechoFolder.settings);
    fillNetChat(gecho.areaTemplate);
    ConnectionList connections;
    connections.entries = {{2, 250, 1, 3}};
    appendGechoArea(gecho, connections);
    closeGechoFiles(gecho);

    std::string file = gechoFolder.areaFile();
    // An assertion that ends the test, since substr below throws when the file is shorter than the
    // header it should skip.
    ASSERT_EQ(file.size(), c.bytes.size() + c.recordSize + 9 * c.slots) << c.name;
    EXPECT_EQ(file.substr(0, c.bytes.size()), c.bytes) << c.name;
    std::string area = file.substr(c.bytes.size());
    // A record size of 300 leaves 56 zeros between the 244 known bytes and the first slot.
    std::string expected = netChatRecord() + std::string(c.recordSize - 244, '\0');
    if (c.slots > 0) expected += std::string("\x02\x00\xFA\x00\x01\x00\x03\x00\x00", 9);
    expected += std::string(9 * (c.slots > 0 ? c.slots - 1 : 0), '\0');
    // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, which can be
    // hundreds of kilobytes long.
    EXPECT_TRUE(area == expected) << c.name;
  }
}

// With both files missing the message names the index, because it is opened first.
TEST(GechoOpenTest, AFileThatCannotBeOpenedStopsWithItsName) {
  struct Case {
    const char* name;
    bool haveIndex;
    bool haveAreaFile;
    const char* message;
  } cases[] = {
      {"both missing", false, false, "Error reading AREAFILE.GEX"},
      {"index missing", false, true, "Error reading AREAFILE.GEX"},
      {"area file missing", true, false, "Error reading AREAFILE.GE"},
  };
  for (const Case& c : cases) {
    FixtureFolder folder;
    folder.makeDirectory("GECHO");
    if (c.haveIndex) folder.write("GECHO/AREAFILE.GEX", std::string());
    if (c.haveAreaFile) folder.write("GECHO/AREAFILE.GE", header(6, 244, 0));
    Settings settings;
    settings.paths = folder.paths();
    settings.run.tosserPath = "GECHO\\";
    GechoState gecho;
    Stop stop = stopOf([&] { openGechoFiles(gecho, settings); });
    EXPECT_EQ(stop.code, 7) << c.name;
    EXPECT_EQ(stop.message, c.message) << c.name;
    // A failed open must not leave a newly created file behind, so each file exists afterwards
    // only if it did before.
    EXPECT_EQ(folder.exists("GECHO/AREAFILE.GEX"), c.haveIndex) << c.name;
    EXPECT_EQ(folder.exists("GECHO/AREAFILE.GE"), c.haveAreaFile) << c.name;
  }
}

TEST(GechoOpenTest, WithoutATosserPathTheFilesAreInTheCurrentDirectory) {
  FixtureFolder folder;
  // The names on disk are lower case while openGechoFiles asks for upper case, so the lookup
  // through paths has to bridge the difference.
  folder.write("areafile.gex", std::string());
  folder.write("areafile.ge", header(6, 244, 0));
  Settings settings;
  settings.paths = folder.paths();
  GechoState gecho;
  openGechoFiles(gecho, settings);
  appendGechoArea(gecho, ConnectionList{});
  closeGechoFiles(gecho);
  EXPECT_EQ(folder.read("areafile.ge").size(), 6u + 244u);
  EXPECT_EQ(folder.read("areafile.gex").size(), 10u);
}

TEST(GechoOpenTest, BothFilesAreLockedAgainstOtherWritersWhileOpen) {
  for (const char* name : {"AREAFILE.GEX", "AREAFILE.GE"}) {
    GechoFolder gechoFolder(header(6, 244, 0));
    DataFile holder;  // another open file description conflicts even in this process
    ASSERT_EQ(holder.open(gechoFolder.settings.paths, Text("GECHO\\") + name,
                          DataFile::Sharing::denyWrite),
              0);
    GechoState gecho;
    // When AREAFILE.GE is the held file, the index has already been opened by the time this stops,
    // so the message has to name the second file.
    Stop stop = stopOf([&] { openGechoFiles(gecho, gechoFolder.settings); });
    EXPECT_EQ(stop.code, 7) << name;
    EXPECT_EQ(stop.message, Text("Error reading ") + name) << name;
    holder.close();
  }

  // Now the other direction: the run holds both files, and another writer is refused until
  // closeGechoFiles gives the lock up.
  GechoFolder gechoFolder(header(6, 244, 0));
  GechoState gecho;
  openGechoFiles(gecho, gechoFolder.settings);
  for (const char* name : {"GECHO\\AREAFILE.GEX", "GECHO\\AREAFILE.GE"}) {
    DataFile other;
    EXPECT_NE(other.open(gechoFolder.settings.paths, name, DataFile::Sharing::denyWrite), 0)
        << name;
  }
  closeGechoFiles(gecho);
  DataFile after;
  EXPECT_EQ(
      after.open(gechoFolder.settings.paths, "GECHO\\AREAFILE.GE", DataFile::Sharing::denyWrite),
      0);
}

}  // namespace
}  // namespace quelmark
