// quelmark-import: the lists it reads, the names it makes, the board it
// reads, and the whole path from an echolist to a board.
#include "import/import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "bbs/listing.h"
#include "import/import_names.h"
#include "platform/paths.h"
#include "settings/baselist.h"
#include "tests/support/boards.h"
#include "tests/support/fixture.h"
#include "text/helpers.h"
#include "tosser/gecho.h"
#include "tosser/listing.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;

// The result of one import in the test's own process, with the areas already turned into text, so
// that a test compares whole base.lst lines and not fields.
struct Imported {
  std::vector<std::string> lines;  // base.lst lines
  // What importLists wrote to its stream, with the totals line of the result put behind it.
  std::string summary;
  int exitCode = 0;
};

// Calls importLists directly, without the program around it. The board is left out unless a test
// asks for it, so by default the names compete with those of the same import alone, and the format
// is found from the content.
Imported importInProcess(const FixtureFolder& folder, const std::vector<std::string>& lists,
                         std::optional<ListFormat> format = std::nullopt, bool useBoard = false) {
  ImportRequest request;
  request.format = format;
  request.useBoard = useBoard;
  // The lists go in as paths below the fixture folder, so the summary's messages carry that path
  // too. Tests therefore search for the end of it, such as "A.NA:4:", or build the full path with
  // folder.file.
  for (const std::string& list : lists) request.lists.push_back(folder.file(list));
  std::ostringstream summary;
  ImportResult result = importLists(request, folder.path(), summary);
  // The totals come back in the result and not through the stream; joining them here lets a test
  // look for a note and for the totals in the same string.
  Imported imported{{}, summary.str() + result.totals, result.exitCode};
  for (const ImportedArea& area : result.areas) imported.lines.push_back(baseListLine(area));
  return imported;
}

// No format is given, so the cases test surveyList as well as the two line readers. In the
// AREAS.BBS case the survey passes over the ';' lines and the system line and counts 8 others, 7
// of them with a path and a tag behind it; C:\MSGS\ALONE has no tag. 2 * 7 is more than 8, so the
// list is read as an AREAS.BBS.
TEST(ImportListTest, EveryLineFormOfBothFormats) {
  // One character more than the longest tag that is accepted. The case that uses it also has a tag
  // of 50 characters, so both sides of the limit are tested.
  const std::string longTag(51, 'L');
  struct Case {
    const char* name;
    std::string list;
    // The expected lines as tag, file name and description. The tag comes out in upper case, but a
    // description that falls back on the tag keeps the list's own spelling: tag_only gives
    // TAG_ONLY TAG_ONLY tag_only.
    std::vector<std::string> lines;
  } cases[] = {
      {"comments, banners and rulers",
       "; a comment\r\n  ;indented\r\n% percent\r\n# hash\r\n==== ruler ====\r\n-----\r\n"
       "*** banner ***\r\n\r\n \t \r\nFSX_GEN General chat\r\n",
       {"FSX_GEN FSX_GEN General chat"}},
      {"tabs, trailing blanks and tag-only lines",
       "A1\tTabbed\tdescription \t\r\n  B2   spaced   out  \r\ntag_only\r\nTAG2 \t \r\n",
       {"A1 A1 Tabbed description", "B2 B2 spaced   out", "TAG_ONLY TAG_ONLY tag_only",
        "TAG2 TAG2 TAG2"}},
      {"CR LF, CR and LF mixed, a Ctrl-Z with only blanks behind it ends the list",
       "ONE one\r\nTWO two\rTHREE three\nFOUR four\x1A \r\n",
       {"ONE ONE one", "TWO TWO two", "THREE THREE three", "FOUR FOUR four"}},
      {"a tag repeated in another case is written once",
       "Net_Chat First\r\nNET_CHAT Second\r\nnet_chat Third\r\n",
       {"NET_CHAT NET_CHAT First"}},
      {"long tags, bad characters, cut and cleaned descriptions",
       longTag + " too long\r\n" + std::string(50, 'K') +
           " just fits\r\nBAD\x01TAG x\r\n"
           "BAD\xE9TAG x\r\nCUT 1234567890123456789012345678901234567890ABC\r\n"
           "CTRL a\x1b[2Jb\x1A",
       {std::string(50, 'K') + " KKKKKKKK just fits",
        "CUT CUT 1234567890123456789012345678901234567890", "CTRL CTRL a[2Jb"}},
      {"an AREAS.BBS with its system line, comments and passthrough areas",
       "; AREAS.BBS of the node\r\nMy BBS ! Sam Sysop\r\n; areas\r\n"
       "C:\\MSGS\\GEN GENERAL 2:250/1 2:250/7\r\n$C:\\SQUISH\\NEWS net_news 2:250/1\r\n"
       "#C:\\PASS\\THRU PASSTHRU 2:250/1\r\nP PASSED 2:250/1\r\nC:\\MSGS\\ALONE\r\n"
       "\t/msgs/local LOCAL\r\n"
       // Tags that base.lst would read as an override line and a comment.
       "C:\\MSGS\\X :ACS=s0\r\nC:\\MSGS\\Y ;Y\r\n",
       {"GENERAL GENERAL GENERAL", "NET_NEWS NET_NEWS net_news", "LOCAL LOCAL LOCAL"}},
  };
  for (const Case& c : cases) {
    FixtureFolder folder;
    folder.write("LIST", c.list);
    Imported imported = importInProcess(folder, {"LIST"});
    // A skipped tag is no failure: the cases with bad, repeated or passthrough areas must end with
    // 0 as well. The summary is printed on a mismatch because it tells why a line was left out.
    EXPECT_EQ(imported.exitCode, 0) << c.name << "\n" << imported.summary;
    EXPECT_EQ(imported.lines, c.lines) << c.name << "\n" << imported.summary;
  }
}

