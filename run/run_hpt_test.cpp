// Whole runs with hpt, on configurations written out here: our areas
// file and the main file byte for byte, and every refusal leaving both as
// they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "tests/support/fixture.h"
#include "tests/support/stops.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;

// Cases append their own lines to this text, so a second TOSSERAKA or ECHOMAILPATH has to win over
// the first, while a further CONNECTION is one more link.
constexpr const char* kSettings =
    "TOSSER=HPT\r\nTOSSERCONFIG=fido/config\r\nTOSSERAKA=21:1/999\r\nECHOMAILPATH=MSGS\\\r\n"
    "CONNECTION=21:1/100\r\nCONNECTION=21:1/101\r\n";

// The Address matches TOSSERAKA and both Aka lines match the CONNECTION lines, so a refusal comes
// only from what a case changes. The text ends with a line end, so a case can append whole lines.
constexpr const char* kMain =
    "Address 21:1/999\n"
    "Link Hub\n"
    "Aka 21:1/100\n"
    "Link Other\n"
    "Aka 21:1/101\n"
    "EchoArea FSX_GEN /fido/msg/gen -b Msg -a 21:1/999 21:1/100 -def\n";

// The GROUP line stands between the two bases, so it reaches only the second: FSX_NEW gets no -g,
// FSX_BOT gets -g B. The lower-case tag has to come out in capitals.
constexpr const char* kList = "FSX_NEW FSXNEW New things\r\n:GROUP=B\r\nfsx_bot FSXBOT Bots\r\n";

struct Case {
  const char* name;
  std::string main;          // fido/config
  std::string areas;         // fido/quelmark.areas before the run; "-" for none
  std::string list = kList;  // base.lst
  std::string settings;      // added to quelmark.ini
  int code = 0;              // the run's stop code
  // Empty matches whatever text the stop has, because find("") gives 0.
  std::string message;       // part of the stop's text
  std::string lines;         // the areas file's new lines, %M% the message folder
  // False where the case's main file already names our areas file; it must then stay byte for byte
  // the same.
  bool include = true;       // the main file gets the include line
};

// The folder of a case is known only once its fixture exists, so %M% holds its place until the
// test fills it in.
std::string twoLines() {
  return "EchoArea FSX_NEW %M%/FSXNEW -b Msg -a 21:1/999 -d \"New things\" 21:1/100 -def "
         "21:1/101\n"
         "EchoArea FSX_BOT %M%/FSXBOT -b Msg -a 21:1/999 -g B -d \"Bots\" 21:1/100 -def "
         "21:1/101\n";
}

// Code 0 marks a run that must succeed, 19 a refusal. The description case traces the cleaning:
// colour codes and the control byte go, backquotes and double quotes become single quotes, '['
// becomes "[[]", and "C # sharp" ends as "C sharp". Tags are compared without regard to case, so
// "Fsx_New" in the main file clashes with FSX_NEW, and "a" with "A" inside the list.
std::vector<Case> cases() {
  return {
      {"a first run", kMain, "-", kList, "", 0, "", twoLines()},
      {"an include already there", std::string(kMain) + "include [configdir]quelmark.areas\n",
       "# ours\n", kList, "", 0, "", "# ours\n" + twoLines(), false},
      {"EchoAreaDefaults before the include",
       std::string(kMain) + "EchoAreaDefaults -b Squish -dosfile 21:1/100\n", "-", kList, "", 0, "",
       twoLines()},
      {"a main file without its last line end", std::string(kMain) + "# end", "-", kList, "", 0, "",
       twoLines()},
      {"descriptions hpt would run, expand or cut", kMain, "-",
       "A1 A1 |14`id`|07 [HOME] ] \"q\" C # sharp\x01\r\n", "", 0, "",
       "EchoArea A1 %M%/A1 -b Msg -a 21:1/999 -d \"'id' [[]HOME] ] 'q' C sharp\" 21:1/100 -def "
       "21:1/101\n"},
      {"an unknown address", kMain, "-", kList, "TOSSERAKA=21:1/998\r\n", 19,
       "FSX_NEW: our address 21:1/998 is no Address of", ""},
      {"an undefined link", kMain, "-", kList, "CONNECTION=21:1/555\r\n", 19,
       "FSX_NEW: the link 21:1/555 has no Link in", ""},
      {"a tag in the main file", std::string(kMain) + "EchoArea FSX_BOT /x -b Msg\n", "-", kList,
       "", 19, "FSX_BOT is already an area: ", ""},
      {"a tag in an included file", std::string(kMain) + "include [configdir]more\n", "-", kList,
       "", 19, "FSX_NEW is already an area: ", ""},
      {"a tag in another case", std::string(kMain) + "echoarea Fsx_New /x\n", "-", kList, "", 19,
       "FSX_NEW is already an area: ", ""},
      {"a tag in our own file", kMain, "EchoArea FSX_BOT /x\n", kList, "", 19,
       "FSX_BOT is already an area: ", ""},
      {"a tag twice in the list", kMain, "-", "A A x\r\na B y\r\n", "", 19,
       "A stands twice in the list", ""},
      {"a directory with a blank", kMain, "-", "A A x\r\n", "ECHOMAILPATH=MY MSGS\\\r\n", 19,
       "A: its directory ", ""},
      {"hpt's lock file named and free", std::string(kMain) + "LockFile [configdir]hpt.lock\n", "-",
       kList, "", 0, "", twoLines()},
  };
}

