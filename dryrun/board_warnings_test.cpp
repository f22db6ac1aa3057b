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

// Runs quelmark on small made-up boards and compares the warnings of its dry-run report, text and
// order, with the expected ones. A test has writeBoard fill a new folder with the board's files,
// quelmark.ini and base.lst, starts the program there through runQuelmark, and has warningsOf pick
// the warnings out of the printed report. The board kind chosen here decides which configuration
// and which message base file writeBoard makes. The last test also runs without --dry-run in the
// same folder and reads the appended record byte by byte, so there the order is board, dry run,
// real run.
enum class Board { renegade, renegadeLater, iniquity };

// A board whose settings give nothing but `settings`, with `existing` records
// of zeros in its message base file; its message root is MSGS\ (Renegade)
// or the ECHOMAILPATH the settings give (Iniquity). A Renegade board has a
// default origin, its message files' folder and an address in every entry
// of its table, unless `adjust` changes them.
void writeBoard(const FixtureFolder& folder, Board board, const std::string& settings,
                const std::string& list, std::size_t existing,
                void (*adjust)(RenegadeConfig&) = nullptr) {
  // Both Renegade kinds share this branch and differ in the layout alone, which also decides the
  // record size used for MBASES.DAT below.
  if (board != Board::iniquity) {
    // Releases 1.19 to 1.40 keep 413-byte records.
    RenegadeConfig config(board == Board::renegade ? RenegadeLayout::older : RenegadeLayout::later);
    // Paths inside the board's configuration are in DOS form, while the folder's own calls take
    // host paths. The two have to name the same place: RG\DATA here is RG/DATA in the write of
    // MBASES.DAT below.
    config.setDataDirectory("RG\\DATA");
    // The root counts towards the 40 characters of a message path. With its backslash it takes 5,
    // so a file name of 34 and the closing backslash give 5 + 34 + 1 = 40, which just fits; a name
    // of 37 gives 43, and the cut leaves 35 characters of the name.
    config.setMessageRoot("MSGS");
    // Without a default origin, a base that gives no ORIGINLINE is warned of, so it is set here to
    // keep that warning out of the cases about other values.
    config.setDefaultOrigin("The board");
    // When RENEGADE.DAT names no message directory and the list has bases, the dry run adds a
    // warning about the .HDR, .DAT and .SCN files. Naming one keeps that warning out of the
    // expected lists.
    config.setMessageDirectory("RG\\MSGS");
    folder.makeDirectory("RG/MSGS");
    // Gives the table 2:250/1, 2:250/2 and so on, with entry k holding node k + 1. The net is not
    // 0 and no entry is empty, so an AKA within 1 to 20 draws no address warning unless a case
    // changes its entry.
    for (std::uint16_t k = 0; k < RenegadeConfig::kAddressCount; ++k) {
      config.setAddress(k, NodeAddress{2, 250, static_cast<std::uint16_t>(k + 1), 0});
    }
    // Has to come after the defaults, which would otherwise overwrite the case's changes, and
    // before the write below, which copies config.bytes into the file.
    if (adjust != nullptr) adjust(config);
    folder.write("RG/RENEGADE.DAT",
                 std::vector<std::uint8_t>(config.bytes.begin(), config.bytes.end()));
    // The size is a whole number of records of the chosen layout, and with `existing` 0 the file
    // is there but empty. With 2047 records a list of one base reaches the limit of 2048, and a
    // list of two takes the file to 2049.
    folder.write("RG/DATA/MBASES.DAT",
                 std::string(existing * messageBaseRecordSize(config.layout), '\0'));
    folder.write("quelmark.ini", "BBSSOFTWARE=RENEGADE\r\nBBSPATH=RG\r\n" + settings);
  } else {
    IniquityConfig config;
    config.setDataDirectory("IQ\\DATA");
    folder.write("IQ/iniquity.dat",
                 std::vector<std::uint8_t>(config.bytes.begin(), config.bytes.end()));
    folder.write("IQ/DATA/MSGAREA.DAT", std::string(existing * IniquityAreaRecord::kSize, '\0'));
    // The case's settings follow this ECHOMAILPATH, so a case can give the key again and its own
    // value counts. The expected warnings rely on that: ECHOMAILPATH= leaves a message path that
    // begins with the file name itself.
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
  // Lines about the bases are indented by two spaces as well, so the indent alone does not mark a
  // warning: "  file name     A" stands above the heading and has to be passed over.
  bool inWarnings = false;
  while (std::getline(lines, line)) {
    if (line == "Warnings:") {
      inWarnings = true;
    } else if (inWarnings && line.starts_with("  ")) {
      warnings.push_back(line.substr(2));
    } else {
      // The first line without the indent closes the section, here the empty line the report puts
      // before its result. A report without warnings has no heading, so the result is then an
      // empty list.
      inWarnings = false;
    }
  }
  return warnings;
}

TEST(BoardWarningsTest, EachValueABoardCannotUseAndNothingJustInside) {
  // One row is one board and one run. Tags, file names and descriptions in the lists are present
  // and differ from each other, so the checks for duplicates and empty fields add nothing to the
  // expected warnings.
  struct Case {
    const char* label;
    Board board;
    std::string settings;
    // An override line, which begins with a colon, acts on the next base line and not on those
    // after it. In the Renegade AKA case :AKA=21 stands between C and D, so the warning names base
    // 4 (D), while F, after :AKA=22, is base 6.
    std::string list;
    std::size_t existing;
    // Compared as a whole, so an extra warning or another order fails the case as much as an
    // absent one, and {} demands that the run gives none.
    std::vector<std::string> warnings;
    void (*adjust)(RenegadeConfig&) = nullptr;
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
       {"base 1 (A): the file name of 34 characters is cut to the 8 that MBASES.DAT's record "
        "holds"}},
      {"a message path cut at 40",
       Board::renegade,
       "",
       "A ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789X a\r\n",
       0,
       {"base 1 (A): the message path is cut at 40 characters and loses its backslash: "
        "MSGS\\ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678; the board joins file names straight onto "
        "it, so the base's files land in MSGS\\, their names beginning with "
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678",
        "base 1 (A): the file name of 37 characters is cut to the 8 that MBASES.DAT's record "
        "holds"}},
      // Each field of the record a value can outgrow, just inside and one
      // past.
      {"Renegade values that fit their fields",
       Board::renegade,
       "ACS=" + std::string(20, 'a') + "\r\nPOSTACS=" + std::string(20, 'b') +
           "\r\nMCIACS=" + std::string(20, 'c') + "\r\nSYSOPACS=" + std::string(20, 'd') +
           "\r\nORIGINLINE=" + std::string(50, 'o') + "\r\n",
       "A ABCDEFGH " + std::string(40, 'x') + "\r\n",
       0,
       {}},
      {"Renegade values one past their fields",
       Board::renegadeLater,
       "ACS=" + std::string(21, 'a') + "\r\nPOSTACS=" + std::string(21, 'b') + "\r\n",
       ":MCIACS=" + std::string(21, 'c') + "\r\n:SYSOPACS=" + std::string(21, 'd') +
           "\r\n:ORIGINLINE=" + std::string(51, 'o') + "\r\nA ABCDEFGHI " + std::string(41, 'x') +
           "\r\nB B b\r\n",
       0,
       {"base 1 (A): the description of 41 characters is cut to the 40 that MBASES.DAT's record "
        "holds",
        "base 1 (A): the file name of 9 characters is cut to the 8 that MBASES.DAT's record holds",
        "base 1 (A): ACS of 21 characters is cut to the 20 that MBASES.DAT's record holds",
        "base 1 (A): POSTACS of 21 characters is cut to the 20 that MBASES.DAT's record holds",
        "base 1 (A): MCIACS of 21 characters is cut to the 20 that MBASES.DAT's record holds",
        "base 1 (A): SYSOPACS of 21 characters is cut to the 20 that MBASES.DAT's record holds",
        "base 1 (A): ORIGINLINE of 51 characters is cut to the 50 that MBASES.DAT's record holds",
        "base 2 (B): ACS of 21 characters is cut to the 20 that MBASES.DAT's record holds",
        "base 2 (B): POSTACS of 21 characters is cut to the 20 that MBASES.DAT's record holds"}},
      {"Iniquity values that fit their fields",
       Board::iniquity,
       "SPONSOR=" + std::string(36, 's') + "\r\nACS=" + std::string(20, 'a') + "\r\n",
       "A ABCDEFGH " + std::string(40, 'x') + "\r\n",
       0,
       {}},
      {"Iniquity values one past their fields",
       Board::iniquity,
       "SPONSOR=" + std::string(37, 's') + "\r\nPOSTACS=" + std::string(21, 'p') + "\r\n",
       "A ABCDEFGHIJKLMNOPQ a\r\n",
       0,
       {"base 1 (A): the file name of 17 characters is cut to the 8 that MSGAREA.DAT's record "
        "holds",
        "base 1 (A): POSTACS of 21 characters is cut to the 20 that MSGAREA.DAT's record holds",
        "base 1 (A): SPONSOR of 37 characters is cut to the 36 that MSGAREA.DAT's record holds",
        "base 1 (A): the file name's copy of 17 characters is cut to the 16 that MSGAREA.DAT's "
        "record holds"}},
      {"a message path cut at 40 that keeps a backslash",
       Board::iniquity,
       "ECHOMAILPATH=" + std::string(39, 'M') + "\\\r\n",
       "A B b\r\n",
       0,
       {"base 1 (A): the message path of 42 characters is cut to the 40 that MSGAREA.DAT's record "
        "holds: " +
        std::string(39, 'M') + "\\"}},
      {"Renegade origin lines given empty, and none on the board",
       Board::renegade,
       "",
       "A A a\r\n:ORIGINLINE=\r\nB B b\r\n:ORIGINLINE=x\r\nC C c\r\n",
       0,
       {"base 2 (B): the origin line is empty (ORIGINLINE is given empty): the board's later "
        "editor refuses to leave an echomail base without one"}},
      {"Renegade without a default origin",
       Board::renegadeLater,
       "",
       "A A a\r\n:ORIGINLINE=x\r\nB B b\r\n",
       0,
       {"base 1 (A): the origin line is empty (no ORIGINLINE, and RENEGADE.DAT has no default "
        "origin): the board's later editor refuses to leave an echomail base without one"},
       [](RenegadeConfig& config) { config.setDefaultOrigin(""); }},
      {"Renegade addresses empty and of net 0, and one of net 1",
       Board::renegade,
       "",
       "A A a\r\n:AKA=2\r\nB B b\r\n:AKA=3\r\nC C c\r\n",
       0,
       {"base 1 (A): AKA 1 picks entry 1 of RENEGADE.DAT's address table, which is empty: the "
        "board's later editor refuses an echomail base without an address",
        "base 2 (B): AKA 2 picks the address 2:0/5, of net 0: the board's later editor refuses "
        "an echomail base on it"},
       [](RenegadeConfig& config) {
         // setAddress counts entries from 0 and AKA from 1, so these three calls change what AKA
         // 1, 2 and 3 pick. Base 1 gives no AKA and its warning shows that it then uses 1, the
         // entry emptied here.
         config.setAddress(0, NodeAddress{});
         // Net 0 with a node of 5 is not an empty entry, so it tests the rule on the net by itself
         // and gets its own wording, with the address 2:0/5.
         config.setAddress(1, NodeAddress{2, 0, 5, 0});
         // Net 1 is the lowest that passes: base 3 picks this entry and has no warning in the list
         // above.
         config.setAddress(2, NodeAddress{2, 1, 5, 0});
       }},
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
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd",
        "base 1 (A): the file name of 40 characters is cut to the 8 that MSGAREA.DAT's record "
        "holds",
        "base 1 (A): the file name's copy of 40 characters is cut to the 16 that MSGAREA.DAT's "
        "record holds"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Made anew in each pass, so no file of one case is there for the next.
    FixtureFolder folder;
    writeBoard(folder, c.board, c.settings, c.list, c.existing, c.adjust);
    auto report = runQuelmark(folder.path(), withArgs({"--dry-run"}));
    // Warnings leave the exit code alone: a case with seven of them still expects 0. EXPECT
    // instead of ASSERT lets the remaining cases run after a failure, and the report is printed
    // with it.
    EXPECT_EQ(report.exitCode, 0) << report.out;
    EXPECT_EQ(warningsOf(report.out), c.warnings) << report.out;
  }
}

