// Whole runs on Renegade boards of each layout for what the board gives a
// new base where no key says: the default origin line of RENEGADE.DAT, the
// later builds' MBASES.DEF, and each base's empty message files. Every
// RENEGADE.DAT and every expected record is written out here by offset.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::ProcessResult;
using testing::runQuelmark;
using testing::withArgs;

// Works on its own copy, so the caller's string is untouched. While `what` ends inside `bytes` the
// length stays the same; a text running past the end would lengthen the string and so break the
// exact sizes these tests rely on. An offset beyond the end throws std::out_of_range.
std::string place(std::string bytes, std::size_t at, std::string_view what) {
  bytes.replace(at, what.size(), what);
  return bytes;
}

// A text of N as stored: its length byte, then its characters.
std::string text(std::string_view characters) {
  // The length has to fit in one byte, so `characters` may hold at most 255. The stored text takes
  // one byte more than its characters: "GENERAL" takes 8.
  return static_cast<char>(characters.size()) + std::string(characters);
}

// Low byte first: 250 becomes FA 00 and 0x0FFF becomes FF 0F. The braces build a string of exactly
// two characters, so zero bytes are kept.
std::string word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Byte offsets into RENEGADE.DAT, apart from `configSize`, its whole length, and `recordSize`, the
// length of one record in MBASES.DAT. The constants below fill the members by position, so
// reordering them here would silently shift the offsets.
struct Layout {
  const char* name;
  std::size_t configSize;
  std::size_t dataDirectory, addressTable, messageRoot, messageDirectory, origin;
  std::size_t recordSize;
};
constexpr Layout kOlder{"older", 9471, 0, 6448, 6616, 164, 6387, 272};
// Compared with the older layout the file is two bytes longer, and the address table, message root
// and origin each lie two bytes further on; the data and message directories and the record size
// are unchanged.
constexpr Layout kY2k{"Y2K", 9473, 0, 6450, 6618, 164, 6389, 272};
constexpr Layout kLater{"later", 11392, 275, 3024, 726, 398, 224, 413};

// RENEGADE.DAT of `layout`, its default origin `origin`; at the other
// layouts' origin places that do not overlap its own, other texts.
std::string renegadeConfig(const Layout& layout, std::string_view origin) {
  std::string config(layout.configSize, '\0');
  // A reader that took the later layout's offset for an older or Y2K file would pick up this text,
  // and the origin checks would fail.
  if (layout.origin != 224) config = place(config, 224, text("Not the origin"));
  // The older origin place, 6387, lies just two bytes before the Y2K one, 6389. "W" with its
  // length byte fills exactly those two bytes, so the decoy stops short of the real origin. The
  // reverse decoy is impossible: 6389 lies inside the older layout's own origin text.
  if (layout.origin == kY2k.origin) config = place(config, kOlder.origin, text("W"));
  config = place(config, layout.dataDirectory, text("RG\\DATA"));
  config = place(config, layout.addressTable, word(2) + word(250) + word(1) + word(0));
  config = place(config, layout.messageRoot, text("MSGS"));
  config = place(config, layout.messageDirectory, text("RG\\MSGBASES"));
  return place(config, layout.origin, text(origin));
}

// MBASES.DAT starts empty, so the first base of `list` becomes record 0. `settings` is appended to
// the two fixed ini lines, so each of its lines needs its own line end.
void writeBoard(const FixtureFolder& folder, const Layout& layout, const std::string& settings,
                const std::string& list) {
  folder.write("quelmark.ini", "BBSSOFTWARE=RENEGADE\r\nBBSPATH=RG\r\n" + settings);
  folder.write("RG/RENEGADE.DAT", renegadeConfig(layout, "The Board's Own Origin"));
  folder.write("RG/DATA/MBASES.DAT", std::string());
  folder.makeDirectory("RG/MSGBASES");
  folder.makeDirectory("MSGS");
  folder.write("base.lst", list);
}

