/*
 * Runs the config reader, the line writers and the locked append over small configs written into a
 * fixture folder, and compares what comes back with exact values. The reader's tests go from text
 * to HptConfig, with places given as file and line, while refusals are caught by stopOf and judged
 * by code and message. The writer's test opens an HptWriter on such a config, appends once with
 * the lock free and once with it held, and compares the files before and after. The last tests
 * need no folder, as they call the text functions directly.
 */
#include "hpt/hpt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/config_file.h"
#include "tests/support/fixture.h"
#include "tests/support/stops.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::stopOf;

// Gives two addresses, two links and two areas, since NetmailArea counts as one too. The
// blank-separated # in the description is deliberate: the reader cuts the line there, so FSX_GEN
// keeps its tag, path and -a address but loses 21:1/100.
constexpr const char* kMain =
    "# hpt's main config\n"
    "Address 21:1/999@fsxnet\n"
    "Address 21:1/999.1\n"
    "Link Hub\n"
    "Aka 21:1/100\n"
    "Link Other\n"
    "Aka 21:1/101\n"
    "EchoArea FSX_GEN /fido/msg/gen -b Msg -a 21:1/999 -d \"General # chat\" 21:1/100 -def\n"
    "NetmailArea NETMAIL /fido/msg/netmail -b Msg\n";

// The address and the link are ones that kMain defines, so a test varies just the tag and the
// path.
HptNewArea area(std::string tag, std::string path) {
  HptNewArea a;
  a.tag = std::move(tag);
  a.path = std::move(path);
  a.aka = {21, 1, 999, 0};
  a.links = {{21, 1, 100, 0}};
  return a;
}

// The keywords are matched without case, as "echoarea" and "include" show, and the domain in
// 21:1/999@fsxnet is dropped from the address.
TEST(HptConfigTest, ReadsAddressesLinksAreasAndIncludes) {
  FixtureFolder folder;
  folder.write("more", "echoarea FSX_BOT /fido/msg/bot -b Msg -a 21:1/999.1 21:1/101 21:1/100\n");
  folder.write("config", std::string(kMain) + "include " + folder.file("more") + "\n" +
                             "LockFile /var/run/hpt.lock\nAdvisoryLock 5\n");
  HptConfig config = readHptConfig(folder.file("config"), folder.file("quelmark.areas"));
  EXPECT_EQ(config.addresses, (std::vector<NodeAddress>{{21, 1, 999, 0}, {21, 1, 999, 1}}));
  EXPECT_EQ(config.links, (std::vector<NodeAddress>{{21, 1, 100, 0}, {21, 1, 101, 0}}));
  ASSERT_EQ(config.areas.size(), 3u);
  EXPECT_EQ(config.areas[0].tag, "FSX_GEN");
  EXPECT_EQ(config.areas[0].path, "/fido/msg/gen");
  EXPECT_EQ(config.areas[0].aka, (NodeAddress{21, 1, 999, 0}));
  // The comment character alone cuts the line: hpt loses the links too.
  EXPECT_TRUE(config.areas[0].links.empty());
  EXPECT_EQ(config.areas[2].tag, "FSX_BOT");
  EXPECT_EQ(config.areas[2].at.file, folder.file("more"));
  EXPECT_EQ(config.areas[2].at.line, 1u);
  // Links keep the order of the line, here 101 before 100, and are not sorted.
  EXPECT_EQ(config.areas[2].links, (std::vector<NodeAddress>{{21, 1, 101, 0}, {21, 1, 100, 0}}));
  EXPECT_EQ(config.lockFile, "/var/run/hpt.lock");
  EXPECT_EQ(config.advisoryLock, 5);
  EXPECT_FALSE(config.includesAreasFile);
  // The main config and "more" are the two; quelmark.areas does not exist here and is not counted.
  EXPECT_EQ(config.files.size(), 2u);
}

// Areas of our own file must be known even before the main config includes it, or a tag already
// written there would look free. They come after the main config's areas, hence back().
TEST(HptConfigTest, OurFileCountsWhetherIncludedOrNot) {
  FixtureFolder folder;
  folder.write("quelmark.areas", "EchoArea OURS /m/ours -b Msg -a 21:1/999 21:1/100 -def\n");
  folder.write("config", kMain);
  HptConfig config = readHptConfig(folder.file("config"), folder.file("quelmark.areas"));
  EXPECT_FALSE(config.includesAreasFile);
  EXPECT_EQ(config.areas.back().tag, "OURS");
  // [configdir] stands for the folder of the config, so this line must be recognised as naming the
  // same file as the full path passed to the reader.
  folder.write("config", std::string(kMain) + "include [configdir]quelmark.areas\n");
  config = readHptConfig(folder.file("config"), folder.file("quelmark.areas"));
  EXPECT_TRUE(config.includesAreasFile);
  // Two areas from kMain and one from our file; reading it both as an include and on its own would
  // give four.
  EXPECT_EQ(config.areas.size(), 3u);  // read once
}

