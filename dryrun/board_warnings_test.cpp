// The dry run's warnings about values a board reads otherwise than given:
// each case with its warnings, every limit with a case just inside it that
// gives none, and the real run writing the values as given all the same.
#include "dryrun/board_warnings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bbs/iniquity.h"
#include "bbs/renegade.h"
#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::runQuelmark;
using testing::withArgs;

enum class Board { renegade, renegadeLater, iniquity };

// A board whose settings give nothing but `settings`, with `existing` records
// of zeros in its message base file; its message root is MSGS\ (Renegade)
// or the ECHOMAILPATH the settings give (Iniquity).
void writeBoard(const FixtureFolder& folder, Board board, const std::string& settings,
                const std::string& list, std::size_t existing) {
  if (board != Board::iniquity) {
    // Releases 1.19 to 1.40 keep 413-byte records.
    RenegadeConfig config(board == Board::renegade ? RenegadeLayout::older : RenegadeLayout::later);
    config.setDataDirectory("RG\\DATA");
    config.setMessageRoot("MSGS");
    folder.write("RG/RENEGADE.DAT",
                 std::vector<std::uint8_t>(config.bytes.begin(), config.bytes.end()));
    folder.write("RG/DATA/MBASES.DAT",
                 std::string(existing * messageBaseRecordSize(config.layout), '\0'));
    folder.write("quelmark.ini", "BBSSOFTWARE=RENEGADE\r\nBBSPATH=RG\r\n" + settings);
  } else {
    IniquityConfig config;
    config.setDataDirectory("IQ\\DATA");
    folder.write("IQ/iniquity.dat",
                 std::vector<std::uint8_t>(config.bytes.begin(), config.bytes.end()));
    folder.write("IQ/DATA/MSGAREA.DAT", std::string(existing * IniquityAreaRecord::kSize, '\0'));
    folder.write("quelmark.ini",
                 "BBSSOFTWARE=INIQUITY\r\nBBSPATH=IQ\r\nECHOMAILPATH=MSGS\\\r\n" + settings);
  }
  folder.makeDirectory("MSGS");
  folder.write("base.lst", list);
}

// The lines of the report's warnings, without their indent.
std::vector<std::string> warningsOf(const std::string& report) {
  std::vector<std::string> warnings;
  std::istringstream lines(report);
  std::string line;
  bool inWarnings = false;
  while (std::getline(lines, line)) {
    if (line == "Warnings:") {
      inWarnings = true;
    } else if (inWarnings && line.starts_with("  ")) {
      warnings.push_back(line.substr(2));
    } else {
      inWarnings = false;
    }
  }
  return warnings;
}