TEST(HptRunTest, WholeRuns) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    FixtureFolder folder;
    folder.write("quelmark.ini", std::string(kSettings) + c.settings);
    folder.write("base.lst", c.list);
    folder.write("fido/config", c.main);
    // Written for every case but included by one. In the others it claims the tag FSX_NEW without
    // being named by the main file, and must not cause a refusal.
    folder.write("fido/more", "EchoArea FSX_NEW /y -b Msg\n");
    if (c.areas != "-") folder.write("fido/quelmark.areas", c.areas);
    folder.makeDirectory("MSGS");
    // Taken once every input is in place, so a difference after the run can only be the run's own
    // work.
    auto before = folder.snapshot();

    quelmark::Run run;
    run.settings.paths.currentDir = folder.path();
    Stop stop = testing::stopOf([&] {
      runBaseList(run);
      // Reached only when the run returns normally. It turns success into a stop with code 0, so
      // success and refusal are read from the same field.
      throw Stop{};
    });
    EXPECT_EQ(stop.code, c.code) << stop.message.str();
    EXPECT_NE(stop.message.str().find(c.message), std::string::npos) << stop.message.str();
    if (c.code != 0) {
      // The whole folder is compared, so a refused run may not leave a new directory or a
      // half-written file either.
      EXPECT_EQ(folder.snapshot(), before);
      continue;
    }
    std::string lines = c.lines;
    // Each turn replaces the first mark left, three characters long, until find meets none;
    // twoLines() needs two turns.
    for (std::size_t at; (at = lines.find("%M%")) != std::string::npos;) {
      lines.replace(at, 3, folder.file("MSGS"));
    }
    EXPECT_EQ(folder.read("fido/quelmark.areas"), lines);
    std::string main = c.main;
    if (c.include) {
      // Without this line end the include would join the last line, as in "# endinclude ...", and
      // be lost in the comment.
      if (!main.ends_with("\n")) main += "\n";
      main += "include " + folder.file("fido/quelmark.areas") + "\n";
    }
    EXPECT_EQ(folder.read("fido/config"), main);
    // One check serves both lists that succeed here: kList creates FSXNEW, the description case
    // creates A1.
    EXPECT_TRUE(folder.isDirectory("MSGS/FSXNEW") || folder.isDirectory("MSGS/A1"));
  }
}

// Runs three times in one folder: the second run must find the include the first one wrote, and
// the third must stop at the lock.
TEST(HptRunTest, TheIncludeIsAddedOnceAndTheLockKeepsTheRunOut) {
  FixtureFolder folder;
  folder.write("quelmark.ini", kSettings);
  folder.write("base.lst", "A A first\r\n");
  folder.write("fido/config", std::string(kMain) + "LockFile " + folder.file("hpt.lock") + "\n");
  folder.makeDirectory("MSGS");
  auto runOnce = [&] {
    // A fresh Run each time, so only the files carry anything from one run to the next.
    quelmark::Run run;
    run.settings.paths.currentDir = folder.path();
    return testing::stopOf([&] {
      runBaseList(run);
      throw Stop{};
    });
  };
  EXPECT_EQ(runOnce().code, 0);
  // The new list names only B. Tag A now stands in our own areas file and would be refused as
  // already an area.
  folder.write("base.lst", "B B second\r\n");
  EXPECT_EQ(runOnce().code, 0);
  const std::string include = "include " + folder.file("fido/quelmark.areas") + "\n";
  const std::string main = folder.read("fido/config");
  EXPECT_TRUE(main.ends_with("\n" + include)) << main;
  // The first and the last place found are the same, so the line stands there exactly once.
  EXPECT_EQ(main.find(include), main.rfind(include)) << main;
  EXPECT_EQ(folder.read("fido/quelmark.areas"),
            "EchoArea A " + folder.file("MSGS/A") +
                " -b Msg -a 21:1/999 -d \"first\" 21:1/100 -def 21:1/101\n"
                "EchoArea B " +
                folder.file("MSGS/B") +
                " -b Msg -a 21:1/999 -d \"second\" 21:1/100 -def 21:1/101\n");
  EXPECT_FALSE(folder.exists("hpt.lock"));

  // While hpt holds its lock the run does not start.
  folder.write("hpt.lock", "");
  // An otherwise acceptable list, so that the lock alone can be what stops the run.
  folder.write("base.lst", "C C third\r\n");
  auto before = folder.snapshot();
  Stop stop = runOnce();
  EXPECT_EQ(stop.code, 20);
  EXPECT_NE(stop.message.str().find("hpt is running, or a killed one left its lock file"),
            std::string::npos);
  EXPECT_EQ(folder.snapshot(), before);
}

// The real program: --restore gives back the main file byte for byte (our
// file as it was: empty, made before the backup), and a list without a base
// changes nothing at all.
TEST(HptRunTest, RestoreAndAnEmptyList) {
  FixtureFolder folder;
  folder.write("quelmark.ini", kSettings);
  folder.write("base.lst", "; none yet\r\n");
  folder.write("fido/config", kMain);
  folder.makeDirectory("MSGS");
  auto before = folder.snapshot();
  auto empty = testing::runQuelmark(folder.path(), testing::withArgs({"--no-pause"}));
  EXPECT_EQ(empty.exitCode, 0) << empty.out << empty.err;
  EXPECT_EQ(folder.snapshot("backups"), before);

  folder.write("base.lst", kList);
  auto run = testing::runQuelmark(folder.path(), testing::withArgs({"--no-pause"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // Shows that the run did change the main file; without this the comparison after the restore
  // would prove nothing.
  EXPECT_NE(folder.read("fido/config"), kMain);
  auto restore = testing::runQuelmark(folder.path(), testing::withArgs({"--restore"}));
  ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_EQ(folder.read("fido/config"), kMain);
  EXPECT_EQ(folder.read("fido/quelmark.areas"), "");
}

}  // namespace
}  // namespace quelmark
