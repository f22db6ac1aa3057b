// Loading the BBS configurations and opening the message base files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "tests/support/fixture.h"
#include "tests/support/records.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::stopOf;

// Gives the first `size` bytes of a configuration in the default layout, padded with zeros past
// its end. A size below the record cuts it short and 0 gives an empty file, so one helper makes
// good, short and odd-sized files.
std::string renegadeConfig(std::size_t size) {
  RenegadeConfig config;
  config.setDataDirectory("RG\\DATA");
  config.setMessageRoot("RG\\MSGS");
  config.setAddress(0, NodeAddress{2, 250, 1, 0});
  std::string bytes(size, '\0');
  std::copy_n(config.bytes.begin(), std::min(size, config.bytes.size()), bytes.begin());
  return bytes;
}

// As above for Iniquity. The directory text starts at byte 404, so 20000 bytes give a filled
// record 0 and a second record of zeros.
std::string iniquityConfig(std::size_t size) {
  IniquityConfig config;
  config.setDataDirectory("IQ\\DATA\\");
  std::string bytes(size, '\0');
  std::copy_n(config.bytes.begin(), std::min(size, config.bytes.size()), bytes.begin());
  return bytes;
}

// The echomail path names a directory that these tests never write to, so an open that took it in
// place of the board's own directory would not find its file.
Settings settingsFor(const FixtureFolder& folder, BbsKind kind, const Text& bbsPath) {
  Settings settings;
  settings.paths = folder.paths();
  settings.run.bbsKind = kind;
  settings.run.bbsPath = bbsPath;
  settings.run.echomailPath = "C:\\FROM\\THE\\SETTINGS\\";
  return settings;
}

TEST(RenegadeLoadTest, TakesTheDataDirectoryAndTheMessageRoot) {
  FixtureFolder folder;
  folder.write("RG/RENEGADE.DAT", renegadeConfig(9471));
  // The path is in lower case and the folder in upper case: the lookup has to ignore case, as DOS
  // does.
  Settings settings = settingsFor(folder, BbsKind::renegade, "rg\\");
  BbsState bbs;
  loadRenegadeConfig(bbs, settings);
  // The configuration holds both directories without a final backslash; the load adds it, so that
  // a file name can be appended directly.
  EXPECT_EQ(bbs.renegadeDataDirectory, "RG\\DATA\\");
  EXPECT_EQ(bbs.renegadeMessageRoot, "RG\\MSGS\\");
  EXPECT_EQ(bbs.renegadeConfig.address(0), (NodeAddress{2, 250, 1, 0}));
}

// Whole multiples of 9471 load. Less than one record stops with 100 and no message; one record or
// more with a remainder stops with 11, as 11393 = 9471 + 1922 does.
TEST(RenegadeLoadTest, ItsSizeDecidesBetweenLoading100And11) {
  struct Case {
    std::size_t size;
    std::int16_t code;  // 0: loads
  } cases[] = {{9471, 0},  {2 * 9471, 0},      {9470, 100}, {0, 100},    {1, 100},
               {9472, 11}, {2 * 9471 + 1, 11}, {9474, 11},  {11393, 11}, {2 * 11392, 11}};
  for (const Case& c : cases) {
    FixtureFolder folder;
    folder.write("RENEGADE.DAT", renegadeConfig(c.size));
    Settings settings = settingsFor(folder, BbsKind::renegade, "");
    settings.paths.drives[2] = folder.path();  // "\RENEGADE.DAT" is on drive C:
    BbsState bbs;
    if (c.code == 0) {
      loadRenegadeConfig(bbs, settings);
      // For the size of two records the second is all zeros, so this text can only have come from
      // the first.
      EXPECT_EQ(bbs.renegadeMessageRoot, "RG\\MSGS\\") << c.size;
      continue;
    }
    Stop stop = stopOf([&] { loadRenegadeConfig(bbs, settings); });
    EXPECT_EQ(stop.code, c.code) << c.size;
    EXPECT_EQ(stop.message, c.code == 11 ? "Incompatible RENEGADE.DAT record size" : "") << c.size;
    // A stop must come before the state is filled, and the next check shows that the file keeps
    // its bytes.
    EXPECT_TRUE(bbs.renegadeMessageRoot.empty()) << c.size;
    EXPECT_EQ(folder.read("RENEGADE.DAT"), renegadeConfig(c.size)) << c.size;
  }
}