TEST(BoardWarningsTest, EachValueABoardCannotUseAndNothingJustInside) {
  struct Case {
    const char* label;
    Board board;
    std::string settings;
    std::string list;
    std::size_t existing;
    std::vector<std::string> warnings;
  } cases[] = {
      {"Renegade colours of 9",
       Board::renegade,
       "TEXTCOLOR=9\r\nQUOTECOLOR=9\r\nTEARCOLOR=9\r\nORIGINLINECOLOR=9\r\n",
       "A A a\r\n",
       0,
       {}},
      {"Renegade colours above 9",
       Board::renegade,
       "TEXTCOLOR=10\r\nTEARCOLOR=255\r\nORIGINLINECOLOR=100\r\n",
       "A A a\r\n:QUOTECOLOR=14\r\nB B b\r\n",
       0,
       {"base 1 (A): TEXTCOLOR is 10, but the board knows colours 0 to 9 only",
        "base 1 (A): TEARCOLOR is 255, but the board knows colours 0 to 9 only",
        "base 1 (A): ORIGINLINECOLOR is 100, but the board knows colours 0 to 9 only",
        "base 2 (B): TEXTCOLOR is 10, but the board knows colours 0 to 9 only",
        "base 2 (B): QUOTECOLOR is 14, but the board knows colours 0 to 9 only",
        "base 2 (B): TEARCOLOR is 255, but the board knows colours 0 to 9 only",
        "base 2 (B): ORIGINLINECOLOR is 100, but the board knows colours 0 to 9 only"}},
      {"Renegade AKA",
       Board::renegade,
       "",
       "A A a\r\n:AKA=1\r\nB B b\r\n:AKA=20\r\nC C c\r\n:AKA=21\r\nD D d\r\n"
       ":AKA=0\r\nE E e\r\n:AKA=22\r\nF F f\r\n",
       0,
       {"base 4 (D): AKA 21 is outside 1 to 20: it is the last entry of the board's address "
        "table, which the board keeps for its UUCP address",
        "base 5 (E): AKA 0 is outside 1 to 20: the record holds 255, past the board's address "
        "table",
        "base 6 (F): AKA 22 is outside 1 to 20: the record holds 21, past the board's address "
        "table"}},
      {"Renegade SYSOPACS given empty for one base",
       Board::renegade,
       "",
       "A A a\r\n:SYSOPACS=\r\nB B b\r\n:SYSOPACS=s10\r\nC C c\r\n",
       0,
       {"base 2 (B): SYSOPACS is given empty: every user is the base's sysop"}},
      {"Renegade SYSOPACS given empty in quelmark.ini",
       Board::renegade,
       "SYSOPACS=\r\n",
       "A A a\r\nB B b\r\n",
       0,
       {"base 1 (A): SYSOPACS is given empty: every user is the base's sysop",
        "base 2 (B): SYSOPACS is given empty: every user is the base's sysop"}},
      {"MBASES.DAT to 2048 records", Board::renegade, "", "A A a\r\n", 2047, {}},
      {"MBASES.DAT of 413-byte records to 2048", Board::renegadeLater, "", "A A a\r\n", 2047, {}},
      {"MBASES.DAT of 413-byte records past 2048",
       Board::renegadeLater,
       "",
       "A A a\r\nB B b\r\n",
       2047,
       {"the run takes MBASES.DAT to 2049 records: the board's base-number compression handles "
        "at most 2048 bases"}},
      {"MBASES.DAT past 2048 records",
       Board::renegade,
       "",
       "A A a\r\nB B b\r\n",
       2047,
       {"the run takes MBASES.DAT to 2049 records: the board's base-number compression handles "
        "at most 2048 bases"}},
      {"a message path of 40 with its backslash",
       Board::renegade,
       "",
       "A ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567 a\r\n",
       0,
       {}},
      {"a message path cut at 40",
       Board::renegade,
       "",
       "A ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789X a\r\n",
       0,
       {"base 1 (A): the message path is cut at 40 characters and loses its backslash: "
        "MSGS\\ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678; the board joins file names straight onto "
        "it, so the base's files land in MSGS\\, their names beginning with "
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"}},
      {"Iniquity AKA",
       Board::iniquity,
       "",
       "A A a\r\n:AKA=20\r\nB B b\r\n:AKA=21\r\nC C c\r\n:AKA=0\r\nD D d\r\n",
       0,
       {"base 3 (C): AKA 21 is outside 1 to 20: the area's address picks the From address of its "
        "echomail, and the board has addresses 1 to 20 only",
        "base 4 (D): AKA 0 is outside 1 to 20: the area's address picks the From address of its "
        "echomail, and the board has addresses 1 to 20 only"}},
      {"Iniquity ORIGINLINENUM",
       Board::iniquity,
       "",
       "A A a\r\n:ORIGINLINENUM=1\r\nB B b\r\n:ORIGINLINENUM=20\r\nC C c\r\n"
       ":ORIGINLINENUM=0\r\nD D d\r\n:ORIGINLINENUM=21\r\nE E e\r\n",
       0,
       {"base 4 (D): ORIGINLINENUM 0 is outside 1 to 20: the board's origin lines are numbered 1 "
        "to 20",
        "base 5 (E): ORIGINLINENUM 21 is outside 1 to 20: the board's origin lines are numbered 1 "
        "to 20"}},
      {"Iniquity ORIGINLINENUM=2 in quelmark.ini",
       Board::iniquity,
       "ORIGINLINENUM=2\r\n",
       "A A a\r\n",
       0,
       {}},
      // Values an Iniquity record holds, and the Renegade-only ones left at zero.
      {"Iniquity keys it holds",
       Board::iniquity,
       "ACS=s10\r\nPOSTACS=s20\r\nSPONSOR=Sam\r\nMAXMESSAGES=100\r\nREALNAME=TRUE\r\n",
       "A A a\r\n",
       0,
       {}},
      {"Iniquity keys it has no field for",
       Board::iniquity,
       "ANONYMOUS=NO\r\nSYSOPACS=s255\r\n",
       "A A a\r\n:MCIACS=s1\r\n:ORIGINLINE=x\r\n:TEXTCOLOR=0\r\nB B b\r\n:MCIACS=s1\r\n"
       ":QUOTECOLOR=3\r\n:TEARCOLOR=3\r\n:ORIGINLINECOLOR=3\r\nC C c\r\n",
       0,
       {"ANONYMOUS, given in quelmark.ini, has no effect on an Iniquity board",
        "SYSOPACS, given in quelmark.ini, has no effect on an Iniquity board",
        "MCIACS, given in an override line of base 2 (B), has no effect on an Iniquity board",
        "ORIGINLINE, given in an override line of base 2 (B), has no effect on an Iniquity board",
        "TEXTCOLOR, given in an override line of base 2 (B), has no effect on an Iniquity board",
        "QUOTECOLOR, given in an override line of base 3 (C), has no effect on an Iniquity board",
        "TEARCOLOR, given in an override line of base 3 (C), has no effect on an Iniquity board",
        "ORIGINLINECOLOR, given in an override line of base 3 (C), has no effect on an Iniquity "
        "board"}},
      {"MSGAREA.DAT to 256 records", Board::iniquity, "", "A A a\r\n", 255, {}},
      {"MSGAREA.DAT past 256 records",
       Board::iniquity,
       "",
       "A A a\r\nB B b\r\n",
       255,
       {"the run takes MSGAREA.DAT to 257 records: the board's own area editor keeps at most 256 "
        "areas"}},
      {"a message path cut at 40 without a folder",
       Board::iniquity,
       "ECHOMAILPATH=\r\n",
       "A ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd a\r\n",
       0,
       {"base 1 (A): the message path is cut at 40 characters and loses its backslash: "
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd; the board joins file names straight onto it, "
        "so the base's files land in the board's current folder, their names beginning with "
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder folder;
    writeBoard(folder, c.board, c.settings, c.list, c.existing);
    auto report = runQuelmark(folder.path(), withArgs({"--dry-run"}));
    EXPECT_EQ(report.exitCode, 0) << report.out;
    EXPECT_EQ(warningsOf(report.out), c.warnings) << report.out;
  }
}

// The record as the real run writes it after a dry run full of warnings:
// every value as the settings give it.
TEST(BoardWarningsTest, TheRealRunWritesTheValuesAsGiven) {
  FixtureFolder folder;
  writeBoard(folder, Board::renegade,
             "TEXTCOLOR=10\r\nQUOTECOLOR=14\r\nTEARCOLOR=255\r\nORIGINLINECOLOR=100\r\n"
             "AKA=0\r\nSYSOPACS=\r\n",
             "A A a\r\n", 2048);
  auto dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  ASSERT_EQ(warningsOf(dry.out).size(), 7u) << dry.out;
  auto real = runQuelmark(folder.path());
  ASSERT_EQ(real.exitCode, 0) << real.out;
  std::string mbases = folder.read("RG/DATA/MBASES.DAT");
  ASSERT_EQ(mbases.size(), 2049 * RenegadeAreaRecord::kSize);
  std::string record = mbases.substr(2048 * RenegadeAreaRecord::kSize);
  EXPECT_EQ(record.substr(154, 1), std::string(1, '\0'));    // SYSOPACS empty
  EXPECT_EQ(record.substr(254, 5), "\x0A\x0E\xFF\x64\xFF");  // the colours, AKA index 255

  FixtureFolder iniquity;
  writeBoard(iniquity, Board::iniquity, "ORIGINLINENUM=0\r\nAKA=21\r\nMCIACS=s1\r\n", "A A a\r\n",
             256);
  dry = runQuelmark(iniquity.path(), withArgs({"--dry-run"}));
  ASSERT_EQ(warningsOf(dry.out).size(), 4u) << dry.out;
  real = runQuelmark(iniquity.path());
  ASSERT_EQ(real.exitCode, 0) << real.out;
  std::string msgarea = iniquity.read("IQ/DATA/MSGAREA.DAT");
  ASSERT_EQ(msgarea.size(), 257 * IniquityAreaRecord::kSize);
  EXPECT_EQ(msgarea.substr(256 * IniquityAreaRecord::kSize + 197, 2), std::string("\0\x15", 2));
}

}  // namespace
}  // namespace quelmark