TEST(ImportListTest, TheSummaryTellsEverySkipAndEveryLineThatIsNoArea) {
  FixtureFolder folder;
  // A description of control bytes alone gives way to the tag, cut as a
  // description is.
  const std::string longTag(45, 'T');
  // The last line's description is two control bytes. Once they are dropped nothing is left, so
  // the 45 characters of the tag step in and are cut to 40, which also has to be noted.
  folder.write("A.NA", "; banner\r\nGEN General\r\n\r\nLONG " + std::string(45, 'd') + "\r\n" +
                           longTag + " \x01\x02\r\n");
  folder.write("AREAS.BBS", "Sys ! Op\r\nC:\\M\\GEN gen\r\nP THRU\r\nC:\\X\r\nC:\\M\\B B\x01X\r\n");
  // The order of the lists matters: A.NA is read first, so its GEN is kept and the gen of
  // AREAS.BBS is the repeat, reported with the place of the first.
  Imported imported = importInProcess(folder, {"A.NA", "AREAS.BBS"});
  ASSERT_EQ(imported.exitCode, 0) << imported.summary;
  EXPECT_EQ(imported.lines,
            (std::vector<std::string>{"GEN GEN General", "LONG LONG " + std::string(40, 'd'),
                                      longTag + " TTTTTTTT " + std::string(40, 'T')}));
  // These are looked for one by one anywhere in the summary, so their order is not tested. The
  // byte 0x01 in the last tag has to appear as a visible glyph, written here as three UTF-8 bytes,
  // and not as the byte itself.
  for (const std::string& expected : std::vector<std::string>{
           "--no-board: nothing was checked against a board\n",
           "A.NA: read as a .NA echolist (by its content)\n",
           "A.NA:1: not an area (a comment or banner): ; banner\n",
           "A.NA:4: LONG: the description is cut to 40 characters\n",
           "A.NA:5: " + longTag + ": the description is cut to 40 characters\n",
           "AREAS.BBS: read as an AREAS.BBS (by its content)\n",
           "AREAS.BBS:1: not an area (the system line): Sys ! Op\n",
           "AREAS.BBS:2: skipped GEN: the tag is already at " + folder.file("A.NA") + ":2\n",
           "AREAS.BBS:3: skipped THRU: a passthrough area, without a message base on a BBS\n",
           "AREAS.BBS:4: not an area (a path without a tag): C:\\X\n",
           "AREAS.BBS:5: skipped B\xE2\x98\xBAX: the tag holds a character a tag cannot hold\n",
           "quelmark-import: 3 areas written, 3 skipped, 3 lines not an area\n",
       }) {
    EXPECT_NE(imported.summary.find(expected), std::string::npos) << expected << imported.summary;
  }
}

// A NUL byte first on a line is no blank line: the line is noted in .NA,
// and in AREAS.BBS it is the system line, so the area behind it stays one.
TEST(ImportListTest, ALineThatBeginsWithANulByteIsNotTakenForABlankOne) {
  using namespace std::string_literals;
  FixtureFolder folder;
  // The s suffix makes a std::string of the literal's full length. A plain literal would be
  // converted as a C string and end at the first NUL, which would cut this list after ONE and
  // leave the next one empty.
  folder.write("A.NA", "ONE one\r\n\0NUL zero\r\nTWO two\r\n"s);
  folder.write("AREAS.BBS", "\0Sys ! Op\r\nC:\\M\\GEN GEN 2:250/1\r\n"s);
  Imported na = importInProcess(folder, {"A.NA"});
  EXPECT_EQ(na.lines, (std::vector<std::string>{"ONE ONE one", "TWO TWO two"})) << na.summary;
  EXPECT_NE(na.summary.find("A.NA:2: not an area (a comment or banner): "), std::string::npos)
      << na.summary;
  // The singular form is part of what is tested: one line, not "1 lines".
  EXPECT_NE(na.summary.find("1 line not an area"), std::string::npos) << na.summary;
  // With the format given, the outcome rests on readAreasBbsLine. If the NUL line passed for a
  // blank one, systemLineSeen would still be false at the GEN line, which would then be used up as
  // the system line, and no area would be left.
  Imported areas = importInProcess(folder, {"AREAS.BBS"}, ListFormat::areasBbs);
  EXPECT_EQ(areas.exitCode, 0) << areas.summary;
  EXPECT_EQ(areas.lines, (std::vector<std::string>{"GEN GEN GEN"})) << areas.summary;
}

// DOS lists end in a Ctrl-Z; joined with cat, the first one's mark stands
// before the second's lines. Only a mark with nothing but blanks behind it
// ends a list.
TEST(ImportListTest, ACtrlZWithMoreOfTheListBehindItIsDropped) {
  FixtureFolder folder;
  const std::string first = "; first network\r\nONE_A One\r\nONE_B Two\r\n\x1a";
  const std::string second = "; second network\r\nTWO_A Three\r\nTWO_B Four\r\n\x1a\x1a\r\n";
  folder.write("JOINED.NA", first + second);
  // One mark stands inside a tag and one before a tag. Both are dropped and the characters around
  // them close up, so BE and TA become BETA and the third line is still the area GAMMA.
  folder.write("MARKED.NA", "ALPHA First\r\nBE\x1aTA Second\r\n\x1aGAMMA Third\r\nDELTA Last\r\n");
  Imported imported = importInProcess(folder, {"JOINED.NA", "MARKED.NA"});
  ASSERT_EQ(imported.exitCode, 0) << imported.summary;
  EXPECT_EQ(imported.lines,
            (std::vector<std::string>{"ONE_A ONE_A One", "ONE_B ONE_B Two", "TWO_A TWO_A Three",
                                      "TWO_B TWO_B Four", "ALPHA ALPHA First", "BETA BETA Second",
                                      "GAMMA GAMMA Third", "DELTA DELTA Last"}));
  for (std::string expected : {
           "JOINED.NA:4: a Ctrl-Z (a DOS end-of-file mark) with more of the list after it: "
           "dropped, and the reading goes on\n",
           "JOINED.NA:4: not an area (a comment or banner): ; second network\n",
           "MARKED.NA:2: a Ctrl-Z (a DOS end-of-file mark) with more of the list after it: "
           "dropped, and the reading goes on\n",
           "MARKED.NA:3: a Ctrl-Z (a DOS end-of-file mark) with more of the list after it: "
           "dropped, and the reading goes on\n",
       }) {
    EXPECT_NE(imported.summary.find(folder.file("") + expected), std::string::npos)
        << expected << imported.summary;
  }
  EXPECT_EQ(imported.summary.find("JOINED.NA:7: a Ctrl-Z"), std::string::npos) << imported.summary;
}

// The same bytes are read twice, so the difference between the results comes from the given format
// alone.
TEST(ImportListTest, TheFormatCanBeSaid) {
  FixtureFolder folder;
  // Read by its content as a .NA list: the lines have no paths.
  folder.write("LIST", "SYSTEM ! SYSOP\r\nBASE ONE\r\nMORE TWO\r\n");
  // The survey leaves out the first line as a possible system line and finds no path in the other
  // two. 2 * 0 is not more than 2, so the format stays .NA and SYSTEM becomes an area.
  EXPECT_EQ(importInProcess(folder, {"LIST"}).lines,
            (std::vector<std::string>{"SYSTEM SYSTEM ! SYSOP", "BASE BASE ONE", "MORE MORE TWO"}));
  // Read as an AREAS.BBS, the first line is the system line. BASE and MORE stand in the path
  // column and are dropped, and the second fields become the tags. That format has no description,
  // so the tag serves as one.
  EXPECT_EQ(importInProcess(folder, {"LIST"}, ListFormat::areasBbs).lines,
            (std::vector<std::string>{"ONE ONE ONE", "TWO TWO TWO"}));
}

