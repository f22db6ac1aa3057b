/*
 * Tests how CrashMail's configuration is read, extended and written, from pure text up to the real
 * program. The parsing and stanza tests work on strings alone, many of them on one sample
 * configuration whose line numbers the expectations quote. The writer test runs against files in a
 * fixture folder, with the waiting replaced by a counter so that no time passes. The last group
 * hands whole configurations to an installed crashmail and is skipped where there is none.
 */
#include "crashmail/crashmail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/config_file.h"
#include "tests/support/fixture.h"
#include "tests/support/stops.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::stopOf;

// A whole configuration CrashMail runs with, its folders under `root`.
std::string configFor(const std::string& root) {
  return "SYSOP \"Sysop\"\n"
         "LOGFILE \"" +
         root +
         "/cm.log\"\n"
         "INBOUND \"" +
         root +
         "/inb\"\n"
         "OUTBOUND \"" +
         root +
         "/outb\"\n"
         "TEMPDIR \"" +
         root +
         "/tmp\"\n"
         "PACKETDIR \"" +
         root +
         "/outb\"\n"
         "; our addresses and links\n"
         "AKA 21:1/999\n"
         "NODE 21:1/100 \"\" \"\" AUTOADD\n"
         "NODE 21:1/101 \"\" \"\"\n"
         "NETMAIL \"NETMAIL\" 21:1/999 MSG \"" +
         root +
         "/msg/netmail\"\n"
         "AREA \"BAD\" 21:1/999 MSG \"" +
         root +
         "/msg/bad\"\n"
         "AREA \"FSX_GEN\" 21:1/999.0 MSG \"" +
         root +
         "/msg/gen\"\n"
         "EXPORT %21:1/100.0 !21:1/101\n"
         "DESCRIPTION \"General \\\"chat\\\"\"\n";
}

// The address and the link match configFor's AKA and its first NODE, so crashmail can accept the
// area in that configuration.
CrashmailNewArea area(std::string tag, std::string path) {
  CrashmailNewArea a;
  a.tag = std::move(tag);
  a.aka = {21, 1, 999, 0};
  a.path = std::move(path);
  a.exports = {{21, 1, 100, 0}};
  return a;
}

TEST(CrashmailConfigTest, ReadsAkasNodesAndStanzas) {
  CrashmailConfig config = parseCrashmailConfig("cm.prefs", configFor("/f"));
  ASSERT_EQ(config.akas.size(), 1u);
  EXPECT_EQ(config.akas[0].line, 8u);
  ASSERT_EQ(config.nodes.size(), 2u);
  EXPECT_EQ(config.nodes[1].address, (NodeAddress{21, 1, 101, 0}));
  ASSERT_EQ(config.areas.size(), 3u);
  const CrashmailArea& gen = config.areas[2];
  EXPECT_EQ(gen.tag, "FSX_GEN");
  EXPECT_EQ(gen.type, "MSG");
  EXPECT_EQ(gen.path, "/f/msg/gen");
  // The sigils % and ! are gone, and the point .0 that the file spells out reads the same as an
  // address without one.
  EXPECT_EQ(gen.exports, (std::vector<NodeAddress>{{21, 1, 100, 0}, {21, 1, 101, 0}}));
  EXPECT_EQ(gen.description, "General \"chat\"");
  EXPECT_EQ(gen.lines, (std::vector<std::size_t>{13, 14, 15}));
  // The lookup hands back a pointer into config.areas, not a copy, so the addresses themselves can
  // be compared. The next line shows that a tag's beginning is no match.
  EXPECT_EQ(findCrashmailArea(config, "fsx_gen"), &gen);
  EXPECT_EQ(findCrashmailArea(config, "FSX_GE"), nullptr);
}

