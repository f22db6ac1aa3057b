#include "bbs/insertion.h"

#include <gtest/gtest.h>

#include <algorithm>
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
using testing::stopOf;

// The one-record algorithm's result: the record goes in before the p-th,
// or at the end for END and for anything beyond the end.
void modelInsert(std::vector<Record>& records, const Record& record, std::int32_t position) {
  std::size_t target = position == kInsertAtEnd
                           ? records.size()
                           : std::min(static_cast<std::size_t>(position - 1), records.size());
  records.insert(records.begin() + static_cast<std::ptrdiff_t>(target), record);
}

struct Kind {
  BbsKind kind;
  const char* file;
  std::size_t recordSize;
  RenegadeLayout layout;
  std::size_t qwkNumberAt;  // 0: none
};
const Kind kKinds[] = {
    {BbsKind::renegade, "DATA/MBASES.DAT", RenegadeAreaRecord::kSize, RenegadeLayout::older, 259},
    {BbsKind::renegade, "DATA/MBASES.DAT", RenegadeLaterAreaRecord::kSize, RenegadeLayout::later,
     411},
    {BbsKind::iniquity, "DATA/MSGAREA.DAT", IniquityAreaRecord::kSize, RenegadeLayout::older, 0}};

// A board in a folder: the message base file of `kind` with `count`
// numbered records in DATA\, and for Iniquity its iniquity.dat in IQ\.
struct Board {
  FixtureFolder folder;
  Settings settings;
  BbsState bbs;
  std::vector<Record> model;
  std::int32_t position;  // the run's, from INSERTBEFORE

  Board(const Kind& kind, std::size_t count, std::int32_t insertBefore) : position(insertBefore) {
    model = numberedRecords(count, kind.recordSize);
    folder.write(kind.file, join(model));
    IniquityConfig iniquity;
    iniquity.setDataDirectory("DATA");
    folder.write("IQ/iniquity.dat",
                 std::vector<std::uint8_t>(iniquity.bytes.begin(), iniquity.bytes.end()));
    settings.paths = folder.paths();
    settings.run.bbsKind = kind.kind;
    settings.run.bbsPath = "IQ\\";
    bbs.renegadeDataDirectory = "DATA\\";
    bbs.renegadeConfig = RenegadeConfig(kind.layout);
    openBbsFiles(bbs, settings);
  }

  // One base as the run does it: build, insert, advance the position.
  void addBase(int n) {
    Text name = "Base " + std::to_string(n);
    Text file = "FILE" + std::to_string(n);
    BbsKind kind = settings.run.bbsKind;
    buildRenegadeRecord(bbs, kind, name, file, "MSGS\\" + file.str() + "\\");
    buildIniquityRecord(bbs.iniquityTemplate, name, file, "MSGS\\" + file.str() + "\\");
    const Record bytes = kind == BbsKind::iniquity ? testing::bytesOf(bbs.iniquityTemplate)
                         : bbs.renegadeConfig.layout == RenegadeLayout::later
                             ? testing::bytesOf(bbs.renegadeLaterTemplate)
                             : testing::bytesOf(bbs.renegadeTemplate);
    insertBbsRecord(bbs, kind, position);
    modelInsert(model, bytes, position);
    if (position != kInsertAtEnd) ++position;
  }
};