// A list that cannot be used holds back the areas of the good lists as well, so a base.lst is
// never made from half of what was asked for. The file-echo case needs its own check: its line
// starts with a letter and would otherwise pass as a .NA area with the tag Area.
TEST(ImportListTest, RefusedListsWriteNoArea) {
  struct Case {
    const char* name;
    std::string list;  // empty: LIST is a directory
    const char* message;
  } cases[] = {
      {"a file-echo list", "; FILEBONE\r\nArea NODEDIFF 0 ! Nodelist differences\r\n",
       "is a file-echo list (line 2: Area TAG 0 ! Description)"},
      {"no area line at all", "; only a comment\r\n\r\n=====\r\n",
       "holds no area line; is it an echolist?"},
      {"an empty file", "\x1A", "holds no area line"},
      {"a directory", "", "is a directory, not a list"},
  };
  for (const Case& c : cases) {
    FixtureFolder folder;
    // This list is sound and is read first. Its area must still be missing from the result, which
    // shows that the refusal covers the whole import.
    folder.write("GOOD.NA", "GOOD area\r\n");
    if (c.list.empty()) {
      // An empty string can stand for the directory because the case of an empty file uses a lone
      // Ctrl-Z and so is not empty itself.
      folder.makeDirectory("LIST");
    } else {
      folder.write("LIST", c.list);
    }
    Imported imported = importInProcess(folder, {"GOOD.NA", "LIST"});
    EXPECT_EQ(imported.exitCode, kImportListFailed) << c.name;
    EXPECT_TRUE(imported.lines.empty()) << c.name;
    EXPECT_NE(imported.summary.find(c.message), std::string::npos) << c.name << imported.summary;
    EXPECT_NE(imported.summary.find("nothing was written"), std::string::npos) << c.name;
  }
  FixtureFolder folder;
  // A list that does not exist gets the same exit code as one that is refused for its content; the
  // message is what tells them apart.
  Imported missing = importInProcess(folder, {"MISSING.NA"});
  EXPECT_EQ(missing.exitCode, kImportListFailed);
  EXPECT_NE(missing.summary.find("MISSING.NA: File not found"), std::string::npos)
      << missing.summary;
}

// Runs claim on a list of tags in order, with one book for each case. In the case of short names,
// A.D.S also has the own name ADS and gets ADS1. The tag ADS1 then finds its own name taken and
// becomes ADS11, and ADS.1, with the same own name ADS1, goes on from that name's counter to
// ADS12.
TEST(ImportNamesTest, NamesAreUniqueInTheirFirstEightCharactersWithoutCase) {
  struct Case {
    const char* name;
    // These go in through take, which cuts them to 8 characters: LONGNAMEXYZ blocks LONGNAME, so
    // that tag gets LONGNAM1.
    std::vector<std::string> onBoard;      // names the BBS file has
    // These are seen through the callback and never enter the book. In the case without usable
    // characters the book holds 1 and the directory 2, so the first number that is free in both is
    // 3.
    std::vector<std::string> directories;  // entries of the message directory
    std::vector<std::string> tags;
    // One name for each tag, in the same order. The order is part of the test, since a name given
    // to one tag is taken for those behind it.
    std::vector<std::string> names;
  } cases[] = {
      {"cut to 8, only DOS characters",
       {},
       {},
       {"fsx.gen+eral", "Net/Chat", "A B", "x!#$%&'()@^{}~-_", "CAF\xC3\x89"},
       {"FSXGENER", "NETCHAT", "AB", "X!#$%&'(", "CAF"}},
      {"collisions within the list: the number replaces the end",
       {},
       {},
       {"FSX_GENERAL", "FSX_GENE", "FSX_GENES", "FSX_GENERAL4", "FSX_GENERAL5", "FSX_GENERAL6",
        "FSX_GENERAL7", "FSX_GENERAL8", "FSX_GENERAL9", "FSX_GENERAL10", "FSX_GENERAL11"},
       {"FSX_GENE", "FSX_GEN1", "FSX_GEN2", "FSX_GEN3", "FSX_GEN4", "FSX_GEN5", "FSX_GEN6",
        "FSX_GEN7", "FSX_GEN8", "FSX_GEN9", "FSX_GE10"}},
      {"a short name gets the number appended",
       {},
       {},
       {"ADS", "A.D.S", "ADS1", "ADS.1"},
       {"ADS", "ADS1", "ADS11", "ADS12"}},
      {"the BBS file's names, in any case",
       {"fsx_gene", "Ads", "LONGNAMEXYZ"},
       {},
       {"FSX_GENERAL", "ADS", "LONGNAME"},
       {"FSX_GEN1", "ADS1", "LONGNAM1"}},
      {"the message directory's entries, in any case",
       {"FSX_GENE"},
       {"fsx_gen1", "Fsx_Gen2", "ADS"},
       {"FSX_GENERAL", "ADS"},
       {"FSX_GEN3", "ADS1"}},
      {"no usable character: a number alone",
       {"1"},
       {"2"},
       {"...", "+++", "\xC3\xA9"},
       {"3", "4", "5"}},
      // The dot is no character of a name: LPT9.TXT is LPT9TXT, no device.
      {"DOS device names, numbered as taken ones",
       {"CON1"},
       {},
       {"CON", "nul", "Com1", "LPT9.TXT", "CLOCK$", "aux"},
       {"CON2", "NUL1", "COM11", "LPT9TXT", "CLOCK$1", "AUX1"}},
  };
  for (const Case& c : cases) {
    std::set<std::string> entries;
    // The entries are stored in upper case and the callback upper-cases the name it is asked
    // about, so the comparison ignores case on both sides.
    for (const std::string& entry : c.directories) entries.insert(upperCase(entry).str());
    // The callback holds a reference to entries, which is declared before the book and therefore
    // outlives it.
    FileNameBook book([&](const Text& name) { return entries.contains(upperCase(name).str()); });
    for (const std::string& name : c.onBoard) book.take(name);
    std::vector<std::string> names;
    for (const std::string& tag : c.tags) names.push_back(book.claim(tag).str());
    EXPECT_EQ(names, c.names) << c.name;
  }
}

// Checks with real settings that a name is refused when the directory a run would make for it is
// there already. In the first four cases that directory exists for ADS, so ADS1 is given. In the
// last two, numbering could not lead to another directory, so the name stays as it is and no
// endless search follows.
TEST(ImportNamesTest, TheMessageDirectoryIsTheOneARunMakesTheDirectoriesIn) {
  // 37 characters and a backslash make 38, so with ADS the path has 41. Cut at 40 it ends in AD,
  // and with ADS1 or any later number it ends in AD just the same.
  const std::string longRoot(37, 'D');
  struct Case {
    const char* name;
    std::string settings;
    // Spelled in another case than the settings or the tag in some cases, because the search for
    // an entry has to ignore case.
    std::string directory;  // that exists already
    std::string list;
    std::string line;
  } cases[] = {
      {"below the echomail path", "ECHOMAILPATH=MSGS\\", "MSGS/ads", "ADS x", "ADS ADS1 x"},
      {"an echomail path without its backslash", "ECHOMAILPATH=MSGS", "msgsads", "ADS x",
       "ADS ADS1 x"},
      {"the root of a drive", "DRIVEC=.\r\nECHOMAILPATH=\\", "ads", "ADS x", "ADS ADS1 x"},
      {"a drive without a path", "DRIVEC=sub\r\nECHOMAILPATH=C:", "sub/Ads", "ADS x", "ADS ADS1 x"},
      // Every number would give the same directory: no number helps.
      {"a message path cut at 40", "ECHOMAILPATH=" + longRoot + "\\", longRoot + "/AD", "ADS x",
       "ADS ADS x"},
      {"a directory cut to 8.3", "ECHOMAILPATH=MSGS", "MSGSFSX_", "FSX_GENERAL x",
       "FSX_GENERAL FSX_GENE x"},
  };
  for (const Case& c : cases) {
    FixtureFolder folder;
    folder.write("quelmark.ini", c.settings + "\r\n");
    folder.makeDirectory(c.directory);
    folder.write("LIST", c.list + "\r\n");
    // The last argument turns the board on, so the quelmark.ini written above is used. The format
    // can be left open: the survey passes over the first line and has nothing to count behind it,
    // and 2 * 0 is not more than 0, so a list of one line is a .NA list.
    Imported imported = importInProcess(folder, {"LIST"}, std::nullopt, true);
    EXPECT_EQ(imported.exitCode, 0) << c.name << "\n" << imported.summary;
    EXPECT_EQ(imported.lines, std::vector<std::string>{c.line}) << c.name << "\n"
                                                                << imported.summary;
  }
}