TEST(CrashmailConfigTest, RefusesLinesItMustUnderstand) {
  struct {
    const char* content;
    const char* message;
  } cases[] = {
      {"AKA 21:1\n", "cm.prefs line 1: AKA 21:1 is not a full address"},
      {"\nNODE\n", "cm.prefs line 2: NODE without its address"},
      {"AREA\n", "cm.prefs line 1: AREA without its tag"},
      {"AREA \"X\" me MSG \"/x\"\n", "cm.prefs line 1: AREA me is not a full address"},
      {"AREA \"X\" 1:2/3 MSG \"/x\"\nEXPORT %1:2\n", "cm.prefs line 2: EXPORT %1:2 is not a full"},
      {"DESCRIPTION \"open\n", "cm.prefs line 1: a quote is left open"},
  };
  for (const auto& c : cases) {
    Stop stop = stopOf([&] { parseCrashmailConfig("cm.prefs", c.content); });
    EXPECT_EQ(stop.code, 19) << c.content;
    // rfind with position 0 asks whether the message starts with the text, so a case may give only
    // the beginning of its message.
    EXPECT_EQ(stop.message.str().rfind(c.message, 0), 0u) << stop.message.str();
  }
}

TEST(CrashmailStanzaTest, WritesTheStanzaWithItsEscapes) {
  // With no description and a group of 0, the stanza is just its AREA and EXPORT lines.
  CrashmailNewArea a = area("FSX_NEW", "/home/sysop/msgs/NEW");
  EXPECT_EQ(crashmailStanza(a),
            "AREA \"FSX_NEW\" 21:1/999 MSG \"/home/sysop/msgs/NEW\"\n"
            "EXPORT %21:1/100\n");
  a.exports.push_back({21, 1, 101, 0});
  // In memory this is Say "hi" to C:\DOS; the stanza must put a backslash before each quote and
  // double the one in the path.
  a.description = "Say \"hi\" to C:\\DOS";
  a.group = 'B';
  EXPECT_EQ(crashmailStanza(a),
            "AREA \"FSX_NEW\" 21:1/999 MSG \"/home/sysop/msgs/NEW\"\n"
            "EXPORT %21:1/100 21:1/101\n"
            "DESCRIPTION \"Say \\\"hi\\\" to C:\\\\DOS\"\n"
            "GROUP B\n");
  // Read back, the description is the text meant.
  CrashmailConfig back = parseCrashmailConfig("f", crashmailStanza(a));
  EXPECT_EQ(back.areas[0].description, a.description);
}

TEST(CrashmailStanzaTest, AppendsOrReplacesAnUnconfirmedStanza) {
  const std::string head = "AKA 21:1/999\nNODE 21:1/100 \"\" \"\"\n";
  const std::string stanza = crashmailStanza(area("NEW", "/m/new"));
  // The last line has no line feed, so one must come before the stanza or the two AREA lines would
  // run together.
  std::string content = head + "AREA \"OLD\" 21:1/999 MSG \"/m/old\"";
  EXPECT_EQ(withCrashmailArea(parseCrashmailConfig("f", content), content, area("NEW", "/m/new")),
            content + "\n" + stanza);
  // The old tag differs from ours in case and still matches. Its AREA, EXPORT and UNCONFIRMED
  // lines give way to our stanza, while KEEPNUM, a keyword we do not write, stays and now follows
  // our lines.
  content = head +
            "AREA \"new\" 21:1/999.0 MSG \"/m/x\"\nEXPORT %21:1/100.0\nKEEPNUM 10\nUNCONFIRMED\n"
            "AREA \"OLD\" 21:1/999 MSG \"/m/old\"\n";
  EXPECT_EQ(withCrashmailArea(parseCrashmailConfig("f", content), content, area("NEW", "/m/new")),
            head + stanza + "KEEPNUM 10\nAREA \"OLD\" 21:1/999 MSG \"/m/old\"\n");
}

// Kept up as it goes, the configuration is what a parse of the file gives.
TEST(CrashmailStanzaTest, AddingKeepsTheConfigurationAsTheFileReads) {
  std::string content = "AKA 21:1/999\nAREA \"OLD\" 21:1/999 MSG \"/m/old\"";
  CrashmailConfig config = parseCrashmailConfig("f", content);
  CrashmailNewArea a = area("NEW", "/m/new");
  a.description = "New";
  a.group = 'B';
  EXPECT_FALSE(addCrashmailArea(config, content, a));
  content += "AREA \"LATER\" 21:1/999.0 MSG \"/m/later\"\nUNCONFIRMED\n";
  config = parseCrashmailConfig("f", content);
  EXPECT_TRUE(addCrashmailArea(config, content, area("later", "/m/later2")));
  EXPECT_FALSE(addCrashmailArea(config, content, area("LAST", "/m/last")));
  CrashmailConfig read = parseCrashmailConfig("f", content);
  ASSERT_EQ(config.areas.size(), read.areas.size());
  for (std::size_t i = 0; i < read.areas.size(); ++i) {
    EXPECT_EQ(config.areas[i].tag, read.areas[i].tag);
    EXPECT_EQ(config.areas[i].path, read.areas[i].path);
    EXPECT_EQ(config.areas[i].lines, read.areas[i].lines) << read.areas[i].tag;
    EXPECT_EQ(config.areas[i].exports, read.areas[i].exports);
    EXPECT_EQ(config.areas[i].description, read.areas[i].description);
  }
  EXPECT_EQ(config.lineCount, read.lineCount);
}

