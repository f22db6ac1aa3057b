/*
 * Tests the way from lines to settings. For the settings file, readFrom writes the bytes to a
 * fixture folder, points fresh settings at it and runs readSettingsFile, so line ends, Ctrl-Z and
 * the line length limit are tested along with the keys. The override tests need no file: they call
 * applyOverrideLine and settingsForNextBase in the order a base list would, and check what reaches
 * the next base, the one after it and the run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "settings/settings.h"
#include "tests/support/fixture.h"
#include "tests/support/settings_text.h"

namespace quelmark {
namespace {

using namespace std::string_literals;
using testing::describe;
using testing::FixtureFolder;
using testing::stopOf;

// Reads `ini` as quelmark.ini from a fresh folder, as a run does at its start.
Settings readFrom(const FixtureFolder& folder, const std::string& ini,
                  const std::string& name = "quelmark.ini") {
  // The name matters only for the file on disk: readSettingsFile below is called with its default
  // name, so writing QUELMARK.INI tests that the lookup ignores case.
  folder.write(name, ini);
  Settings settings;
  settings.paths = folder.paths();
  readSettingsFile(settings);
  return settings;
}

// A line without an equals sign gives the same pair as one that ends in it, and zero bytes are
// ordinary characters on both sides.
TEST(SplitKeyValueTest, SplitsAtTheFirstEqualsAndTrimsNothing) {
  struct {
    std::string line, key, value;
  } cases[] = {
      {"ACS=s10", "ACS", "s10"},
      {"ORIGINLINE=a=b", "ORIGINLINE", "a=b"},
      {"ACS==", "ACS", "="},
      {"ACS=", "ACS", ""},
      {"ACS", "ACS", ""},
      {"=x", "", "x"},
      {" ACS = x ", " ACS ", " x "},
      {"", "", ""},
      {"A\0B=C\0"s, "A\0B"s, "C\0"s},
  };
  for (const auto& c : cases) {
    KeyValue pair = splitKeyValue(c.line);
    EXPECT_EQ(pair.key.str(), c.key) << c.line;
    EXPECT_EQ(pair.value.str(), c.value) << c.line;
  }
}

TEST(ReadSettingsFileTest, AnEmptyFileLeavesEverythingAtItsStart) {
  FixtureFolder folder;
  EXPECT_EQ(describe(readFrom(folder, "")), describe(Settings{}));
}

TEST(ReadSettingsFileTest, AppliesTheLinesInFileOrder) {
  FixtureFolder folder;
  // Repeated keys differ by kind: the second ACS replaces the first, REALNAME=false clears the bit
  // set earlier, and the second CONNECTION is added behind the first.
  Settings settings = readFrom(folder,
                               "BBSSOFTWARE=RENEGADE\r\n"
                               "ACS=first\r\n"
                               "REALNAME=TRUE\r\n"
                               "ACS=second\r\n"
                               "REALNAME=false\r\n"
                               "HIDESB=TRUE\r\n"
                               "CONNECTION=2:250/1\r\n"
                               "CONNECTION=2:250/2\r\n"
                               "INSERTBEFORE=3\r\n"
                               "DRIVEC=dos/c\r\n");
  EXPECT_EQ(settings.defaults.acs, "second");
  EXPECT_EQ(settings.defaults.flags, option::kHideSeenBy);
  EXPECT_EQ(settings.run.bbsKind, BbsKind::renegade);
  ASSERT_EQ(settings.connections.entries.size(), 2u);
  EXPECT_EQ(settings.connections.entries[1], (NodeAddress{2, 250, 2, 0}));
  EXPECT_EQ(settings.run.insertBefore, "3");
  EXPECT_EQ(settings.paths.drives[2], "dos/c");
  EXPECT_FALSE(settings.overrideActive);
  EXPECT_EQ(settings.overrideCopy, BaseSettings{});
}

// The whole value is kept, and each line that gave a wide one with its
// number: the dry run's warnings come from here, not from a second read.
TEST(ReadSettingsFileTest, KeepsInsertBeforeAsWrittenAndNotesEachWideLine) {
  FixtureFolder folder;
  Settings settings = readFrom(folder,
                               ";INSERTBEFORE=65537\r\n"
                               "insertbefore=70000\r\n"
                               "\r\n"
                               "INSERTBEFORE =65538\r\n"
                               "INSERTBEFORE=end\n"
                               "InsertBefore=40000\r\n"
                               "INSERTBEFORE=65535\r\n"
                               "INSERTBEFORE=-1\r\n"
                               "INSERTBEFORE=x70000\r\n"
                               "INSERTBEFORE=3\r\n"
                               "INSERTBEFORE=$1FFFF\x1a\r\nINSERTBEFORE=65536\r\n");
  EXPECT_EQ(settings.run.insertBefore, "$1FFFF");
  // $1FFFF is 131071; its low 16 bits are FFFF, which is -1 when signed.
  EXPECT_EQ(insertPositionOf(settings.run.insertBefore), -1);
  std::string noted;
  for (const InsertBeforeLine& line : settings.wideInsertBefores) {
    noted += line.file + ":" + std::to_string(line.line) + "=" + line.value.str() + "|";
  }
  EXPECT_EQ(
      noted,
      "quelmark.ini:2=70000|quelmark.ini:6=40000|quelmark.ini:7=65535|quelmark.ini:11=$1FFFF|");
}

TEST(ReadSettingsFileTest, CommentsAndLinesThatMatchNothingChangeNothing) {
  FixtureFolder folder;
  Settings plain = readFrom(folder, "ACS=kept\r\n");
  // The noise drops out at different points: a leading semicolon skips the line, while " ;ACS",
  // ":ACS" and "ACS " reach applySetting as keys that match nothing. The last three have known
  // keys but values that are not accepted.
  Settings noisy = readFrom(folder,
                            ";ACS=comment\r\n"
                            "ACS=kept\r\n"
                            ";ACS=comment\r\n"
                            " ;ACS=not a comment, a key that matches nothing\r\n"
                            ":ACS=no override lines here\r\n"
                            "ACS =blank before the equals\r\n"
                            "\r\n"
                            "REALNAME=TRUE \r\n"
                            "ANONYMOUS=Dear Abby\r\n"
                            "BBSSOFTWARE=Wildcat\r\n");
  EXPECT_EQ(describe(noisy), describe(plain));
  EXPECT_EQ(noisy.defaults.acs, "kept");
}

TEST(ReadSettingsFileTest, ALineWithoutEqualsIsAKeyWithAnEmptyValue) {
  FixtureFolder folder;
  // The bare keys are applied with an empty value, not skipped, so they overwrite s10 with an
  // empty text and 5 with 0.
  Settings settings = readFrom(folder, "ACS=s10\r\nACS\r\nMAXMESSAGES=5\r\nMAXMESSAGES\r\n");
  EXPECT_EQ(settings.defaults.acs, "");
  EXPECT_EQ(settings.defaults.maxMessages, 0);
}

TEST(ReadSettingsFileTest, LineEndsOfDosAndOfLinux) {
  FixtureFolder folder;
  // A lone CR, a lone LF and the pair each end a line; the extra ones make empty lines, which are
  // skipped. The last line counts without an end.
  Settings settings = readFrom(folder, "ACS=cr\rPOSTACS=lf\nMCIACS=crlf\r\n\n\rSYSOPACS=no end");
  EXPECT_EQ(settings.defaults.acs, "cr");
  EXPECT_EQ(settings.defaults.postAcs, "lf");
  EXPECT_EQ(settings.defaults.mciAcs, "crlf");
  EXPECT_EQ(settings.defaults.sysopAcs, "no end");
}

TEST(ReadSettingsFileTest, CtrlZEndsTheFile) {
  FixtureFolder folder;
  // What stands before Ctrl-Z on its line is still applied; the later ACS is not reached.
  Settings settings = readFrom(folder, "ACS=before\r\nPOSTACS=cut\x1Ahere\r\nACS=after\r\n");
  EXPECT_EQ(settings.defaults.acs, "before");
  EXPECT_EQ(settings.defaults.postAcs, "cut");
}

TEST(ReadSettingsFileTest, OnlyTheFirst255CharactersOfALineCount) {
  FixtureFolder folder;
  // DRIVEC stores its value uncut, so it shows where the line was cut.
  std::string drive = "/" + std::string(292, 'd');
  // The line has 7 + 293 = 300 characters. The first 255 leave 248 for the value, and the other 45
  // must be dropped, not read as a line of their own, or ACS would not follow properly.
  Settings settings = readFrom(folder, "DRIVEC=" + drive + "\r\nACS=next line\r\n");
  EXPECT_EQ(settings.paths.drives[2], drive.substr(0, 255 - 7));
  EXPECT_EQ(settings.defaults.acs, "next line");
}

TEST(ReadSettingsFileTest, OriginLineKeepsItsEqualsAndMayBeEmpty) {
  FixtureFolder folder;
  EXPECT_EQ(readFrom(folder, "ORIGINLINE=a = b=c \r\n").defaults.originLine, "a = b=c ");
  EXPECT_EQ(readFrom(folder, "ORIGINLINE=x\r\nORIGINLINE=\r\n").defaults.originLine, "");
}

TEST(ReadSettingsFileTest, FindsTheFileWhateverItsCase) {
  FixtureFolder folder;
  Settings settings = readFrom(folder, "ACS=upper\r\n", "QUELMARK.INI");
  EXPECT_EQ(settings.defaults.acs, "upper");
}

TEST(ReadSettingsFileTest, EmptiesTheConnectionsAndResetsTheKindsFirst) {
  FixtureFolder folder;
  folder.write("quelmark.ini", "CONNECTION=1:1/1\r\n");
  Settings settings;
  settings.paths = folder.paths();
  // These values from before the read must not survive it: the old connection would otherwise
  // stand at index 0, and the file itself names no BBS or tosser.
  addConnection(settings.connections, "9:9/9");
  settings.run.bbsKind = BbsKind::iniquity;
  settings.run.tosserKind = TosserKind::gecho;
  readSettingsFile(settings);
  ASSERT_EQ(settings.connections.entries.size(), 1u);
  EXPECT_EQ(settings.connections.entries[0], (NodeAddress{1, 1, 1, 0}));
  EXPECT_EQ(settings.run.bbsKind, BbsKind::none);
  EXPECT_EQ(settings.run.tosserKind, TosserKind::none);
}

TEST(ReadSettingsFileTest, AFileThatCannotBeOpenedStopsTheRun) {
  // A missing file and a directory of that name must fail alike. The checks below also fix the
  // order inside readSettingsFile: connections are emptied before the open, and the kinds are
  // reset only after it succeeds.
  for (bool asDirectory : {false, true}) {
    FixtureFolder folder;
    if (asDirectory) folder.makeDirectory("quelmark.ini");
    Settings settings;
    settings.paths = folder.paths();
    addConnection(settings.connections, "9:9/9");
    settings.run.bbsKind = BbsKind::renegade;
    Stop stop = stopOf([&] { readSettingsFile(settings); });
    EXPECT_EQ(stop.code, 7) << asDirectory;
    EXPECT_EQ(stop.message, "Error reading QUELMARK.INI") << asDirectory;
    EXPECT_TRUE(settings.connections.entries.empty()) << asDirectory;
    EXPECT_EQ(settings.run.bbsKind, BbsKind::renegade) << asDirectory;
  }
}

TEST(ReadSettingsFileTest, ArbitraryBytesAreReadInSilence) {
  FixtureFolder folder;
  std::string ini;
  for (int i = 0; i < 5000; ++i) ini += "CONNECTION=" + std::to_string(i) + ":1/1\r\n";
  // The key alone fills the 255 characters that count, so its equals sign is cut off and the whole
  // line is a key that matches nothing.
  ini += std::string(255, 'K') + "=" + std::string(300, 'v') + "\r\n";
  // The s suffix keeps the zero bytes; a plain literal would end at the first one.
  ini += "=\r\n==\r\n=ACS\r\nGROUP=\0\r\nDRIVEC=\0/x\r\nACS=\0\xFF\r\n"s;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (int i = 0; i < 20000; ++i) {
    auto byte = static_cast<char>(random() & 0xFF);
    ini += byte == '\x1A' ? '=' : byte;  // Ctrl-Z would end the file here
  }
  // The leading line end closes whatever the random bytes left open, so SPONSOR starts its own
  // line and shows that reading got to the end.
  ini += "\r\nSPONSOR=last line\r\n";
  Settings settings;
  EXPECT_NO_THROW(settings = readFrom(folder, ini));
  EXPECT_EQ(settings.connections.entries.size(), 5000u);
  EXPECT_EQ(settings.connections.entries[4999], (NodeAddress{4999, 1, 1, 0}));
  EXPECT_EQ(settings.run.groupLetter, 0);
  EXPECT_EQ(settings.paths.drives[2], "\0/x"s);
  EXPECT_EQ(settings.defaults.acs.str(), "\0\xFF"s);
  EXPECT_EQ(settings.defaults.sponsor, "last line");
}

TEST(OverrideLineTest, ChangesTheNextBaseOnly) {
  Settings settings;
  applySetting(settings, settings.defaults, "ACS", "s10");
  applySetting(settings, settings.defaults, "MAXMESSAGES", "100");
  // The first override line copies the defaults and the second changes the same copy, so a has
  // both s50 and the REALNAME bit. Taking a ends the copy; POSTACS starts a new one, and c, with
  // no line before it, is the defaults.
  applyOverrideLine(settings, ":ACS=s50");
  applyOverrideLine(settings, ":realname=TRUE");
  EXPECT_TRUE(settings.overrideActive);
  BaseSettings a = settingsForNextBase(settings);
  EXPECT_FALSE(settings.overrideActive);
  applyOverrideLine(settings, ":POSTACS=p");
  BaseSettings b = settingsForNextBase(settings);
  BaseSettings c = settingsForNextBase(settings);

  EXPECT_EQ(a.acs, "s50");
  EXPECT_EQ(a.flags, option::kRealName);
  EXPECT_EQ(a.maxMessages, 100);
  // B starts again from the defaults, not from A.
  EXPECT_EQ(b.acs, "s10");
  EXPECT_EQ(b.flags, 0);
  EXPECT_EQ(b.postAcs, "p");
  EXPECT_EQ(c, settings.defaults);
  EXPECT_EQ(settings.defaults.acs, "s10");
  EXPECT_EQ(settings.defaults.postAcs, "");
}

// Some values mean something else than zero when no line gave the key: a
// key from quelmark.ini is given for every base, one from an override line
// for the next base only, and a run-wide key for none.
TEST(OverrideLineTest, AKeyIsGivenWhereItsLineReaches) {
  Settings settings;
  applySetting(settings, settings.defaults, "sysopacs", "");
  // A key counts as given even when its value is unreadable, as here, or empty, as for sysopacs
  // above.
  applyOverrideLine(settings, ":OriginLineNum=abc");
  applyOverrideLine(settings, ":GROUP=A");
  BaseSettings a = settingsForNextBase(settings);
  BaseSettings b = settingsForNextBase(settings);
  EXPECT_TRUE(wasGiven(a, "SYSOPACS"));
  EXPECT_TRUE(wasGiven(b, "SYSOPACS"));
  EXPECT_TRUE(wasGiven(a, "ORIGINLINENUM"));
  EXPECT_FALSE(wasGiven(b, "ORIGINLINENUM"));
  EXPECT_FALSE(wasGiven(a, "GROUP"));
  EXPECT_FALSE(wasGiven(a, "ACS"));
  EXPECT_FALSE(wasGiven(settings.defaults, "ORIGINLINENUM"));
}

TEST(OverrideLineTest, DriveKeysChangeNothing) {
  Settings settings;
  applySetting(settings, settings.defaults, "DRIVEC", "/c");
  // A drive line still starts an override copy, but the copy stays equal to the defaults and the
  // run's drive table is untouched, even by the empty value that would take drive C away in the
  // settings file.
  for (const char* line : {":DRIVEC=/elsewhere", ":drived=/d", ":DRIVEC="}) {
    applyOverrideLine(settings, line);
    EXPECT_EQ(settings.paths.drives[2], "/c") << line;
    EXPECT_FALSE(settings.paths.drives[3].has_value()) << line;
    EXPECT_EQ(settingsForNextBase(settings), settings.defaults) << line;
  }
}

TEST(OverrideLineTest, RunWideKeysCarryForward) {
  Settings settings;
  settings.run.insertBefore = "2";
  addConnection(settings.connections, "1:1/1");
  applyOverrideLine(settings, ":GROUP=Xyz");
  applyOverrideLine(settings, ":INSERTBEFORE=7");
  applyOverrideLine(settings, ":CONNECTION=2:250/1");
  applyOverrideLine(settings, ":ECHOMAILPATH=d:\\msgs\\");
  BaseSettings a = settingsForNextBase(settings);
  BaseSettings b = settingsForNextBase(settings);
  // a comes from the override copy and b from the defaults; they are equal because run-wide keys
  // leave no mark in a base, not even in givenKeys.
  EXPECT_EQ(a, b);
  EXPECT_EQ(settings.run.groupLetter, 'X');
  EXPECT_EQ(settings.run.insertBefore, "7");
  EXPECT_EQ(settings.run.echomailPath, "D:\\MSGS\\");
  ASSERT_EQ(settings.connections.entries.size(), 2u);
  EXPECT_EQ(settings.connections.entries[1], (NodeAddress{2, 250, 1, 0}));
}

TEST(OverrideLineTest, TheColonAloneOrAnUnknownKeyStillTakesACopy) {
  Settings settings;
  applySetting(settings, settings.defaults, "ACS", "s10");
  applyOverrideLine(settings, ":");
  EXPECT_TRUE(settings.overrideActive);
  EXPECT_EQ(settings.overrideCopy, settings.defaults);
  // Only the first colon is removed, so the key is ":ACS" and matches nothing. The copy begun by
  // the line above is still in use here.
  applyOverrideLine(settings, "::ACS=x");
  EXPECT_EQ(settingsForNextBase(settings), settings.defaults);
}

}  // namespace
}  // namespace quelmark