// The boards of the whole-path tests, each with GEcho.
struct BoardSetup {
  const char* name;
  BbsKind kind;
  RenegadeLayout layout;  // of a Renegade board
  // Relative to the fixture folder. writeBoard creates the file empty, and readBoardContent reads
  // it back after the runs.
  const char* bbsFile;
};

// Some tests pick their board by its index here, so a new entry belongs at the end. writeBoard
// uses the layout for a Renegade configuration and not for Iniquity, whose entry still has to name
// one.
const BoardSetup kBoards[] = {
    {"Renegade", BbsKind::renegade, RenegadeLayout::older, "RG/DATA/MBASES.DAT"},
    {"Renegade of the later builds", BbsKind::renegade, RenegadeLayout::later,
     "RG/DATA/MBASES.DAT"},
    {"Iniquity", BbsKind::iniquity, RenegadeLayout::older, "IQ/DATA/MSGAREA.DAT"},
};

// A board with three bases, added by a run: file names fsx_gene, Ads and
// FSXBBS, tags OLD_GEN, OLD_ADS and FSX_BBS; and a message directory that
// also has an entry fsx_gen1 of no base.
void writeBoard(const FixtureFolder& folder, const BoardSetup& board) {
  const bool renegade = board.kind == BbsKind::renegade;
  // BBSPATH is given in lower case while the files below are written under RG or IQ, so this board
  // also needs paths to be found without regard to case. For Iniquity the message directory is set
  // here; a Renegade board has it in its own configuration.
  folder.write("quelmark.ini",
               std::string("TOSSER=GECHO\r\nTOSSERPATH=gecho\r\nCONNECTION=2:250/1\r\n") +
                   (renegade ? "BBSSOFTWARE=RENEGADE\r\nBBSPATH=rg\r\n"
                             : "BBSSOFTWARE=INIQUITY\r\nBBSPATH=iq\r\nECHOMAILPATH=MSGS\\\r\n"));
  if (renegade) {
    RenegadeConfig config(board.layout);
    config.setDataDirectory("RG\\DATA");
    config.setMessageRoot("MSGS");
    folder.write("RG/RENEGADE.DAT", config.bytes);
  } else {
    IniquityConfig config;
    config.setDataDirectory("IQ\\DATA\\");
    folder.write("IQ/iniquity.dat", std::string(config.bytes.begin(), config.bytes.end()));
  }
  // The BBS file starts empty. Its records are written by the run below, so the tests read what
  // the program itself makes and not a copy of the format kept here.
  folder.write(board.bbsFile, std::string());
  std::array<std::uint8_t, GechoAreaFileHeader::kSize> header{};
  // The header says how the area file is laid out: its own size, the size of a record and a third
  // figure of 2. readBoardContent passes its figures as plain numbers, so a change here has to be
  // made there too.
  encodeGechoHeader({GechoAreaFileHeader::kSize, GechoAreaRecord::kSize, 2}, header);
  folder.write("gecho/AREAFILE.GE", std::string(header.begin(), header.end()));
  folder.write("gecho/AREAFILE.GEX", std::string());
  // With the base fsx_gene this makes FSX_GENERAL come out as FSX_GEN2: FSX_GENE is taken in the
  // BBS file and FSX_GEN1 by this directory, although no base has that name.
  folder.makeDirectory("MSGS/fsx_gen1");
  folder.write(
      "base.lst",
      "OLD_GEN fsx_gene An old base\r\nOLD_ADS Ads Another\r\nfsx_bbs FSXBBS BBS talk\r\n");
  auto run = testing::runQuelmark(folder.path(), testing::withArgs({"--no-pause"}));
  // ASSERT_EQ returns from the function it stands in, so writeBoard has to return void, and a
  // failure here does not by itself end the test that called it.
  ASSERT_EQ(run.exitCode, 0) << board.name << "\n" << run.out;
}

const char* const kEcholist =
    "; fsxNet echolist\r\n"
    "FSX_GENERAL General chat\r\n"
    "FSX_GENERAL_2 More general chat\r\n"
    "FSX_BBS BBS talk, already on the board\r\n"
    "ADS Adverts\r\n"
    "fsx_new\r\n";

// The file names of the BBS file, and how often each tag is in AREAFILE.GE.
struct BoardContent {
  // A vector and not a set, so that a name which is in the file twice can be noticed.
  std::vector<std::string> fileNames;
  std::map<std::string, int> tags;
};

// Reads the board back with the listing functions for the BBS file and the area file, after the
// programs have ended.
BoardContent readBoardContent(const FixtureFolder& folder, const BoardSetup& board) {
  BoardContent content;
  DataFile bbsFile;
  // EXPECT and not ASSERT, because the fatal form can only stand in a function that returns void,
  // and this one returns the content.
  EXPECT_EQ(bbsFile.openReadOnly(folder.file(board.bbsFile)), 0);
  forEachFileName(bbsFile, board.kind, board.layout,
                  [&](std::uint64_t, const Text& fileName, const Text&) {
                    content.fileNames.push_back(fileName.str());
                  });
  DataFile areaFile;
  EXPECT_EQ(areaFile.openReadOnly(folder.file("gecho/AREAFILE.GE")), 0);
  // The figures describe the layout that writeBoard put into the header of the area file.
  forEachGechoArea(areaFile, {6, 244, 2},
                   [&](std::uint64_t, std::uint64_t, const GechoAreaRecord& record,
                       std::span<const NodeAddress>) { ++content.tags[record.areaName().str()]; });
  return content;
}

