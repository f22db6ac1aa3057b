// Whole runs of the real program with CrashMail II: the stanzas byte for
// byte, crashmail's own parser accepting the result, mail from the uplink
// tossed into the directories the BBS records name, the refusals, the
// .busy flag, an UNCONFIRMED stanza, and --restore.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bbs/bbs.h"
#include "bbs/listing.h"
#include "platform/config_file.h"
#include "platform/paths.h"
#include "tests/support/boards.h"
#include "tests/support/fixture.h"
#include "text/helpers.h"

namespace quelmark {
namespace {

using testing::bytesOf;
using testing::FixtureFolder;
using testing::runProgram;
using testing::runQuelmark;
using testing::withArgs;

// CrashMail's own settings, every folder of it under the run folder.
std::string crashmailConfig(const std::string& root) {
  return "SYSOP \"Sysop\"\n"
         "LOGFILE \"" +
         root +
         "/cm.log\"\n"
         "STATSFILE \"" +
         root +
         "/cm.stats\"\n"
         "DUPEFILE \"" +
         root +
         "/cm.dupes\" 200\n"
         "INBOUND \"" +
         root +
         "/inb\"\n"
         "OUTBOUND \"" +
         root +
         "/outb\"\n"
         "TEMPDIR \"" +
         root +
         "/tmp\"\n"
         "CREATEPKTDIR \"" +
         root +
         "/tmp\"\n"
         "PACKETDIR \"" +
         root +
         "/outb\"\n"
         "AKA 21:1/999\n"
         "NODE 21:1/100 \"\" \"\" AUTOADD\n"
         "NODE 21:1/101 \"\" \"\"\n"
         "NETMAIL \"NETMAIL\" 21:1/999 MSG \"" +
         root +
         "/mail/netmail\"\n"
         "AREA \"BAD\" 21:1/999 MSG \"" +
         root +
         "/mail/bad\"\n"
         "AREA \"FSX_GEN\" 21:1/999 MSG \"" +
         root +
         "/mail/gen\"\n"
         "EXPORT %21:1/100\n"
         "DESCRIPTION \"General chat\"\n";
}

// A Renegade board whose first address is 21:1/999, with CrashMail.
void writeBoard(const FixtureFolder& folder, const std::string& list) {
  // The group is given in lower case and comes out as GROUP C in the stanza. Both connections are
  // NODEs of crashmailConfig, and the last line is ended, so a test can append more settings.
  folder.write("quelmark.ini",
               "BBSSOFTWARE=RENEGADE\r\nBBSPATH=bbs\r\nTOSSER=CRASHMAIL\r\n"
               "TOSSERCONFIG=crashmail.prefs\r\nCONNECTION=21:1/100\r\nCONNECTION=21:1/101\r\n"
               "GROUP=c\r\n");
  folder.write("base.lst", list);
  RenegadeConfig config;
  config.setDataDirectory("BBS\\DATA");
  config.setMessageRoot("MSGS\\FSX");
  // This must equal the AKA in crashmailConfig, since the stanzas carry it. No other address is
  // set, which is what lets the AKA=2 case be refused.
  config.setAddress(0, {21, 1, 999, 0});
  folder.write("BBS/RENEGADE.DAT", bytesOf(config.bytes));
  // An empty base file means that each record read later came from the run, and gives --restore a
  // known state to return to.
  folder.write("BBS/DATA/MBASES.DAT", "");
  folder.makeDirectory("MSGS");
  for (const char* dir : {"inb", "outb", "tmp", "mail"}) folder.makeDirectory(dir);
  folder.write("crashmail.prefs", crashmailConfig(folder.path()));
}

// The first base has colour codes, quotes and a backslash in its description, to test how they are
// cleaned and escaped. The second has a lower-case tag, and the empty :GROUP= before it clears the
// group from the settings, so its stanza has no GROUP line.
const std::string kList =
    "FSX_NEW FSXNEW |14New |07things \"quoted\" C:\\DOS\r\n"
    ": a second uplink's echo, with no group\r\n"
    ":GROUP=\r\n"
    "fsx_bot FSXBOT Bots\r\n";

std::string stanzas(const std::string& root) {
  // The expected text for kList: tags and group in upper case, |14 and |07 gone from the
  // description, and a backslash before each quote and backslash. The first connection of the
  // settings alone gets the % mark.
  return "AREA \"FSX_NEW\" 21:1/999 MSG \"" + root +
         "/MSGS/FSX/FSXNEW\"\n"
         "EXPORT %21:1/100 21:1/101\n"
         "DESCRIPTION \"New things \\\"quoted\\\" C:\\\\DOS\"\n"
         "GROUP C\n"
         "AREA \"FSX_BOT\" 21:1/999 MSG \"" +
         root +
         "/MSGS/FSX/FSXBOT\"\n"
         "EXPORT %21:1/100 21:1/101\n"
         "DESCRIPTION \"Bots\"\n";
}

// The host directories the records of MBASES.DAT name.
std::vector<std::string> recordDirectories(const FixtureFolder& folder) {
  DataFile file;
  EXPECT_EQ(file.openReadOnly(folder.file("BBS/DATA/MBASES.DAT")), 0);
  PathMap paths = folder.paths();
  std::vector<std::string> directories;
  forEachRenegadeRecord(file, [&](std::uint64_t, const RenegadeAreaRecord& record) {
    // The record holds a DOS path ending in a backslash, while the caller appends a host file
    // name, so the path is stripped and then resolved to its host spelling.
    directories.push_back(resolvePath(paths, stripTrailingBackslash(record.messagePath())).path);
  });
  return directories;
}

// Googletest builds a new fixture object for each test, so each has its own folder_. The tests
// start with writeBoard, and crashmail() then runs the real tosser on that folder's
// crashmail.prefs.
class CrashmailRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can use both program
    // paths unchecked.
    if (findProgram("crashmail").empty() || findProgram("crashwrite").empty()) {
      GTEST_SKIP() << "crashmail is not installed (tools/install-deps)";
    }
  }
  std::string crashmail(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"SETTINGS", folder_.file("crashmail.prefs")};
    all.insert(all.end(), args.begin(), args.end());
    auto result = runProgram(findProgram("crashmail"), folder_.path(), withArgs(all));
    // The exit code and a space come first, so comparing two characters with "0 " accepts code 0
    // alone: a code of 10 would give "10".
    return std::to_string(result.exitCode) + " " + result.out + result.err;
  }
  FixtureFolder folder_;
};