// CommentChar works from its own line on: the # line is then passed over as an unknown keyword,
// and "; x" is cut from the address.
TEST(HptConfigTest, CommentCharAndDefaults) {
  FixtureFolder folder;
  folder.write("config",
               "CommentChar ;\n# not a comment now: an unknown keyword\nAddress 21:1/999 ; x\n"
               "EchoAreaDefaults -b Squish -dosfile 21:1/100\n");
  HptConfig config = readHptConfig(folder.file("config"), folder.file("quelmark.areas"));
  EXPECT_EQ(config.commentChar, ';');
  EXPECT_EQ(config.addresses.size(), 1u);
  EXPECT_EQ(config.echoAreaDefaults, "-b Squish -dosfile 21:1/100");
  EXPECT_EQ(config.echoAreaDefaultsAt.line, 4u);
  // A later "off" clears defaults set before it, so the result is empty and not the word itself.
  folder.write("config", "EchoAreaDefaults -b Squish\nEchoAreaDefaults off\n");
  EXPECT_EQ(readHptConfig(folder.file("config"), folder.file("a")).echoAreaDefaults, "");
}

// Each case replaces the config and must stop with code 19. The expected text is just a part of
// the message, because the fixture's path stands before "config line N".
TEST(HptConfigTest, RefusesWhatItCannotFollow) {
  FixtureFolder folder;
  // The content is harmless, so the second include can be refused for the repetition alone.
  folder.write("twice", "\n");
  struct {
    std::string content;
    std::string message;
  } cases[] = {
      {"Address 21:1\n", "config line 1: Address 21:1 is not a full address"},
      {"Link Hub\nAka hub\n", "config line 2: Aka hub is not a full address"},
      {"\n\nEchoArea\n", "config line 3: EchoArea without its tag"},
      {"EchoArea X /x -a 1:2\n", "config line 1: -a 1:2 is not a full address"},
      {"include relative.cfg\n", "config line 1: includes relative.cfg, a relative name"},
      {"include /no/such/file\n", "config line 1: cannot read /no/such/file"},
      {"include `echo /etc/passwd`\n", "config line 1: the include runs a command"},
      {"include " + folder.file("twice") + "\ninclude " + folder.file("twice") + "\n",
       "config line 2: includes " + folder.file("twice") + " a second time"},
      {"Address 21:1/999 \\", "config line 1: the last line ends in a backslash"},
      {"\xEF\xBB\xBF"
       "Address 21:1/999\n",
       "config line 1: starts with a byte order mark"},
      {"AutoAreaCreateFile " + folder.file("quelmark.areas") + "\n",
       "config line 1: hpt appends the areas it creates to"},
  };
  for (const auto& c : cases) {
    folder.write("config", c.content);
    Stop stop =
        stopOf([&] { readHptConfig(folder.file("config"), folder.file("quelmark.areas")); });
    EXPECT_EQ(stop.code, 19) << c.content;
    EXPECT_NE(stop.message.str().find(c.message), std::string::npos) << c.content << "\n"
                                                                     << stop.message.str();
  }
  // A main config that cannot be opened has no line to name, so the whole message is compared.
  Stop stop = stopOf([&] { readHptConfig(folder.file("none"), folder.file("a")); });
  EXPECT_EQ(stop.message.str(),
            "Cannot read " + folder.file("none") + ": No such file or directory");
  // A folder given as the config must stop as well, and not read as an empty config.
  stop = stopOf([&] { readHptConfig(folder.path(), folder.file("a")); });
  EXPECT_EQ(stop.code, 19);
}

TEST(HptConfigTest, JoinsALineEndingInABackslash) {
  FixtureFolder folder;
  folder.write("config", "Address \\\n21:1/999\nEchoArea A /a \\\n -b Msg\n");
  HptConfig config = readHptConfig(folder.file("config"), folder.file("a"));
  EXPECT_EQ(config.addresses.size(), 1u);
  ASSERT_EQ(config.areas.size(), 1u);
  EXPECT_EQ(config.areas[0].at.line, 3u);
}