// Goes the whole way with the built programs: import a list, use its output as base.lst, run, look
// at the board, and import the same list again. The second import shows that the run stored the
// tags where the importer looks for them.
TEST(ImportFlowTest, FromTheEcholistToTheBoardAndNothingTheSecondTime) {
  for (const BoardSetup& setup : kBoards) {
    const char* name = setup.name;
    FixtureFolder folder;
    writeBoard(folder, setup);
    folder.write("FSXNET.NA", std::string(kEcholist));
    // The program writes the base lines to standard output and its notes to standard error. The
    // two are captured apart, so the output can serve as base.lst unchanged.
    auto imported = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                        testing::withArgs({"FSXNET.NA"}));
    ASSERT_EQ(imported.exitCode, 0) << name << "\n" << imported.err;
    // FSX_GENERAL takes the number 2 as described in writeBoard, and FSX_GENERAL_2 goes on with 3.
    // ADS meets the base Ads and becomes ADS1.
    EXPECT_EQ(imported.out,
              "FSX_GENERAL FSX_GEN2 General chat\n"
              "FSX_GENERAL_2 FSX_GEN3 More general chat\n"
              "ADS ADS1 Adverts\n"
              "FSX_NEW FSX_NEW fsx_new\n")
        << name << "\n"
        << imported.err;
    EXPECT_NE(imported.err.find("FSXNET.NA:4: skipped FSX_BBS: already on the board"),
              std::string::npos)
        << name << "\n"
        << imported.err;

    // This replaces the three lines that writeBoard left in base.lst, so the run adds the imported
    // areas and nothing else.
    folder.write("base.lst", imported.out);
    auto run = testing::runQuelmark(folder.path(), testing::withArgs({"--no-pause"}));
    ASSERT_EQ(run.exitCode, 0) << name << "\n" << run.out;

    BoardContent board = readBoardContent(folder, setup);
    std::set<std::string> keys;
    for (const std::string& fileName : board.fileNames) {
      // The key is the same as in FileNameBook: the first 8 characters in upper case. Two names
      // that differ only behind them or in case count as a repeat.
      EXPECT_TRUE(keys.insert(upperCase(Text(fileName).first(8)).str()).second)
          << name << ": " << fileName << " twice";
    }
    std::istringstream lines(imported.out);
    std::string line;
    while (std::getline(lines, line)) {
      BaseLine base = splitBaseLine(line);
      EXPECT_EQ(std::count(board.fileNames.begin(), board.fileNames.end(), base.fileName.str()), 1)
          << name << ": " << line;
      // The index operator makes an entry of 0 for a tag that is not there, so a missing area
      // fails this check as surely as a doubled one.
      EXPECT_EQ(board.tags[base.tag.str()], 1) << name << ": " << line;
      EXPECT_TRUE(folder.isDirectory("MSGS/" + base.fileName.str())) << name << ": " << line;
    }
    // Three bases from writeBoard and the four imported ones.
    EXPECT_EQ(board.fileNames.size(), 7u) << name;

    auto again = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                     testing::withArgs({"FSXNET.NA"}));
    EXPECT_EQ(again.exitCode, 0) << name << "\n" << again.err;
    EXPECT_EQ(again.out, "") << name;
    // FSX_BBS was skipped the first time too. Now the four areas that were written join it, which
    // makes 5.
    EXPECT_NE(again.err.find("0 areas written, 5 skipped"), std::string::npos) << name << "\n"
                                                                               << again.err;
  }
}

// An echolist as a network hands it out: a banner, comments and rulers,
// 20 areas, two of them alike in their first 8 characters and four the
// names of DOS devices.
const char* const kNetworkList =
    ";=================================================================\r\n"
    ";  fsxNet echolist                              updated 2026-12-01\r\n"
    ";=================================================================\r\n"
    "; Tag                  Description\r\n"
    ";-----------------------------------------------------------------\r\n"
    "FSX_GEN                General chat\r\n"
    "FSX_BBS                BBS talk\r\n"
    "FSX_MYS                Mystic support\r\n"
    "FSX_RETRO              Retro computing\r\n"
    "FSX_DAT                fsxNet data, not for humans\r\n"
    "FSX_GAMING             Games and gaming\r\n"
    "FSX_GAMINGCONSOLES     Console games\r\n"
    "FSX_ADS                BBS adverts\r\n"
    "FSX_NET                Network business\r\n"
    "FSX_TST                Tests\r\n"
    "; the technical areas\r\n"
    "FSX_MIN                Minecraft\r\n"
    "FSX_ENG                Engineering\r\n"
    "FSX_SCI                Science\r\n"
    "FSX_HAM                Amateur radio\r\n"
    "FSX_LNX                Linux\r\n"
    "FSX_WIN                Windows\r\n"
    "nul                    Nothing at all\r\n"
    "Com1                   Serial talk\r\n"
    "CLOCK$                 Time keeping\r\n"
    "CON                    The console area\r\n"
    ";-----------------------------------------------------------------\r\n";

// Six combinations, three boards with and without a tosser. Without one no area file is written,
// so the second import has to recognise the 20 tags from the rest of the board.
TEST(ImportFlowTest, ImportRunImportAgainAddsNothingOnEveryBoard) {
  struct Case {
    // A reference into kBoards, which lives as long as the program, so the table copies nothing.
    const BoardSetup& setup;
    bool tosser;
  } cases[] = {{kBoards[0], true},  {kBoards[0], false}, {kBoards[1], true},
               {kBoards[1], false}, {kBoards[2], true},  {kBoards[2], false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setup.name) + (c.tosser ? " with GEcho" : " without a tosser"));
    FixtureFolder folder;
    const bool renegade = c.setup.kind == BbsKind::renegade;
    std::string settings = renegade
                               ? "BBSSOFTWARE=RENEGADE\r\nBBSPATH=rg\r\n"
                               : "BBSSOFTWARE=INIQUITY\r\nBBSPATH=iq\r\nECHOMAILPATH=MSGS\\\r\n";
    if (c.tosser) settings += "TOSSER=GECHO\r\nTOSSERPATH=gecho\r\nCONNECTION=2:250/1\r\n";
    folder.write("quelmark.ini", settings);
    if (renegade) {
      RenegadeConfig config(c.setup.layout);
      config.setDataDirectory("RG\\DATA");
      config.setMessageRoot("MSGS");
      // This board names a directory for its message files besides the root of the echomail
      // directories, and it is made below, before the run.
      config.setMessageDirectory("RG\\MSGBASES");
      config.setDefaultOrigin("The board");
      folder.write("RG/RENEGADE.DAT", config.bytes);
      folder.makeDirectory("RG/MSGBASES");
    } else {
      IniquityConfig config;
      config.setDataDirectory("IQ\\DATA\\");
      folder.write("IQ/iniquity.dat", std::string(config.bytes.begin(), config.bytes.end()));
    }
    folder.write(c.setup.bbsFile, std::string());
    if (c.tosser) {
      std::array<std::uint8_t, GechoAreaFileHeader::kSize> header{};
      encodeGechoHeader({GechoAreaFileHeader::kSize, GechoAreaRecord::kSize, 2}, header);
      folder.write("gecho/AREAFILE.GE", std::string(header.begin(), header.end()));
      folder.write("gecho/AREAFILE.GEX", std::string());
    }
    folder.makeDirectory("MSGS");
    folder.write("FSXNET.NA", std::string(kNetworkList));

    auto imported = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                        testing::withArgs({"FSXNET.NA"}));
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // The seven are the five lines of the banner, the comment between the two groups and the
    // closing ruler.
    EXPECT_NE(imported.err.find("20 areas written, 0 skipped, 7 lines not an area"),
              std::string::npos)
        << imported.err;
    // FSX_GAMING stands first and keeps FSX_GAMI. FSX_GAMINGCONSOLES is cut to the same 8
    // characters, so its last one gives way to the number.
    EXPECT_NE(imported.out.find("FSX_GAMINGCONSOLES FSX_GAM1 Console games\n"), std::string::npos)
        << imported.out;
    EXPECT_NE(imported.out.find("CON CON1 The console area\n"), std::string::npos) << imported.out;
    EXPECT_NE(imported.err.find("FSXNET.NA:26: CON gets the file name CON1 (CON is a DOS device's "
                                "name)"),
              std::string::npos)
        << imported.err;
    folder.write("base.lst", imported.out);
    auto run = testing::runQuelmark(folder.path(), testing::withArgs({"--no-pause"}));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The directories of the four tags that are device names. Com1 shows that the number is put
    // behind the whole name while there is room: COM1 becomes COM11 and not COM2.
    for (const char* made : {"CON1", "NUL1", "COM11", "CLOCK$1"}) {
      EXPECT_TRUE(folder.isDirectory(std::string("MSGS/") + made)) << made;
    }
    // Looks at the entries of the whole folder and not just at MSGS, so a file the run makes
    // elsewhere under a device's name would be found as well. The last part of the path is what is
    // compared.
    for (const auto& [entry, content] : folder.snapshot()) {
      EXPECT_FALSE(isDosDeviceName(std::filesystem::path(entry).filename().string())) << entry;
    }

    auto again = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                     testing::withArgs({"FSXNET.NA"}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("0 areas written, 20 skipped"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("FSXNET.NA:6: skipped FSX_GEN: already on the board"),
              std::string::npos)
        << again.err;
  }
}