TEST_F(CrashmailRunTest, AddsAreasThatCrashmailTossesTo) {
  writeBoard(folder_, kList);
  const std::string before = folder_.read("crashmail.prefs");
  auto run = runQuelmark(folder_.path(), withArgs({"--no-pause"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(folder_.read("crashmail.prefs"), before + stanzas(folder_.path()));
  // A .busy flag left behind would hold up the next run, which waits for it to go.
  EXPECT_FALSE(folder_.exists("crashmail.prefs.busy"));
  EXPECT_FALSE(folder_.exists("crashmail.prefs.quelmark-new"));
  EXPECT_EQ(folder_.read("areafix.txt"), "+FSX_NEW\n+FSX_BOT\n");
  // The area does not exist, so there is nothing to rescan; code 0 shows that crashmail read the
  // extended settings.
  EXPECT_EQ(crashmail({"RESCAN", "NO_SUCH_AREA"}).substr(0, 2), "0 ");

  // A packet from the uplink for each new tag lands in the directory that
  // the tag's BBS record names.
  folder_.write("body.txt", "Hello from the hub\n");
  for (const char* tag : {"FSX_NEW", "FSX_BOT"}) {
    auto written = runProgram(findProgram("crashwrite"), folder_.path(),
                              withArgs({"DIR",         folder_.file("inb"),
                                        "FROMNAME",    "Hub",
                                        "FROMADDR",    "21:1/100",
                                        "TONAME",      "All",
                                        "SUBJECT",     "Hello",
                                        "AREA",        tag,
                                        "TEXT",        folder_.file("body.txt"),
                                        "PKTFROMADDR", "21:1/100",
                                        "PKTTOADDR",   "21:1/999",
                                        "PASSWORD",    ""}));
    ASSERT_EQ(written.exitCode, 0) << written.out;
    // Each packet its own second: crashwrite names them by the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  EXPECT_EQ(crashmail({"TOSS"}).substr(0, 2), "0 ");
  std::vector<std::string> directories = recordDirectories(folder_);
  // One record per base of kList, as MBASES.DAT began empty.
  ASSERT_EQ(directories.size(), 2u);
  for (const std::string& directory : directories) {
    // The first message is number 2, since in *.MSG echo areas 1.msg is by custom kept for the
    // high-water mark.
    EXPECT_TRUE(std::filesystem::exists(directory + "/2.msg")) << directory;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.file("mail/bad/2.msg")));

  // A second run with a tag now there is refused and changes nothing.
  const std::string after = folder_.read("crashmail.prefs");
  // OTHER is new and comes first, so the unchanged snapshot also shows that a later refusal keeps
  // an earlier good base from being written. FSX_new matches FSX_NEW whatever its case.
  folder_.write("base.lst", std::string("OTHER OTHER Other\r\nFSX_new FSXNEW2 Again\r\n"));
  auto snapshot = folder_.snapshot("backups");
  auto again = runQuelmark(folder_.path(), withArgs({"--no-pause", "--no-backup"}));
  EXPECT_EQ(again.exitCode, 19) << again.out;
  EXPECT_NE(again.out.find("FSX_NEW is already an area: "), std::string::npos) << again.out;
  EXPECT_EQ(folder_.snapshot("backups"), snapshot);
}

TEST_F(CrashmailRunTest, RefusesBeforeTheFirstWrite) {
  struct {
    const char* name;
    std::string settings;  // added to quelmark.ini
    std::string config;    // added to crashmail.prefs
    std::string message;
  } cases[] = {
      {"an unknown link", "CONNECTION=21:1/555\r\n", "",
       "FSX_NEW: the link 21:1/555 is no NODE of"},
      {"an unknown address", "AKA=2\r\n", "", "FSX_NEW: its AKA 2 has no address in RENEGADE.DAT"},
      {"a tag there in another case", "", "AREA \"Fsx_Bot\" 21:1/999 MSG \"/elsewhere\"\n",
       "FSX_BOT is already an area: "},
      {"a directory another area's", "",
       "AREA \"OLD\" 21:1/999 MSG \"" + folder_.path() + "/msgs/fsx/fsxnew\"\n",
       "is the area OLD's"},
      {"a line it cannot read", "", "AKA 21:1\n", "crashmail.prefs line 18: AKA 21:1 is not"},
  };
  // The cases share one folder, so writeBoard resets the settings each time before the case's own
  // lines are appended.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBoard(folder_, kList);
    folder_.write("quelmark.ini", folder_.read("quelmark.ini") + c.settings);
    folder_.write("crashmail.prefs", folder_.read("crashmail.prefs") + c.config);
    // Taken after the case's edits and with no folder named, so any file the refused run made or
    // changed shows as a difference.
    auto before = folder_.snapshot();
    auto run = runQuelmark(folder_.path(), withArgs({"--no-pause"}));
    EXPECT_EQ(run.exitCode, 19) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(folder_.snapshot(), before);
  }
}

TEST_F(CrashmailRunTest, ReplacesAnUnconfirmedStanza) {
  writeBoard(folder_, kList);
  const std::string before = folder_.read("crashmail.prefs");
  // The stanza sits between others and differs from the new one in path, links and the .0 points,
  // so a partial edit would show.
  folder_.write("crashmail.prefs", before + "AREA \"FSX_BOT\" 21:1/999.0 MSG \"" + folder_.path() +
                                       "/mail/bot\"\nEXPORT %21:1/100.0\nUNCONFIRMED\n"
                                       "AREA \"LAST\" 21:1/999 MSG \"" +
                                       folder_.path() + "/mail/last\"\n");
  auto run = runQuelmark(folder_.path(), withArgs({"--no-pause"}));
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::string expected = stanzas(folder_.path());
  std::size_t bot = expected.find("AREA \"FSX_BOT\"");
  // The new FSX_BOT stanza takes the old one's place, ahead of LAST, while FSX_NEW goes to the end
  // although it is first in the list. Splitting the expected text at bot gives the two pieces in
  // that swapped order.
  EXPECT_EQ(folder_.read("crashmail.prefs"), before + expected.substr(bot) +
                                                 "AREA \"LAST\" 21:1/999 MSG \"" + folder_.path() +
                                                 "/mail/last\"\n" + expected.substr(0, bot));
  EXPECT_EQ(crashmail({"RESCAN", "NO_SUCH_AREA"}).substr(0, 2), "0 ");
}

TEST_F(CrashmailRunTest, WaitsWhileCrashmailRunsAndRestoresTheFile) {
  writeBoard(folder_, kList);
  const std::string before = folder_.read("crashmail.prefs");
  folder_.write("crashmail.prefs.busy", "");
  // runQuelmark returns when the program has ended, so it needs its own thread while this one
  // watches the files and removes the flag.
  auto run = std::async(std::launch::async,
                        [&] { return runQuelmark(folder_.path(), withArgs({"--no-pause"})); });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // Still waiting, nothing written.
  EXPECT_EQ(run.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // These checks are EXPECT, not ASSERT: an early return would leave the flag in place, and the
  // future's destructor would then block on the run still waiting for it.
  EXPECT_EQ(folder_.read("crashmail.prefs"), before);
  EXPECT_FALSE(folder_.exists("BBS/DATA/MBASES.DAT") &&
               !folder_.read("BBS/DATA/MBASES.DAT").empty());
  ::unlink(folder_.file("crashmail.prefs.busy").c_str());
  // With the flag gone the run goes on by itself, and get() blocks until it has ended.
  auto result = run.get();
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(folder_.read("crashmail.prefs"), before + stanzas(folder_.path()));

  // The restore relies on the run above having made its backup, so that run must not be given
  // --no-backup.
  auto restore = runQuelmark(folder_.path(), withArgs({"--restore"}));
  ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_EQ(folder_.read("crashmail.prefs"), before);
  EXPECT_EQ(folder_.read("BBS/DATA/MBASES.DAT"), "");
}

}  // namespace
}  // namespace quelmark
