// Whole runs of the program with the GEcho tosser: both tosser files byte
// for byte, a locked area file, and a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "run/run.h"
#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::runQuelmark;

std::string word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string dword(std::uint32_t value) { return word(value & 0xFFFF) + word(value >> 16); }

std::string header(std::uint16_t headerSize, std::uint16_t recordSize, std::uint16_t slots) {
  return word(headerSize) + word(recordSize) + word(slots);
}

std::string indexEntry(std::uint32_t recordOffset) {
  return std::string(6, '\0') + dword(recordOffset);
}

std::string connection(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                       std::uint16_t point) {
  return word(zone) + word(net) + word(node) + word(point) + std::string(1, '\0');
}

// A 244-byte area record; the texts are given with every byte up to and
// including their last terminator, so a kept tail shows.
std::string areaRecord(std::string_view name, std::string_view comment, std::string_view path,
                       char group, std::uint16_t areaFlags, std::uint8_t originAka,
                       std::uint32_t akaMask) {
  std::string record(244, '\0');
  record.replace(0, name.size(), name);
  record.replace(51, comment.size(), comment);
  record.replace(112, path.size(), path);
  record[226] = group;
  record.replace(227, 2, word(areaFlags));
  record[230] = static_cast<char>(originAka);
  record.replace(231, 4, dword(akaMask));
  record[242] = 2;
  return record;
}

// An area file with one area already in it, and its index.
const std::string kExistingAreas = header(6, 244, 3) + std::string(271, '\x5A');
const std::string kExistingIndex = indexEntry(6);

// The BBS package beside the tosser. Its file is opened before the tosser's
// and written before each area; the tosser files come out the same.
struct BbsSetup {
  const char* name;
  const char* settings;
  const char* dataFile;  // empty without a package
  std::size_t recordSize;
};

const BbsSetup kBbsSetups[] = {
    {"no BBS", "", "", 0},
    {"Renegade", "BBSSOFTWARE=RENEGADE\r\nBBSPATH=rg\r\n", "RG/DATA/MBASES.DAT",
     RenegadeAreaRecord::kSize},
    {"Iniquity", "BBSSOFTWARE=INIQUITY\r\nBBSPATH=iq\r\n", "IQ/DATA/MSGAREA.DAT",
     IniquityAreaRecord::kSize},
};