// hpt's and CrashMail's areas are on the board: their tags skipped, in
// any case, the areas of the tosser alone too; --areafix asks the uplink for
// the rest, and after the run nothing is new.
TEST(ImportFlowTest, TheLinuxTossersAreasAreOnTheBoard) {
  for (const char* example : {"hpt", "crashmail"}) {
    SCOPED_TRACE(example);
    FixtureFolder folder;
    // The example maker is expected beside the main binary. It fills the fixture folder with ready
    // boards, of which hpt and crashmail are used here.
    std::string maker =
        (std::filesystem::path(QUELMARK_BINARY).parent_path() / "quelmark-make-example").string();
    ASSERT_EQ(
        testing::runProgram(maker, folder.path(), testing::withArgs({folder.path()})).exitCode, 0);
    const std::string setup = folder.path() + "/" + example;
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the import starts. The lines for base.lst further down rely on the same.
    std::ofstream(setup + "/FSXNET.NA", std::ios::binary)
        << "fsx_gen General chat\r\nBAD Bad mail\r\nFSX_NEW New things\r\nFSX_ADS Adverts\r\n";
    auto imported = testing::runProgram(QUELMARK_IMPORT_BINARY, setup,
                                        testing::withArgs({"--areafix", "ask.txt", "FSXNET.NA"}));
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out, "FSX_NEW FSX_NEW New things\nFSX_ADS FSX_ADS Adverts\n");
    EXPECT_NE(imported.err.find("FSXNET.NA:1: skipped FSX_GEN: already on the board"),
              std::string::npos)
        << imported.err;
    EXPECT_NE(imported.err.find("FSXNET.NA:2: skipped BAD: already on the board"),
              std::string::npos)
        << imported.err;
    // The two new areas are asked for, in the order of the list; the two skipped ones must not
    // appear.
    EXPECT_EQ(testing::readWhole(setup + "/ask.txt"), "+FSX_NEW\n+FSX_ADS\n");

    std::ofstream(setup + "/base.lst", std::ios::binary) << imported.out;
    auto run = testing::runQuelmark(setup, testing::withArgs({"--no-pause"}));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The run writes a request of its own for the bases it adds. It has to agree with the one the
    // import made from the same areas.
    EXPECT_EQ(testing::readWhole(setup + "/areafix.txt"), "+FSX_NEW\n+FSX_ADS\n");
    auto again =
        testing::runProgram(QUELMARK_IMPORT_BINARY, setup, testing::withArgs({"FSXNET.NA"}));
    EXPECT_EQ(again.out, "");
    // The two tags that were skipped the first time and the two that the run has just added.
    EXPECT_NE(again.err.find("0 areas written, 4 skipped"), std::string::npos) << again.err;
  }
}