// A .busy that stays: the wait gives up with 20 naming it, leaves it, and
// the file is as it was; one made while a write waits is waited for too.
TEST(CrashmailWriterTest, ABusyFileThatStaysIsNamedAndLeft) {
  FixtureFolder folder;
  folder.write("cm.prefs", configFor(folder.path()));
  folder.write("cm.prefs.busy", "");
  CrashmailWriter writer;
  int waited = 0;
  // Set before the open, which already waits through it; the default would really sleep.
  writer.wait = [&](int milliseconds) { waited += milliseconds; };
  Stop stop = stopOf([&] { openCrashmailWriter(writer, folder.file("cm.prefs"), false); });
  EXPECT_EQ(stop.code, 20);
  EXPECT_NE(stop.message.str().find("cm.prefs.busy: remove it once no crashmail runs"),
            std::string::npos)
      << stop.message.str();
  // 300 steps of 100 ms; the check after the last of them stops the run instead of waiting again.
  EXPECT_EQ(waited, 30000);
  EXPECT_TRUE(folder.exists("cm.prefs.busy"));

  ::unlink(folder.file("cm.prefs.busy").c_str());
  openCrashmailWriter(writer, folder.file("cm.prefs"), false);
  // The flag appears only after a successful open, so this time it is the write that has to wait
  // and give up.
  folder.write("cm.prefs.busy", "");
  stop = stopOf([&] { appendCrashmailArea(writer, area("NEW", folder.file("msg/new"))); });
  EXPECT_EQ(stop.code, 20);
  EXPECT_EQ(folder.read("cm.prefs"), configFor(folder.path()));
  // The wait comes before the file is read again or the candidate written, so giving up leaves no
  // candidate behind.
  EXPECT_FALSE(folder.exists("cm.prefs.quelmark-new"));
}

// What crashmail's own parser says of a file, where it is installed.
class CrashmailCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    checker_ = findProgram("crashmail");
    // A skip in SetUp keeps the test's body from running, so the tests can use checker_ without
    // asking whether it is empty.
    if (checker_.empty()) GTEST_SKIP() << "crashmail is not installed (tools/install-deps)";
  }
  std::string checker_;
  FixtureFolder folder_;
};

TEST_F(CrashmailCheckTest, AcceptsOursAndNamesTheLineOfARefusal) {
  std::string content = configFor(folder_.path());
  EXPECT_EQ(crashmailVerdict(checker_, content), "");
  CrashmailNewArea a = area("FSX_NEW", folder_.file("msg/new"));
  // Both characters that need escaping, to show that crashmail's parser, and not just ours, takes
  // them as we write them.
  a.description = "Quotes \" and \\ backslashes";
  a.group = 'C';
  a.exports.push_back({21, 1, 101, 0});
  EXPECT_EQ(
      crashmailVerdict(checker_, withCrashmailArea(parseCrashmailConfig("f", content), content, a)),
      "");
  EXPECT_EQ(crashmailVerdict(checker_, content + "AREA \"X\" 21:1/998 MSG \"/x\"\n"),
            "line 16: Unknown AKA \"21:1/998\"");
  // Here the address is a known AKA, so the refusal falls on the EXPORT line after it, whose link
  // has no NODE line.
  EXPECT_EQ(crashmailVerdict(checker_, content + "AREA \"X\" 21:1/999 MSG \"/x\"\nEXPORT 9:9/9\n"),
            "line 17: Unconfigured node \"9:9/9\"");
}

}  // namespace
}  // namespace quelmark