// hpt's lock taken as hpt takes it: a lock file that appears while the run
// goes on is waited for, then named (20), and nothing is written; a free
// lock is taken and given back around each write.
TEST(HptWriterTest, TakesHptsLockAroundEachWrite) {
  // Without AdvisoryLock the mere existence of the lock file means busy; with it, a byte lock on
  // that file does. Both ways must behave alike.
  for (const char* advisory : {"", "AdvisoryLock 5\n"}) {
    SCOPED_TRACE(advisory);
    FixtureFolder folder;
    folder.write("config",
                 std::string(kMain) + "LockFile " + folder.file("hpt.lock") + "\n" + advisory);
    HptWriter writer;
    int waited = 0;
    // Adds up the waiting instead of sleeping, so the full wait costs the test no time.
    writer.wait = [&](int milliseconds) { waited += milliseconds; };
    openHptWriter(writer, folder.file("config"), folder.file("quelmark.areas"), false);
    appendHptArea(writer, area("ONE", "/m/one"));
    EXPECT_FALSE(folder.exists("hpt.lock"));
    // A free lock is taken at the first try, before any wait.
    EXPECT_EQ(waited, 0);

    std::string areas = folder.read("quelmark.areas");
    std::string main = folder.read("config");
    ByteLock held;
    if (*advisory == '\0') {
      folder.write("hpt.lock", "");
    } else {
      // Another process's lock: a child holds it while the write is tried.
      ASSERT_EQ(held.take(folder.file("hpt.lock")), 0);
      // The parent keeps the byte lock while the child tries the write, so the two contend as
      // separate processes. The child's wait returns at once, and it leaves by _exit, which runs
      // no destructors, so the fixture folder and the held lock stay the parent's to clean up.
      pid_t child = ::fork();
      if (child == 0) {
        HptWriter other = writer;
        other.wait = [](int) {};
        try {
          appendHptArea(other, area("TWO", "/m/two"));
        } catch (const Stop& stop) {
          ::_exit(stop.code);
        }
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      // The child passes the stop's code on as its exit status; a write that went through would
      // give 0.
      EXPECT_EQ(WEXITSTATUS(status), 20);
      EXPECT_EQ(folder.read("quelmark.areas"), areas);
      continue;
    }
    Stop stop = testing::stopOf([&] { appendHptArea(writer, area("TWO", "/m/two")); });
    EXPECT_EQ(stop.code, 20);
    // 300 waits of 100 ms each.
    EXPECT_EQ(waited, 30000);
    EXPECT_EQ(folder.read("quelmark.areas"), areas);
    EXPECT_EQ(folder.read("config"), main);
    // The lock file belongs to someone else, so giving up must not remove it.
    EXPECT_TRUE(folder.exists("hpt.lock"));
  }
}

// An unset group and an empty description leave out -g and -d altogether; once set, they stand
// between -a and the links.
TEST(HptAreaLineTest, WritesTheWholeLine) {
  HptNewArea a = area("FSX_NEW", "/home/sysop/msgs/NEW");
  EXPECT_EQ(hptAreaLine(a),
            "EchoArea FSX_NEW /home/sysop/msgs/NEW -b Msg -a 21:1/999 21:1/100 -def");
  a.group = 'B';
  a.description = "New things";
  a.links.push_back({21, 1, 101, 2});
  EXPECT_EQ(hptAreaLine(a),
            "EchoArea FSX_NEW /home/sysop/msgs/NEW -b Msg -a 21:1/999 -g B -d \"New things\" "
            "21:1/100 -def 21:1/101.2");
  EXPECT_EQ(hptIncludeLine("/etc/fido/quelmark.areas"), "include /etc/fido/quelmark.areas");
}

// Each '[' becomes "[[]" while ']' stays, so "[HOME]" turns into "[[]HOME]". The comment character
// is dropped just where it is a whole word: "C # sharp" loses it, "C#" does not. Blanks left by
// dropped words and control bytes shrink to one, and none stays at either end.
TEST(HptAreaLineTest, DescriptionsHptReadsBackAsMeant) {
  struct {
    const char* text;
    char commentChar;
    const char* written;
  } cases[] = {
      {"Plain words", '#', "Plain words"},
      {"Say \"hi\"", '#', "Say 'hi'"},
      {"`rm -rf ~`", '#', "'rm -rf ~'"},
      {"[HOME] and [[]", '#', "[[]HOME] and [[][[]]"},
      {"a ] b", '#', "a ] b"},
      {"C # sharp", '#', "C sharp"},
      {"C#", '#', "C#"},
      {"50 % off", '%', "50 off"},
      {"50 % off", '#', "50 % off"},
      {"tab\there  and\x01 bell\x07", '#', "tab here and bell"},
      {"  # ", '#', ""},
      {"ends in \\", '#', "ends in \\"},
  };
  for (const auto& c : cases) EXPECT_EQ(hptDescription(c.text, c.commentChar), c.written) << c.text;
}

// An empty answer means the value can be used; otherwise the answer is the reason, ready for a
// message. The comment character matters for a tag because "#X" would begin with it.
TEST(HptAreaLineTest, WhatHptCannotTake) {
  EXPECT_EQ(hptTagProblem("FSX_GEN", '#'), "");
  for (const char* tag : {"", "-X", "#X", "A\"B", "A`B", "A[B", "A]B", "A\xE9", "A\x01"}) {
    EXPECT_NE(hptTagProblem(tag, '#'), "") << tag;
  }
  EXPECT_EQ(hptPathProblem("/home/sysop/msgs/GEN"), "");
  EXPECT_EQ(hptPathProblem("/home/my msgs/GEN"), "hpt cannot read a path that holds a blank");
  for (const char* path : {"/a`b", "/a[b", "/a\"b", "/a\tb"}) EXPECT_NE(hptPathProblem(path), "");
  // 0 is a group that was not set, which is no problem.
  EXPECT_EQ(hptGroupProblem(0), "");
  EXPECT_EQ(hptGroupProblem('b'), "");
  EXPECT_NE(hptGroupProblem('#'), "");
}

}  // namespace
}  // namespace quelmark