TEST(InsertionTest, EveryPositionGivesTheOneRecordAlgorithmsBytes) {
  struct Case {
    const char* label;
    std::size_t count;
    std::int32_t insertBefore;  // as the settings give it
    bool endAfterOpen;          // END from an override line, after the open
    int bases;
    std::size_t firstIndex;  // where the first new base lands
  } cases[] = {
      {"empty file, END", 0, kInsertAtEnd, false, 2, 0},
      {"position 1 of 5", 5, 1, false, 2, 0},
      {"middle", 5, 3, false, 2, 2},
      {"position 2 of 4", 4, 2, false, 2, 1},
      {"count + 1", 5, 6, false, 1, 5},
      {"END of 5", 5, kInsertAtEnd, false, 2, 5},
      {"beyond count + 1", 5, 9, false, 2, 5},
      {"END met after the open", 5, 2, true, 2, 5},
  };
  for (const Kind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.file) + " of " + std::to_string(kind.recordSize) +
                   "-byte records: " + c.label);
      // The QWK numbers go on from the largest that the old records hold.
      unsigned largest = 0;
      for (const Record& old : numberedRecords(c.count, kind.recordSize)) {
        if (kind.qwkNumberAt != 0)
          largest = std::max<unsigned>(largest, getU16(old, kind.qwkNumberAt));
      }
      Board board(kind, c.count, c.insertBefore);
      if (c.endAfterOpen) board.position = kInsertAtEnd;
      for (int n = 0; n < c.bases; ++n) board.addBase(n);
      EXPECT_EQ(board.folder.readBytes(kind.file), join(board.model));
      // The new bases are in list order from their first place on.
      std::vector<std::uint8_t> file = board.folder.readBytes(kind.file);
      for (int n = 0; n < c.bases; ++n) {
        std::size_t at = (c.firstIndex + static_cast<std::size_t>(n)) * kind.recordSize;
        std::string name = "Base " + std::to_string(n);
        EXPECT_EQ(std::string(file.begin() + at + 1, file.begin() + at + 1 + file[at]), name);
        if (kind.qwkNumberAt != 0) {
          EXPECT_EQ(getU16(ConstBytes(file).subspan(at), kind.qwkNumberAt),
                    (largest + 1 + static_cast<unsigned>(n)) & 0xFFFF);
        }
      }
    }
  }
}

TEST(InsertionTest, APositionBelowOneStopsWith10BeforeAnythingIsWritten) {
  for (const Kind& kind : kKinds) {
    for (std::int32_t position : {0, -2, -32768}) {
      SCOPED_TRACE(std::string(kind.file) + " " + std::to_string(position));
      Board board(kind, 5, position);
      Stop stop = stopOf([&] { board.addBase(0); });
      EXPECT_EQ(stop.code, 10);
      EXPECT_EQ(stop.message, "Invalid insert position");
      EXPECT_EQ(board.folder.readBytes(kind.file), join(numberedRecords(5, kind.recordSize)));
    }
  }
}

TEST(InsertionTest, AKindWhoseFileIsNotOpenStopsWith103) {
  BbsState bbs;
  EXPECT_EQ(stopOf([&] { insertBbsRecord(bbs, BbsKind::renegade, 1); }).code, 103);
  EXPECT_EQ(stopOf([&] { insertBbsRecord(bbs, BbsKind::iniquity, 1); }).code, 103);
  EXPECT_EQ(stopOf([&] { closeBbsFiles(bbs, BbsKind::iniquity); }).code, 103);
  insertBbsRecord(bbs, BbsKind::none, 0);  // nothing to do, not even the check
  closeBbsFiles(bbs, BbsKind::none);
}

// The tail moves in windows of 2 MiB of the file; a tail inside one window
// and one across two (8000 records) come out byte for byte.
TEST(InsertionTest, ALongTailMovesByteForByte) {
  for (std::size_t recordSize : {RenegadeAreaRecord::kSize, IniquityAreaRecord::kSize}) {
    for (std::size_t count : {std::size_t{10}, std::size_t{4000}, std::size_t{8000}}) {
      for (std::int32_t position :
           {1, 2, static_cast<std::int32_t>(count / 2), static_cast<std::int32_t>(count),
            static_cast<std::int32_t>(count + 1)}) {
        SCOPED_TRACE("record " + std::to_string(recordSize) + ", " + std::to_string(count) +
                     " records, position " + std::to_string(position));
        FixtureFolder folder;
        std::vector<Record> model = numberedRecords(count, recordSize);
        folder.write("F.DAT", join(model));
        DataFile file;
        ASSERT_EQ(file.open(folder.paths(), "F.DAT"), 0);
        Record record(recordSize, 0xEE);
        insertRecord(file, record, position);
        modelInsert(model, record, position);
        EXPECT_TRUE(folder.readBytes("F.DAT") == join(model));
      }
    }
  }
}

}  // namespace
}  // namespace quelmark