// The three paths stand for a missing directory, a name that is taken by a directory, and a drive
// on which nothing is set up. All end in code 7 with a message, unlike the bare 100 of a file that
// opens but is too short.
TEST(RenegadeLoadTest, AConfigThatCannotBeOpenedIsAReadError) {
  FixtureFolder folder;
  folder.makeDirectory("RG/RENEGADE.DAT");  // a directory of that name
  for (const char* bbsPath : {"NOWHERE\\", "RG\\", "X:\\"}) {
    Settings settings = settingsFor(folder, BbsKind::renegade, bbsPath);
    BbsState bbs;
    Stop stop = stopOf([&] { loadRenegadeConfig(bbs, settings); });
    EXPECT_EQ(stop.code, 7) << bbsPath;
    EXPECT_EQ(stop.message, "Error reading RENEGADE.DAT") << bbsPath;
  }
}

TEST(RenegadeOpenTest, MbasesIsOpenedAndItsRecordsCounted) {
  FixtureFolder folder;
  folder.write("RG/DATA/MBASES.DAT", std::string(5 * 272, 'm'));
  Settings settings = settingsFor(folder, BbsKind::renegade, "RG\\");
  BbsState bbs;
  // Opening a Renegade board does not read RENEGADE.DAT: there is none here, and the directory
  // comes from the state. A run therefore has to call loadRenegadeConfig first.
  bbs.renegadeDataDirectory = "RG\\DATA\\";
  EXPECT_EQ(openBbsFiles(bbs, settings), 5u);
  EXPECT_TRUE(bbs.messageBases.isOpen());
}

// Both stops use the same state, so a failed open must leave it fit for another try.
TEST(RenegadeOpenTest, MbasesMissingOrOfAnotherRecordSize) {
  FixtureFolder folder;
  Settings settings = settingsFor(folder, BbsKind::renegade, "RG\\");
  BbsState bbs;
  bbs.renegadeDataDirectory = "RG\\DATA\\";
  Stop missing = stopOf([&] { openBbsFiles(bbs, settings); });
  EXPECT_EQ(missing.code, 7);
  EXPECT_EQ(missing.message, "Error reading MBASES.DAT");

  // 1460 bytes are five records of 272 and 100 bytes over. The remainder is refused rather than
  // dropped from the count.
  std::string odd(5 * 272 + 100, 'm');
  folder.write("RG/DATA/MBASES.DAT", odd);
  Stop incompatible = stopOf([&] { openBbsFiles(bbs, settings); });
  EXPECT_EQ(incompatible.code, 11);
  EXPECT_EQ(incompatible.message, "Incompatible MBASES.DAT record size");
  EXPECT_EQ(folder.read("RG/DATA/MBASES.DAT"), odd);
}

// On a board of the later builds MBASES.DAT is in 413-byte records.
TEST(RenegadeOpenTest, TheLaterBuildsMbasesIsOf413ByteRecords) {
  // The same 1360 bytes that make five records of 272 are 3 * 413 + 121 here, hence code 11. An
  // empty file is valid and counts 0 records.
  struct Case {
    std::size_t size;
    std::int16_t code;
    std::uint64_t records;
  } cases[] = {{0, 0, 0}, {5 * 413, 0, 5}, {5 * 272, 11, 0}, {413 + 1, 11, 0}};
  for (const Case& c : cases) {
    FixtureFolder folder;
    std::string bytes(c.size, 'm');
    folder.write("RG/DATA/MBASES.DAT", bytes);
    Settings settings = settingsFor(folder, BbsKind::renegade, "RG\\");
    BbsState bbs;
    // The layout held by the loaded configuration chooses the record size; a default BbsState
    // counts in 272 bytes.
    bbs.renegadeConfig = RenegadeConfig(RenegadeLayout::later);
    bbs.renegadeDataDirectory = "RG\\DATA\\";
    if (c.code == 0) {
      EXPECT_EQ(openBbsFiles(bbs, settings), c.records) << c.size;
    } else {
      Stop stop = stopOf([&] { openBbsFiles(bbs, settings); });
      EXPECT_EQ(stop.code, 11) << c.size;
      EXPECT_EQ(stop.message, "Incompatible MBASES.DAT record size") << c.size;
    }
    EXPECT_EQ(folder.read("RG/DATA/MBASES.DAT"), bytes) << c.size;
  }
}