// `k` counts from 0, while the program's output counts bases from 1: "base 3" is record 2, which
// starts at byte 544 when records are 272 long. A file ending before that start makes substr
// throw, so callers first assert that the run succeeded.
std::string recordOf(const FixtureFolder& folder, const Layout& layout, std::size_t k) {
  return folder.read("RG/DATA/MBASES.DAT").substr(k * layout.recordSize, layout.recordSize);
}

TEST(BoardDefaultsRunTest, WithoutOriginLineTheOriginIsTheBoards) {
  for (const Layout& layout : {kOlder, kY2k, kLater}) {
    SCOPED_TRACE(layout.name);
    FixtureFolder folder;
    // The order of the list matters: NONE comes before the first ORIGINLINE and so falls back to
    // the board's origin, while the other two each follow a line of their own. EMPTY must come
    // after GIVEN for the leftover bytes checked below.
    writeBoard(folder, layout, "",
               "NONE NONE No origin given\r\n"
               ":ORIGINLINE=Given here\r\nGIVEN GIVEN Given\r\n"
               ":ORIGINLINE=\r\nEMPTY EMPTY Given empty\r\n");
    ProcessResult dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
    EXPECT_NE(dry.out.find("base 3 (EMPTY): the origin line is empty (ORIGINLINE is given "
                           "empty): the board's later editor refuses to leave an echomail base "
                           "without one"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(dry.out.find("base 1 (NONE): the origin line"), std::string::npos) << dry.out;
    ProcessResult run = runQuelmark(folder.path(), withArgs({"--no-pause"}));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(recordOf(folder, layout, 0).substr(203, 23), text("The Board's Own Origin"));
    EXPECT_EQ(recordOf(folder, layout, 1).substr(203, 11), text("Given here"));
    // The bytes behind the length keep what the earlier origin left.
    EXPECT_EQ(recordOf(folder, layout, 2).substr(203, 11), std::string(1, '\0') + "Given here");
  }
}

// The later builds' template with a value in every field that differs from
// what the keys and zeros give.
std::string editorsTemplate() {
  std::string def(413, '\0');
  def = place(def, 0, text("Template name"));
  def = place(def, 41, text("TEMPLATE"));
  def = place(def, 50, text("D:\\TEMPLATE\\"));
  def = place(def, 91, text("s50"));
  def = place(def, 112, text("s60"));
  def = place(def, 133, text("s70"));
  def = place(def, 154, text("s99"));
  def = place(def, 175, word(1234) + "\x04");  // most messages, anonymous: any name
  def = place(def, 178, text("secret"));       // the password
  def = place(def, 199, word(0x0FFF) + word(3));
  def = place(def, 203, text("Template origin"));
  def = place(def, 254, "\x01\x02\x03\x04\x05");  // colours, read menu
  def = place(def, 259, text("Template quote start"));
  def = place(def, 330, text("Template quote end"));
  def = place(def, 401, text("PREPOST"));
  return place(def, 410, "\x06" + word(0x7777));
}

const char* const kTemplateSettings =
    "ACS=s10\r\nREALNAME=FALSE\r\nADDORIGIN=TRUE\r\nTEXTCOLOR=9\r\nAKA=1\r\n";

TEST(BoardDefaultsRunTest, MbasesDefStartsEveryNewRecordWhereNoKeyIsGiven) {
  // What the keys and zeros give, with the editor's own quote texts.
  std::string fromKeys(413, '\0');
  // Fields not placed here are expected to be zero, among them the texts at 112, 133 and 401 that
  // the template fills.
  fromKeys = place(fromKeys, 0, text("General chat"));
  fromKeys = place(fromKeys, 41, text("GENERAL"));
  fromKeys = place(fromKeys, 50, text("MSGS\\GENERAL\\"));
  fromKeys = place(fromKeys, 91, text("s10"));
  fromKeys = place(fromKeys, 154, text("s255"));
  fromKeys = place(fromKeys, 199, word(0x0200) + word(1));
  fromKeys = place(fromKeys, 203, text("The Board's Own Origin"));
  fromKeys = place(fromKeys, 254, "\x09");
  fromKeys = place(fromKeys, 259, text("|03Quoting message from |11@F |03to |11@T"));
  fromKeys = place(fromKeys, 330, text("|03on |11@D|03."));
  fromKeys = place(fromKeys, 411, word(1));
  // The template's bytes where no key is given; the run's own fields.
  std::string fromTemplate = editorsTemplate();
  // "General chat" with its length byte covers bytes 0 to 12, while "Template name" reaches byte
  // 13, so its last "e" survives behind the shorter text.
  fromTemplate = place(fromTemplate, 0, text("General chat") + "e");  // so is "name"'s
  fromTemplate = place(fromTemplate, 41, text("GENERAL") + "E");      // TEMPLATE's tail stays
  fromTemplate = place(fromTemplate, 50, text("MSGS\\GENERAL\\"));
  fromTemplate = place(fromTemplate, 91, text("s10"));
  // Only the lowest bit of the template's 0x0FFF is cleared; the bits no key speaks for stay set.
  // The word after it changes from 3 to 1. The origin at 203 is not replaced: the template's wins
  // over the one in RENEGADE.DAT.
  fromTemplate = place(fromTemplate, 199, word(0x0FFE) + word(1));
  // One byte only: the template's 02 to 05 at 255 to 258 remain.
  fromTemplate = place(fromTemplate, 254, "\x09");
  fromTemplate = place(fromTemplate, 410, std::string(1, '\0') + word(1));

  // An empty `def` means that no MBASES.DEF is written at all, which differs from a file of the
  // wrong size.
  struct Case {
    const char* label;
    std::optional<std::string> def;
    std::string record;
    std::string dryRunSays;
  } cases[] = {
      {"no MBASES.DEF", std::nullopt, fromKeys, "Base 1: GENERAL"},
      {"MBASES.DEF of one record", editorsTemplate(), fromTemplate,
       "MBASES.DEF: the board's template, which every new base starts from where no key is "
       "given ("},
      {"MBASES.DEF of 412 bytes", editorsTemplate().substr(0, 412), fromKeys,
       "MBASES.DEF) is 412 bytes, not one record of 413"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder folder;
    writeBoard(folder, kLater, kTemplateSettings, "GENERAL GENERAL General chat\r\n");
    if (c.def) folder.write("RG/DATA/MBASES.DEF", *c.def);
    ProcessResult dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
    EXPECT_NE(dry.out.find(c.dryRunSays), std::string::npos) << dry.out;
    if (!c.def) {
      EXPECT_EQ(dry.out.find("MBASES.DEF:"), std::string::npos) << dry.out;
    }
    ProcessResult run = runQuelmark(folder.path(), withArgs({"--no-pause"}));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(recordOf(folder, kLater, 0), c.record);
    // The template is only read; the run must leave it byte for byte as it was.
    if (c.def) {
      EXPECT_EQ(folder.read("RG/DATA/MBASES.DEF"), *c.def);
    }
  }
}

TEST(BoardDefaultsRunTest, AMbasesDefOfAnotherSizeIsToldOfAndIgnored) {
  FixtureFolder folder;
  writeBoard(folder, kLater, kTemplateSettings, "GENERAL GENERAL General chat\r\n");
  // Two whole records, 826 bytes, are refused as well: the size must be exactly 413, not a
  // multiple of it.
  folder.write("RG/DATA/MBASES.DEF", editorsTemplate() + editorsTemplate());
  ProcessResult dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  EXPECT_NE(dry.out.find("/RG/DATA/MBASES.DEF) is 826 bytes, not one record of 413: the run "
                         "ignores it and starts the new bases from the keys"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(dry.exitCode, 0);
}

TEST(BoardDefaultsRunTest, EveryNewBaseGetsItsEmptyMessageFiles) {
  for (const Layout& layout : {kOlder, kY2k, kLater}) {
    SCOPED_TRACE(layout.name);
    FixtureFolder folder;
    writeBoard(folder, layout, "", "GENERAL GENERAL General chat\r\nNEW newbase New base\r\n");
    // The lower-case name has to count as GENERAL's DAT file. That is why the dry run lists only
    // HDR and SCN for this base, but all three files for NEWBASE.
    folder.write("RG/MSGBASES/general.dat", std::string("the old messages"));
    ProcessResult dry = runQuelmark(folder.path(), withArgs({"--dry-run"}));
    EXPECT_NE(dry.out.find("  message files RG\\MSGBASES\\GENERAL.HDR, RG\\MSGBASES\\GENERAL.SCN"
                           "  (created)\n"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("  message files RG\\MSGBASES\\NEWBASE.HDR, RG\\MSGBASES\\NEWBASE.DAT, "
                           "RG\\MSGBASES\\NEWBASE.SCN  (created)\n"),
              std::string::npos)
        << dry.out;
    // The dry run announces "(created)" yet must not create anything.
    EXPECT_FALSE(folder.exists("RG/MSGBASES/GENERAL.HDR"));

    // Taken before the real run, as the state that the restore has to bring back.
    const auto before = folder.snapshot();
    ProcessResult run = runQuelmark(folder.path(), withArgs({"--no-pause"}));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::map<std::string, std::string> files;
    for (const auto& [name, content] : folder.snapshot("backups")) {
      if (name.starts_with("RG/MSGBASES/")) files[name] = content;
    }
    EXPECT_EQ(files, (std::map<std::string, std::string>{
                         {"RG/MSGBASES/GENERAL.HDR", ""},
                         {"RG/MSGBASES/GENERAL.SCN", ""},
                         {"RG/MSGBASES/NEWBASE.DAT", ""},
                         {"RG/MSGBASES/NEWBASE.HDR", ""},
                         {"RG/MSGBASES/NEWBASE.SCN", ""},
                         {"RG/MSGBASES/general.dat", "the old messages"},
                     }));

    // The board's own files are kept where the board wrote to them since.
    folder.write("RG/MSGBASES/NEWBASE.HDR", std::string("a first message"));
    ProcessResult restore = runQuelmark(folder.path(), withArgs({"--restore"}));
    ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
    auto after = folder.snapshot("backups");
    EXPECT_EQ(after["RG/MSGBASES/NEWBASE.HDR"], "a first message");
    // This file did not exist in `before`, so it is taken out after its content is checked;
    // everything else must match, including the removal of the other files the run made.
    after.erase("RG/MSGBASES/NEWBASE.HDR");
    auto expected = before;
    expected.erase("backups");
    EXPECT_EQ(after, expected);
  }
}

TEST(BoardDefaultsRunTest, AMessageFileThatCannotBeMadeStopsAfterTheRecord) {
  FixtureFolder folder;
  writeBoard(folder, kOlder, "", "GENERAL GENERAL General chat\r\nSECOND SECOND Second\r\n");
  // std::filesystem::remove deletes a directory only when it is empty, which holds here because
  // writeBoard puts nothing into it.
  std::filesystem::remove(folder.file("RG/MSGBASES"));
  ProcessResult run = runQuelmark(folder.path(), withArgs({"--no-pause"}));
  EXPECT_EQ(run.exitCode, 3) << run.out;
  // One record of 272 bytes rather than two: GENERAL's record and its directory are already in
  // place when the message files fail, and SECOND is never added.
  EXPECT_EQ(folder.read("RG/DATA/MBASES.DAT").size(), 272u);  // the first base's record
  EXPECT_TRUE(folder.isDirectory("MSGS/GENERAL"));
}

}  // namespace
}  // namespace quelmark
