// The board as the settings and its files give it, read as a run reads it.
#include "board/board.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/boards.h"
#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::Package;

// Runs the same expectations over both BBS packages, so a difference between them has to show up
// in the Case fields or in the comparisons with c.package.
TEST(BoardTest, ReadOnlyGivesTheBoardItsFilesAndNamesAndWritesNothing) {
  struct Case {
    Package package;
    const char* bbsFile;
    const char* echomailPath;  // Renegade's message root, else ECHOMAILPATH
  } cases[] = {{Package::renegade, "MBASES.DAT", "MSGS\\"},
               {Package::iniquity, "MSGAREA.DAT", "MSGS\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bbsFile);
    FixtureFolder folder;
    // Three bases and one tosser area: these are the counts that bbsRecords, fileNames and tags
    // are compared with below.
    testing::writeBoard(folder, {c.package, 3, 1},
                        testing::oldRecords(3, testing::recordSizeOf(c.package)));
    // Taken once the board is written, so the comparison at the end covers the reading alone.
    const auto before = folder.snapshot();
    BoardReading reading;
    reading.settings.paths = folder.paths();
    readBoardReadOnly(reading, "quelmark.ini");
    ASSERT_FALSE(reading.stop.has_value());
    const Board& board = reading.board;
    EXPECT_EQ(board.bbsKind,
              c.package == Package::renegade ? BbsKind::renegade : BbsKind::iniquity);
    EXPECT_EQ(board.renegadeLayout.has_value(), c.package == Package::renegade);
    EXPECT_EQ(board.tosserKind, TosserKind::gecho);
    EXPECT_EQ(board.echomailPath, c.echomailPath);
    // ASSERT rather than EXPECT, because the next line indexes the second entry; the same holds
    // for the three files below.
    ASSERT_EQ(board.connections.entries.size(), 2u);
    EXPECT_EQ(board.connections.entries[1], (NodeAddress{2, 250, 2, 5}));
    EXPECT_EQ(board.bbsRecords, 3u);
    ASSERT_TRUE(board.configFile.has_value());
    EXPECT_EQ(board.configFile->hostPath, folder.file(testing::configFileOf(c.package)));
    // The order is part of the expectation: the BBS file comes first, then the two tosser files.
    // The package's configuration is expected in configFile and not in this list.
    ASSERT_EQ(board.files.size(), 3u);
    EXPECT_EQ(board.files[0].dosName, c.bbsFile);
    EXPECT_EQ(board.files[0].hostPath, folder.file(testing::dataFileOf(c.package)));
    EXPECT_EQ(board.files[1].dosName, "AREAFILE.GE");
    EXPECT_EQ(board.files[1].hostPath, folder.file("GECHO/AREAFILE.GE"));
    EXPECT_EQ(board.files[2].dosName, "AREAFILE.GEX");
    EXPECT_EQ(reading.fileNames.size(), 3u);
    EXPECT_EQ(reading.tags.size(), 1u);
    EXPECT_EQ(folder.snapshot(), before);
  }
}

// Each case starts from a complete Renegade board and spoils one file, so the stop expected can
// come from that file alone. The reading hands the stop back in reading.stop instead of throwing
// it.
TEST(BoardTest, ABoardThatCannotBeReadGivesTheRunsStop) {
  struct Case {
    const char* label;
    const char* removed;  // written empty where it is a file a run reads
    std::int16_t code;
    const char* message;
  } cases[] = {
      {"no settings file", "quelmark.ini", 7, "Error reading QUELMARK.INI"},
      {"no RENEGADE.DAT", "BBS/RENEGADE.DAT", 7, "Error reading RENEGADE.DAT"},
      {"no MBASES.DAT", "BBS/DATA/MBASES.DAT", 7, "Error reading MBASES.DAT"},
      {"an empty AREAFILE.GE", "GECHO/AREAFILE.GE", 8, "Error reading AREAFILE header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder folder;
    testing::writeBoard(folder, {Package::renegade, 2, 1}, testing::oldRecords(2, 272));
    std::remove(folder.file(c.removed).c_str());
    // Code 8 also marks the case whose file must exist but be empty: it is written back with no
    // bytes, so the header is what cannot be read, not the file that is missing.
    if (c.code == 8) folder.write(c.removed, "");
    // Taken after the removal, so a reading that made the missing file again would fail the last
    // comparison.
    const auto before = folder.snapshot();
    BoardReading reading;
    reading.settings.paths = folder.paths();
    readBoardReadOnly(reading, "quelmark.ini");
    ASSERT_TRUE(reading.stop.has_value());
    EXPECT_EQ(reading.stop->code, c.code);
    EXPECT_EQ(reading.stop->message, c.message);
    EXPECT_EQ(folder.snapshot(), before);
  }
}

// With 5 records, END becomes 6, one past the last record. Any other number comes back as asked,
// even 9, which lies beyond the end, or 0 and -2; no range is enforced here.
TEST(BoardTest, EndFromTheSettingsIsTheEndOfTheFileAsOpened) {
  Board board;
  board.bbsKind = BbsKind::iniquity;
  board.bbsRecords = 5;
  struct Case {
    std::int32_t asked;
    std::int32_t first;
  } cases[] = {{kInsertAtEnd, 6}, {3, 3}, {9, 9}, {0, 0}, {-2, -2}};
  for (const Case& c : cases) EXPECT_EQ(firstInsertPosition(board, c.asked), c.first) << c.asked;
  board.bbsKind = BbsKind::none;  // the position is not used
  EXPECT_EQ(firstInsertPosition(board, kInsertAtEnd), kInsertAtEnd);
}

TEST(BoardTest, ABackupHoldsOnlyTheFilesARunWrites) {
  for (const char* name : {"MBASES.DAT", "MSGAREA.DAT", "AREAFILE.GE", "AREAFILE.GEX"}) {
    EXPECT_TRUE(isBoardFileName(name)) << name;
  }
  // Names must match exactly: lower case, a trailing space, an empty name and a leading path are
  // each refused. RENEGADE.DAT is refused too, as a run only reads it.
  for (const char* name : {"RENEGADE.DAT", "mbases.dat", "AREAFILE.GE ", "", "../MBASES.DAT"}) {
    EXPECT_FALSE(isBoardFileName(name)) << name;
  }
}

}  // namespace
}  // namespace quelmark