// Unlike Renegade, one call does both steps: it reads iniquity.dat, then looks for MSGAREA.DAT in
// the directory found there. The state starts with no directory set, and 897 bytes give 3 records.
TEST(IniquityOpenTest, LoadsTheConfigThenOpensMsgarea) {
  FixtureFolder folder;
  folder.write("IQ/iniquity.dat", iniquityConfig(10000));
  folder.write("IQ/DATA/MSGAREA.DAT", std::string(3 * 299, 'a'));
  Settings settings = settingsFor(folder, BbsKind::iniquity, "IQ\\");
  BbsState bbs;
  EXPECT_EQ(openBbsFiles(bbs, settings), 3u);
  EXPECT_EQ(bbs.iniquityConfig.dataDirectory(), "IQ\\DATA\\");
  EXPECT_TRUE(bbs.messageAreas.isOpen());
  EXPECT_FALSE(bbs.messageBases.isOpen());
}

// A configuration shorter than 10000 bytes counts as a read error with code 7, even when empty,
// where a short RENEGADE.DAT gives 100. Past one record, a remainder gives 11 and a whole second
// record is accepted.
TEST(IniquityOpenTest, ItsFailures) {
  struct Case {
    const char* label;
    long configSize;  // -1: no iniquity.dat at all
    std::size_t msgareaSize;
    // Tells a missing file from an empty one, since both have size 0: the first stops with 7, the
    // second opens.
    bool msgarea;
    std::int16_t code;
    const char* message;
  } cases[] = {
      {"no iniquity.dat", -1, 299, true, 7, "Error reading INIQUITY.DAT"},
      {"empty iniquity.dat", 0, 299, true, 7, "Error reading INIQUITY.DAT"},
      {"9999 bytes", 9999, 299, true, 7, "Error reading INIQUITY.DAT"},
      {"10001 bytes", 10001, 299, true, 11, "Incompatible INIQUITY.DAT record size"},
      {"two records", 20000, 299, true, 0, ""},
      {"no MSGAREA.DAT", 10000, 0, false, 7, "Error reading MSGAREA.DAT"},
      {"partial area", 10000, 2 * 299 + 1, true, 11, "Incompatible MSGAREA.DAT record size"},
      {"empty MSGAREA.DAT", 10000, 0, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder folder;
    if (c.configSize >= 0) {
      folder.write("IQ/iniquity.dat", iniquityConfig(static_cast<std::size_t>(c.configSize)));
    }
    std::string area(c.msgareaSize, 'a');
    if (c.msgarea) folder.write("IQ/DATA/MSGAREA.DAT", area);
    Settings settings = settingsFor(folder, BbsKind::iniquity, "IQ\\");
    BbsState bbs;
    if (c.code == 0) {
      openBbsFiles(bbs, settings);
      EXPECT_TRUE(bbs.messageAreas.isOpen());
      continue;
    }
    Stop stop = stopOf([&] { openBbsFiles(bbs, settings); });
    EXPECT_EQ(stop.code, c.code);
    EXPECT_EQ(stop.message, c.message);
    // Holds for the configuration failures too: whatever stops the open, an existing area file
    // keeps its bytes.
    if (c.msgarea) {
      EXPECT_EQ(folder.read("IQ/DATA/MSGAREA.DAT"), area);
    }
  }
}

TEST(IniquityOpenTest, AnEmptyBbsPathIsTheRootOfDriveC) {
  FixtureFolder folder;
  folder.write("iniquity.dat", iniquityConfig(10000));
  folder.write("IQ/DATA/MSGAREA.DAT", std::string());
  Settings settings = settingsFor(folder, BbsKind::iniquity, "");
  BbsState bbs;
  // The file lies in the fixture folder but drive C does not point there yet, so an empty path
  // must not fall back to that folder.
  EXPECT_EQ(stopOf([&] { openBbsFiles(bbs, settings); }).message, "Error reading INIQUITY.DAT");
  settings.paths.drives[2] = folder.path();
  EXPECT_EQ(openBbsFiles(bbs, settings), 0u);
  EXPECT_TRUE(bbs.messageAreas.isOpen());
}

// A count of 0 is also what an empty file gives, so the two isOpen checks are what prove that
// nothing was opened.
TEST(BbsFilesTest, NoKindOpensNothing) {
  FixtureFolder folder;
  Settings settings = settingsFor(folder, BbsKind::none, "");
  BbsState bbs;
  EXPECT_EQ(openBbsFiles(bbs, settings), 0u);
  EXPECT_FALSE(bbs.messageBases.isOpen());
  EXPECT_FALSE(bbs.messageAreas.isOpen());
}

}  // namespace
}  // namespace quelmark