// An override line that names another BBS stops the run (103): the bases
// before it are still warned of as the board's own.
TEST(BoardWarningsTest, AnotherBbsInAnOverrideLineLeavesTheEarlierBasesTheBoards) {
  FixtureFolder folder;
  writeBoard(folder, Board::iniquity, "", "A A a\r\n:BBSSOFTWARE=RENEGADE\r\nB B b\r\n", 0);
  auto report = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  // The dry run catches the stop, still makes its report of base 1, and hands the stop's code on
  // as its exit code. Base 2 is never added.
  EXPECT_EQ(report.exitCode, 103) << report.out;
  EXPECT_EQ(warningsOf(report.out), std::vector<std::string>{}) << report.out;
}

TEST(BoardWarningsTest, NamesDosTakesForDevices) {
  FixtureFolder folder;
  // The file name is checked first, and the path's folders only if it is no device name. So base 1
  // gets one warning, for CON, though its path holds NUL.OLD too. An extension does not save a
  // device name, while CONSOLE, which merely begins with one, is no device.
  writeBoard(folder, Board::iniquity, "ECHOMAILPATH=MSGS\\NUL.OLD\\\r\n",
             "A CON a\r\nB GOOD b\r\nC CONSOLE c\r\n", 0);
  folder.makeDirectory("MSGS/NUL.OLD");
  auto report = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  EXPECT_EQ(report.exitCode, 0) << report.out;
  EXPECT_EQ(warningsOf(report.out),
            (std::vector<std::string>{
                "base 1 (A): the file name CON is the name of a DOS device: DOS opens no file or "
                "folder of that name",
                "base 2 (B): the message path MSGS\\NUL.OLD\\GOOD\\ holds NUL.OLD, the name of a "
                "DOS device: DOS opens no folder of that name",
                "base 3 (C): the message path MSGS\\NUL.OLD\\CONSOLE\\ holds NUL.OLD, the name of "
                "a DOS device: DOS opens no folder of that name"}))
      << report.out;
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
  // The seven are the four colours, AKA 0, the empty SYSOPACS and the 2049th record.
  ASSERT_EQ(warningsOf(dry.out).size(), 7u) << dry.out;
  auto real = runQuelmark(folder.path());
  ASSERT_EQ(real.exitCode, 0) << real.out;
  std::string mbases = folder.read("RG/DATA/MBASES.DAT");
  // The dry run went first in this folder, so 2049 records and not 2050 also show that it appended
  // nothing. ASSERT is needed because substr below throws if the file is shorter than its start.
  ASSERT_EQ(mbases.size(), 2049 * RenegadeAreaRecord::kSize);
  std::string record = mbases.substr(2048 * RenegadeAreaRecord::kSize);
  EXPECT_EQ(record.substr(154, 1), std::string(1, '\0'));    // SYSOPACS empty
  // The colours 10, 14, 255 and 100 are 0A, 0E, FF and 64 in hex. The last byte holds the AKA less
  // one, and 0 - 1 in a single byte is 255.
  EXPECT_EQ(record.substr(254, 5), "\x0A\x0E\xFF\x64\xFF");  // the colours, AKA index 255

  // A second folder, since both boards would use the same quelmark.ini and base.lst.
  FixtureFolder iniquity;
  writeBoard(iniquity, Board::iniquity, "ORIGINLINENUM=0\r\nAKA=21\r\nMCIACS=s1\r\n", "A A a\r\n",
             256);
  dry = runQuelmark(iniquity.path(), withArgs({"--dry-run"}));
  // The four are ORIGINLINENUM 0, AKA 21, MCIACS without effect and the 257th record.
  ASSERT_EQ(warningsOf(dry.out).size(), 4u) << dry.out;
  real = runQuelmark(iniquity.path());
  ASSERT_EQ(real.exitCode, 0) << real.out;
  std::string msgarea = iniquity.read("IQ/DATA/MSGAREA.DAT");
  ASSERT_EQ(msgarea.size(), 257 * IniquityAreaRecord::kSize);
  // ORIGINLINENUM 0 and then AKA 21, hex 15, which this record keeps as given and not less one.
  // The length 2 is passed because the text begins with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(msgarea.substr(256 * IniquityAreaRecord::kSize + 197, 2), std::string("\0\x15", 2));
}

}  // namespace
}  // namespace quelmark