// The README's quick start on the network board, as a new sysop types it:
// the dry run has nothing to warn of, the run makes the new bases' message
// files, and a second import adds nothing.
TEST(ImportFlowTest, TheQuickStartOnTheNetworkBoard) {
  FixtureFolder folder;
  std::string maker =
      (std::filesystem::path(QUELMARK_BINARY).parent_path() / "quelmark-make-example").string();
  ASSERT_EQ(testing::runProgram(maker, folder.path(), testing::withArgs({folder.path()})).exitCode,
            0);
  const std::string board = folder.path() + "/network";
  auto imported =
      testing::runProgram(QUELMARK_IMPORT_BINARY, board, testing::withArgs({"EXNET.NA"}));
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // The text stops at the comma on purpose: what follows it in the message is not tested.
  EXPECT_NE(imported.err.find("checked against the board: 3 file names in the BBS file, 1 tag in "
                              "AREAFILE.GE,"),
            std::string::npos)
      << imported.err;
  std::ofstream(board + "/base.lst", std::ios::binary) << imported.out;
  // The dry run comes before the real one and sees the same base.lst. If it changed the board, the
  // run after it would no longer start from the state it was meant for.
  auto dry = testing::runQuelmark(board, testing::withArgs({"--dry-run"}));
  EXPECT_EQ(dry.exitCode, 0) << dry.out;
  EXPECT_EQ(dry.out.find("Warnings:"), std::string::npos) << dry.out;
  auto run = testing::runQuelmark(board, testing::withArgs({"--no-pause"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // A new base has three files in the message directory, all under the file name of its area.
  // EXN_GENE is 8 characters long, the most a name may have.
  for (const char* extension : {".HDR", ".DAT", ".SCN"}) {
    EXPECT_TRUE(std::filesystem::exists(board + "/RG/MSGBASES/EXN_GENE" + extension)) << extension;
  }
  auto again = testing::runProgram(QUELMARK_IMPORT_BINARY, board, testing::withArgs({"EXNET.NA"}));
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "");
}

TEST(ImportFlowTest, TheSameListsOnTheSameBoardGiveTheSameOutput) {
  FixtureFolder folder;
  writeBoard(folder, kBoards[0]);
  folder.write("FSXNET.NA", std::string(kEcholist));
  folder.write("MORE.NA", "fsx_general_3 Third\r\nADS_MORE\r\n");
  // Both imports happen in this process and their lines are not written to base.lst, so the board
  // is the same for each of them and any difference would come from the importer itself.
  Imported first = importInProcess(folder, {"FSXNET.NA", "MORE.NA"}, std::nullopt, true);
  Imported second = importInProcess(folder, {"FSXNET.NA", "MORE.NA"}, std::nullopt, true);
  ASSERT_EQ(first.exitCode, 0) << first.summary;
  // Four from the echolist, where FSX_BBS is skipped, and two from MORE.NA.
  EXPECT_EQ(first.lines.size(), 6u);
  EXPECT_EQ(second.lines, first.lines);
  EXPECT_EQ(second.summary, first.summary);
}

TEST(ImportFlowTest, ABoardThatCannotBeReadStopsAsARunWould) {
  FixtureFolder folder;
  writeBoard(folder, kBoards[0]);
  folder.write("FSXNET.NA", std::string(kEcholist));
  // The sound bytes are kept here and put back further down, where the same board has to be
  // readable again.
  const std::string areaFile = folder.read("gecho/AREAFILE.GE");
  // The length is given because the second byte is a NUL, at which a C string would end. Two bytes
  // are too few for the header, so reading the area file fails.
  folder.write("gecho/AREAFILE.GE", std::string("\x06\x00", 2));
  auto stopped =
      testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(), testing::withArgs({"FSXNET.NA"}));
  // The exit code is the number in the error message, 8 here and 7 for the settings file below.
  // Nothing goes to standard output, so a redirected base.lst does not receive a partial list.
  EXPECT_EQ(stopped.exitCode, 8);
  EXPECT_EQ(stopped.out, "");
  EXPECT_NE(stopped.err.find("Error #8: Error reading AREAFILE header at "), std::string::npos)
      << stopped.err;
  // Below the error line, as a run gives it, the file and the host's reason.
  const std::string missing = folder.file("missing.ini");
  auto unread = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                    testing::withArgs({"--settings", missing, "FSXNET.NA"}));
  EXPECT_EQ(unread.exitCode, 7);
  EXPECT_NE(unread.err.find("Error #7: Error reading QUELMARK.INI at "), std::string::npos)
      << unread.err;
  EXPECT_NE(unread.err.find("\n  " + missing + " is " + missing +
                            " on this system: No such file or directory.\n"),
            std::string::npos)
      << unread.err;

  // The area file is still broken at this point. Success therefore shows that --no-board does not
  // read it, and the plain name FSX_GENE shows that the board's names were not considered either.
  auto alone = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                   testing::withArgs({"--no-board", "FSXNET.NA"}));
  EXPECT_EQ(alone.exitCode, 0) << alone.err;
  EXPECT_TRUE(alone.out.starts_with("FSX_GENERAL FSX_GENE General chat\n")) << alone.out;
  EXPECT_NE(alone.err.find("nothing was checked against a board"), std::string::npos);

  // Another folder's settings: its relative paths start from that folder.
  FixtureFolder elsewhere;
  elsewhere.write("FSXNET.NA", std::string(kEcholist));
  folder.write("gecho/AREAFILE.GE", areaFile);
  auto named = testing::runProgram(
      QUELMARK_IMPORT_BINARY, elsewhere.path(),
      testing::withArgs({"--settings", folder.file("quelmark.ini"), "FSXNET.NA"}));
  EXPECT_EQ(named.exitCode, 0) << named.err;
  // The number 2 can only come from the board in the other folder, since the folder the program
  // runs in holds nothing but the list.
  EXPECT_TRUE(named.out.starts_with("FSX_GENERAL FSX_GEN2 General chat\n")) << named.out;
  // The same named by a relative path with a folder in it.
  const std::filesystem::path board = folder.path();
  // Started from the parent directory, so the settings path has a folder in it and is relative.
  // The list is given by its full path, which leaves the settings as the one thing that has to be
  // resolved. The output must be the same as with the absolute path.
  auto relative = testing::runProgram(
      QUELMARK_IMPORT_BINARY, board.parent_path().string(),
      testing::withArgs({"--settings", (board.filename() / "quelmark.ini").string(),
                         elsewhere.file("FSXNET.NA")}));
  EXPECT_EQ(relative.exitCode, 0) << relative.err;
  EXPECT_EQ(relative.out, named.out);
}

// Whatever bytes a list holds, the importer writes only real areas, and
// nothing that a terminal would take as a control character.
TEST(ImportProgramTest, AnyBytesGiveOnlyRealAreasAndNoControlCharacter) {
  FixtureFolder folder;
  folder.write("NOISE", testing::noiseBytes(200000));
  // An array and not a pointer, so that sizeof counts the bytes behind the NULs; the 1 taken off
  // below is the terminator of the literal. The first tag holds a NUL and is refused, the second
  // line begins with one and is no area, and the third keeps its area.
  const char nul[] = "AREA\0ONE x\r\n\0\0\0\r\nGOOD d\0e\x1b[31m\r\n";
  folder.write("NUL", std::string(nul, sizeof nul - 1));
  // The description is far longer than the 40 characters that are kept. NEXT shows that the reader
  // drops the rest of the line and goes on at the start of the following one.
  folder.write("LONG", "LONG " + std::string(100000, 'x') + "\r\nNEXT next\r\n");
  // Here the escape sequence is in the name of the file. The notes name the list they speak of, so
  // that name has to be cleaned as well.
  folder.write("ESC\x1b[2J", "E e\r\n");
  folder.makeDirectory("DIR");
  ASSERT_EQ(mkfifo(folder.file("FIFO").c_str(), 0600), 0);  // no writer: opening it must not wait
  // A newline is the one control character that is let through; a tab or a carriage return counts
  // as a failure. The cast matters where char is signed, since a byte from 0x80 up would be
  // negative and pass for a control character.
  auto clean = [](const std::string& bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
      unsigned char byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    });
  };
  struct Case {
    std::vector<std::string> args;
    // 0 when the list was read, even if no line of noise was an area worth keeping; 1 when a list
    // could not be used; 64 when the command line was wrong.
    int exitCode;
  } cases[] = {
      {{"--no-board", "NOISE"}, 0},
      {{"--no-board", "NUL"}, 0},
      {{"--no-board", "LONG"}, 0},
      {{"--no-board", "DIR"}, 1},
      {{"--no-board", "FIFO"}, 1},
      {{"--no-board", "MISSING"}, 1},
      {{"--no-board", "ESC\x1b[2J"}, 0},
      {{"--no-board", "\x1b]0;x\x07"}, 1},
      {{"--format", "\x1b[2J", "NOISE"}, 64},
  };
  for (const Case& c : cases) {
    auto result =
        testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(), testing::withArgs(c.args));
    const std::string& what = c.args.back();
    EXPECT_EQ(result.exitCode, c.exitCode) << what << "\n" << result.err;
    EXPECT_TRUE(clean(result.err)) << what;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
      BaseLine base = splitBaseLine(line);
      // The line has to be one that a run would take as a base line, not as a comment or an
      // override line.
      EXPECT_EQ(classifyLine(line), LineKind::base) << what << ": " << line;
      EXPECT_LE(base.tag.size(), 50u) << what;
      // This holds whether char is signed or not: a byte from 0x80 up is either negative and fails
      // the first comparison or too large and fails the second.
      EXPECT_TRUE(std::all_of(base.tag.view().begin(), base.tag.view().end(),
                              [](char ch) { return ch > ' ' && ch < 0x7F; }))
          << what << ": " << line;
      EXPECT_LE(base.description.size(), 40u) << what;
      EXPECT_TRUE(clean(base.description.str())) << what;
    }
  }
  auto nulls = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                   testing::withArgs({"--no-board", "NUL"}));
  // The NUL and the escape byte are dropped and the harmless rest of the sequence stays, so d,
  // NUL, e, ESC and [31m give de[31m.
  EXPECT_EQ(nulls.out, "GOOD GOOD de[31m\n");
  auto longLine = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                      testing::withArgs({"--no-board", "LONG"}));
  EXPECT_EQ(longLine.out, "LONG LONG " + std::string(40, 'x') + "\nNEXT NEXT next\n");
  // Nothing but what the program was given.
  std::filesystem::remove(folder.file("FIFO"));  // reading it would wait
  // The four lists and the directory. A file left behind by any of the runs would raise the count.
  EXPECT_EQ(folder.snapshot().size(), 5u);
}