std::string bytesOf(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Two records the BBS file already holds.
std::string oldRecords(const BbsSetup& bbs) { return std::string(2 * bbs.recordSize, '\x33'); }

const char* const kSettings =
    "TOSSER=GECHO\r\n"
    "TOSSERPATH=gecho\r\n"
    "ECHOMAILPATH=msgs\\\r\n"
    "GROUP=B\r\n"
    "SECURITY=TRUE\r\n"
    "HIDESB=true\r\n"
    "ORIGINAKA=3\r\n"
    "CONNECTION=2:250/1.3\r\n"
    "CONNECTION=1:5020/1000.65535\r\n";

const char* const kBaseList =
    "net_chat NCHAT Net |09chat area\r\n"
    ":GROUP=E\r\n"
    ":VISIBLE=TRUE\r\n"
    ":ORIGINAKA=31\r\n"
    ":CONNECTION=21:1/100\r\n"
    "short SHORT Tiny\r\n"
    "; the override lines above were for SHORT alone, but GROUP and CONNECTION stay\r\n"
    "last LAST ^3Last one\r\n";

// The settings, the list, the message root, the tosser files with one
// area already in them, and the BBS package's files.
void writeBoard(const FixtureFolder& folder, const BbsSetup& bbs) {
  folder.write("quelmark.ini", std::string(kSettings) + bbs.settings);
  folder.write("base.lst", std::string(kBaseList));
  folder.makeDirectory("MSGS");
  folder.write("GECHO/AREAFILE.GE", kExistingAreas);
  folder.write("GECHO/AREAFILE.GEX", kExistingIndex);
  if (std::string_view(bbs.name) == "Renegade") {
    RenegadeConfig config;
    config.setDataDirectory("RG\\DATA");
    config.setMessageRoot("MSGS");
    folder.write("RG/RENEGADE.DAT", bytesOf(config.bytes));
  } else if (std::string_view(bbs.name) == "Iniquity") {
    IniquityConfig config;
    config.setDataDirectory("IQ\\DATA\\");
    folder.write("IQ/iniquity.dat", bytesOf(config.bytes));
  }
  if (*bbs.dataFile != '\0') folder.write(bbs.dataFile, oldRecords(bbs));
}

TEST(GechoRunTest, EveryBaseIsAppendedToBothTosserFiles) {
  std::string twoConnections = connection(2, 250, 1, 3) + connection(1, 5020, 1000, 65535);
  std::string threeConnections = twoConnections + connection(21, 1, 100, 0);
  const std::string newAreas =
      areaRecord(std::string_view("NET_CHAT\0", 9), std::string_view("Net chat area\0", 14),
                 std::string_view("MSGS\\NCHAT\\\0", 12), 'B', 0x0C02, 3, 8) +
      twoConnections + std::string(9, '\0') +
      areaRecord(std::string_view("SHORT\0AT\0", 9), std::string_view("Tiny\0hat area\0", 14),
                 std::string_view("MSGS\\SHORT\\\0", 12), 'E', 0x0C0A, 31, 0x80000000u) +
      threeConnections +
      areaRecord(std::string_view("LAST\0\0AT\0", 9), std::string_view("Last one\0area\0", 14),
                 std::string_view("MSGS\\LAST\\\0\0", 12), 'E', 0x0C02, 3, 8) +
      threeConnections;

  for (const BbsSetup& bbs : kBbsSetups) {
    FixtureFolder folder;
    writeBoard(folder, bbs);
    auto result = runQuelmark(folder.path());
    ASSERT_EQ(result.exitCode, 0) << bbs.name << "\n" << result.out;

    EXPECT_TRUE(folder.read("GECHO/AREAFILE.GE") == kExistingAreas + newAreas) << bbs.name;
    EXPECT_EQ(folder.read("GECHO/AREAFILE.GEX"),
              kExistingIndex + indexEntry(277) + indexEntry(548) + indexEntry(819))
        << bbs.name;
    if (*bbs.dataFile != '\0') {
      EXPECT_EQ(folder.read(bbs.dataFile).size(), 5 * bbs.recordSize) << bbs.name;
    }
    EXPECT_TRUE(folder.isDirectory("MSGS/LAST")) << bbs.name;
  }
}

TEST(GechoRunTest, WithoutPausesTheRunWritesWhatAPacedRunWrites) {
  for (const BbsSetup& bbs : {kBbsSetups[1], kBbsSetups[2]}) {
    FixtureFolder paced;
    FixtureFolder unpaced;
    writeBoard(paced, bbs);
    writeBoard(unpaced, bbs);
    auto pacedRun = runQuelmark(paced.path());
    auto unpacedRun = runQuelmark(unpaced.path(), testing::withArgs({"--no-pause"}));
    ASSERT_EQ(pacedRun.exitCode, 0) << bbs.name << "\n" << pacedRun.out;
    EXPECT_EQ(unpacedRun.exitCode, 0) << bbs.name;
    EXPECT_EQ(unpacedRun.out, pacedRun.out) << bbs.name;  // the same final screen
    EXPECT_TRUE(unpaced.snapshot("backups") == paced.snapshot("backups")) << bbs.name;
    EXPECT_TRUE(unpaced.isDirectory("MSGS/LAST")) << bbs.name;
  }
}

// Override lines after the last base, of per-base and of run-wide keys:
// every file comes out as without them.
TEST(GechoRunTest, AnOverrideAfterTheLastBaseChangesNothingUsed) {
  const std::string late =
      ":ACS=late\r\n:GROUP=Z\r\n:INSERTBEFORE=1\r\n:CONNECTION=9:9/9\r\n"
      ":ECHOMAILPATH=late\\\r\n:ORIGINAKA=7\r\n:DRIVEC=/nowhere\r\n";
  FixtureFolder plain, withLate;
  for (const FixtureFolder* folder : {&plain, &withLate}) {
    writeBoard(*folder, kBbsSetups[1]);
    if (folder == &withLate) folder->write("base.lst", kBaseList + late);
    auto run = std::make_unique<quelmark::Run>();
    run->settings.paths.currentDir = folder->path();
    ASSERT_NO_THROW(runBaseList(*run));
  }
  auto files = [](const FixtureFolder& folder) {
    auto entries = folder.snapshot();
    entries.erase("base.lst");
    return entries;
  };
  EXPECT_TRUE(files(withLate) == files(plain));
}

TEST(GechoRunTest, AnAreaFileLockedByAnotherWriterStopsTheRunWithCode7) {
  for (const BbsSetup& bbs : {kBbsSetups[0], kBbsSetups[1]}) {
    FixtureFolder folder;
    writeBoard(folder, bbs);

    // An open file description lock of this process conflicts with the run's.
    int holder = ::open(folder.file("GECHO/AREAFILE.GE").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
    auto result = runQuelmark(folder.path());
    ::close(holder);

    EXPECT_EQ(result.exitCode, 7) << bbs.name;
    EXPECT_TRUE(std::regex_search(
        result.out,
        std::regex("Error #7: Error reading AREAFILE\\.GE at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
        << bbs.name << "\n"
        << result.out;
    EXPECT_EQ(folder.read("GECHO/AREAFILE.GE"), kExistingAreas) << bbs.name;
    EXPECT_EQ(folder.read("GECHO/AREAFILE.GEX"), kExistingIndex) << bbs.name;
    // The BBS file is open by then, but nothing goes into it before a base.
    if (*bbs.dataFile != '\0') {
      EXPECT_EQ(folder.read(bbs.dataFile), oldRecords(bbs)) << bbs.name;
    }
    EXPECT_FALSE(folder.exists("MSGS/NCHAT")) << bbs.name;
  }
}

TEST(GechoRunTest, DamagedTosserFilesStopTheRunBeforeAnythingIsWritten) {
  struct Case {
    std::string areas, index;
    const char* error;
  } cases[] = {
      {kExistingAreas + "x", kExistingIndex, "Incompatible AREAFILE.GE record size"},
      {header(300, 244, 3) + kExistingAreas.substr(6), kExistingIndex,
       "Incompatible AREAFILE.GE record size"},
      {kExistingAreas, kExistingIndex + "x", "Incompatible AREAFILE.GEX record size"},
  };
  // All at once, each on a board of its own.
  FixtureFolder folders[std::size(cases)];
  std::future<testing::ProcessResult> runs[std::size(cases)];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    writeBoard(folders[i], kBbsSetups[1]);
    folders[i].write("GECHO/AREAFILE.GE", cases[i].areas);
    folders[i].write("GECHO/AREAFILE.GEX", cases[i].index);
    runs[i] = std::async(std::launch::async,
                         [&folder = folders[i]] { return runQuelmark(folder.path()); });
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const FixtureFolder& folder = folders[i];
    SCOPED_TRACE(c.error);
    testing::ProcessResult result = runs[i].get();
    EXPECT_EQ(result.exitCode, 11);
    EXPECT_TRUE(std::regex_search(result.out, std::regex(std::string("Error #11: ") + c.error +
                                                         " at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
        << result.out;
    EXPECT_EQ(folder.read("GECHO/AREAFILE.GE"), c.areas);
    EXPECT_EQ(folder.read("GECHO/AREAFILE.GEX"), c.index);
    EXPECT_EQ(folder.read(kBbsSetups[1].dataFile), oldRecords(kBbsSetups[1]));
    EXPECT_FALSE(folder.exists("MSGS/NCHAT"));
  }
}

// A file-size limit (ulimit -f) and a file system without a free page: each
// leaves room for the first new area and part of the second.
TEST(GechoRunTest, AFullDiskStopsTheRunAndLeavesOnlyWholeAreas) {
  for (bool limit : {true, false}) {
    SCOPED_TRACE(limit ? "a file-size limit" : "a full file system");
    FixtureFolder folder;
    std::optional<testing::FullFileSystem> disk;
    testing::ProcessOptions options;
    // On the full file system the area file ends with room in its last page.
    std::string areas = kExistingAreas, index = kExistingIndex;
    if (limit) {
      options.fileSizeLimit = 600;
    } else {
      disk.emplace(folder, "GECHO");
      if (!disk->mounted()) GTEST_SKIP() << disk->skipReason();
      for (std::uint32_t k = 1; k < 14; ++k) {
        areas += std::string(271, '\x5A');
        index += indexEntry(6 + k * 271);
      }
    }
    writeBoard(folder, kBbsSetups[0]);
    folder.write("GECHO/AREAFILE.GE", areas);
    folder.write("GECHO/AREAFILE.GEX", index);
    if (disk) disk->fill();
    auto result = runQuelmark(folder.path(), options);

    EXPECT_EQ(result.exitCode, 101) << result.out;
    const std::uint32_t end = static_cast<std::uint32_t>(areas.size());
    std::string areaFile = folder.read("GECHO/AREAFILE.GE");
    EXPECT_EQ(areaFile.size(), end + 271u);
    EXPECT_EQ(areaFile.substr(0, areas.size()), areas);
    // The second index entry points at the end of the area file, where the
    // area that did not fit would have begun.
    EXPECT_EQ(folder.read("GECHO/AREAFILE.GEX"), index + indexEntry(end) + indexEntry(end + 271));
    EXPECT_TRUE(folder.isDirectory("MSGS/NCHAT"));
    EXPECT_FALSE(folder.exists("MSGS/SHORT"));
  }
}

}  // namespace
}  // namespace quelmark