// A byte beyond ASCII goes to a file as it is, and to a terminal as its
// glyph: 0x9B would be a control sequence introducer there.
// A list piped in (/dev/stdin) or a device is said to be one, never taken
// for a file that cannot be opened.
TEST(ImportProgramTest, APipeOrADeviceIsSaidToBeOne) {
  FixtureFolder folder;
  ASSERT_EQ(mkfifo(folder.file("FIFO").c_str(), 0600), 0);
  struct Case {
    const char* list;
    const char* said;
  } cases[] = {
      {"FIFO", "quelmark-import: FIFO is a FIFO (named pipe), not a list"},
      {"/dev/null", "quelmark-import: /dev/null is a device, not a list"},
  };
  for (const Case& c : cases) {
    // The message has to give the list as it was typed, and the exit code is the one for a list
    // that cannot be used. Standard output stays empty.
    auto result = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                      testing::withArgs({"--no-board", c.list}));
    EXPECT_EQ(result.exitCode, 1) << c.list;
    EXPECT_EQ(result.out, "") << c.list;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
  }
}

TEST(ImportProgramTest, OnATerminalEveryByteShowsAsItsGlyph) {
  const char* const script = "/usr/bin/script";  // util-linux: runs a command on a terminal
  // Without the script program there is no terminal to run on, so the test is skipped and not
  // failed.
  if (access(script, X_OK) != 0) GTEST_SKIP() << "no " << script;
  FixtureFolder folder;
  folder.write("U.NA", "CAFE caf\x82 \x9b[31m x\r\n");
  auto toFile = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                    testing::withArgs({"--no-board", "U.NA"}));
  EXPECT_EQ(toFile.out, "CAFE CAFE caf\x82 \x9b[31m x\n");
  // script runs the command on a terminal of its own and passes on its exit code. The notes are
  // discarded inside the command, because the terminal would mix them with the output that is
  // compared. The quotes keep a path with blanks in one piece.
  auto onTerminal = testing::runProgram(
      script, folder.path(),
      testing::withArgs(
          {"-qec", std::string("'") + QUELMARK_IMPORT_BINARY + "' --no-board U.NA 2>/dev/null",
           "/dev/null"}));
  EXPECT_EQ(onTerminal.exitCode, 0);
  // The bytes 0x82 and 0x9B come out as two UTF-8 characters, so [31m is plain text and sets no
  // colour. The carriage return is added by the terminal, which turns a newline into both.
  EXPECT_EQ(onTerminal.out, "CAFE CAFE caf\xC3\xA9 \xC2\xA2[31m x\r\n");
}

// --areafix makes or replaces a file: a FIFO or a folder in its place (a
// device, as /dev/stdout is, for root) is left where it is.
TEST(ImportProgramTest, TheAreafixFileIsNeverPutInThePlaceOfAnotherKindOfEntry) {
  FixtureFolder folder;
  folder.write("A.NA", "A a\r\n");
  ASSERT_EQ(mkfifo(folder.file("FIFO").c_str(), 0600), 0);
  folder.makeDirectory("DIR");
  struct Case {
    const char* name;
    const char* reason;
    // A plain function pointer is enough, as the lambdas below capture nothing. It gets the state
    // of the entry after the attempt and tells whether its kind is unchanged.
    bool (*stillThere)(const struct stat&);
  } cases[] = {
      {"FIFO", "it is not a regular file",
       [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
      {"DIR", "Is a directory", [](const struct stat& st) { return S_ISDIR(st.st_mode); }},
  };
  for (const Case& c : cases) {
    auto result =
        testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                            testing::withArgs({"--no-board", "--areafix", c.name, "A.NA"}));
    EXPECT_EQ(result.exitCode, 1) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find(std::string("cannot write ") + c.name + ": " + c.reason),
              std::string::npos)
        << result.err;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link put in its place would be noticed and
    // not followed.
    ASSERT_EQ(lstat(folder.file(c.name).c_str(), &st), 0) << c.name;
    EXPECT_TRUE(c.stillThere(st)) << c.name;
    // A file of that name beside the target would be a leftover of the failed attempt.
    EXPECT_FALSE(std::filesystem::exists(folder.file(std::string(c.name) + ".new"))) << c.name;
  }
}

TEST(ImportProgramTest, CommandLine) {
  FixtureFolder folder;
  folder.write("A.NA", "A a\r\n");
  auto help =
      testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(), testing::withArgs({"--help"}));
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: quelmark-import"), std::string::npos);
  // In order: no list at all, an unknown format, an option without its value, an unknown option, a
  // value for an option that takes none, and --settings together with --no-board, which contradict
  // each other.
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"--format", "fido", "A.NA"},
                                        {"--format"},
                                        {"--bogus", "A.NA"},
                                        {"--no-board=1", "A.NA"},
                                        {"--settings", "x.ini", "--no-board", "A.NA"}}) {
    auto result =
        testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(), testing::withArgs(args));
    EXPECT_EQ(result.exitCode, 64) << ::testing::PrintToString(args);
    // Standard output is what a user redirects into base.lst, so a wrong command line must leave
    // it empty and explain itself on standard error.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("quelmark-import: "), std::string::npos);
  }
  auto forced = testing::runProgram(QUELMARK_IMPORT_BINARY, folder.path(),
                                    testing::withArgs({"--no-board", "--format", "na", "A.NA"}));
  EXPECT_EQ(forced.out, "A A a\n");
}

}  // namespace
}  // namespace quelmark
