/*
 * Checks name cutting, device names, path lookup and the creation of directories and files against
 * real folders on disk. The lookup tests lay out a FixtureFolder, take a PathMap from it and
 * compare the host path or error code with what the folder holds. A map remembers the directories
 * it has read, so the order of calls on one map matters: several tests look up first and create
 * afterwards to show that the remembered listing keeps up. The folder's own checks look at the
 * disk without that lookup.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::keepToFileModes;

// The first dot splits the name, and later dots count as extension characters: in "a.b.c.d" the
// extension is "b.c", three characters, so ".d" falls away. "x.." keeps both dots because its last
// dot is not its only one.
TEST(DosNameTest, CutsEveryComponentTo8Dot3) {
  struct Case {
    const char* name;
    const char* cut;
  } cases[] = {
      {"GENERALCHAT", "GENERALC"},
      {"GENERAL", "GENERAL"},
      {"AREAFILE.GEX", "AREAFILE.GEX"},
      {"quelmark.ini", "quelmark.ini"},
      {"LONGFILENAME.TEXT", "LONGFILE.TEX"},
      {"a.b.c.d", "a.b.c"},
      {".", "."},
      {"..", ".."},
      {"GEN.", "GEN"},  // a trailing dot names no extension
      {"GENERALCHAT.", "GENERALC"},
      {"x..", "x.."},
  };
  for (const Case& c : cases) EXPECT_EQ(cutToDosName(c.name), c.cut) << c.name;
}

// The part before the first dot decides, and it must match as a whole. The port digit runs from 1
// to 9, so COM0 and COM10 are ordinary names, and ".CON" has nothing before its dot.
TEST(PathTest, DosDeviceNames) {
  for (const char* name : {"CON", "con", "Prn", "AUX", "NUL", "nul.txt", "COM1", "com9", "LPT1",
                           "LPT9.TXT", "CLOCK$", "clock$.x", "NUL.", "CON.LONGER"}) {
    EXPECT_TRUE(isDosDeviceName(name)) << name;
  }
  for (const char* name : {"", "CONS", "CON1", "COM0", "COM10", "LPT", "COMA", "CLOCK", "XNUL",
                           "NULLS.TXT", "CONSOLEX", ".CON", "AUXILIAR"}) {
    EXPECT_FALSE(isDosDeviceName(name)) << name;
  }
}

// A separator at the end of the path survives in the result. A component that is not on disk keeps
// the spelling asked for, after the cut: GENERALCHAT becomes GENERALC.
TEST(PathTest, MapsDrivesHostPathsRootedAndRelativePaths) {
  FixtureFolder folder;
  folder.makeDirectory("dos/c/RG/DATA");
  folder.makeDirectory("here/Msgs");
  PathMap map = folder.paths();
  map.drives['C' - 'A'] = folder.file("dos/c");
  map.drives['D' - 'A'] = "here";  // relative to the current directory
  const std::string root = folder.path();
  struct Case {
    const char* path;
    std::string host;
    std::int16_t error;
  } cases[] = {
      {"C:\\RG\\DATA\\", root + "/dos/c/RG/DATA/", 0},
      {"c:\\rg\\data\\mbases.dat", root + "/dos/c/RG/DATA/mbases.dat", 0},
      {"C:/RG/DATA", root + "/dos/c/RG/DATA", 0},
      {"\\RG\\RENEGADE.DAT", root + "/dos/c/RG/RENEGADE.DAT", 0},
      {"\\", root + "/dos/c/", 0},
      {"D:\\MSGS\\NEW\\", root + "/here/Msgs/NEW/", 0},
      {"here\\msgs\\GENERALCHAT\\", root + "/here/Msgs/GENERALC/", 0},
      {"E:\\X", "", 15},
      {"", root, 0},
  };
  for (const Case& c : cases) {
    HostPath host = resolvePath(map, c.path);
    EXPECT_EQ(host.error, c.error) << c.path;
    // With an error set, the path field has no meaning, so only the code is compared.
    if (c.error == 0) {
      EXPECT_EQ(host.path, c.host) << c.path;
    }
  }
  // A host path is looked up without case but never cut.
  HostPath host = resolvePath(map, Text(root + "/HERE/msgs/GENERALCHAT"));
  EXPECT_EQ(host.path, root + "/here/Msgs/GENERALCHAT");
}

TEST(PathTest, TheExactNameWinsThenTheFirstInNameOrder) {
  FixtureFolder folder;
  folder.write("Base.Lst", std::string("x"));
  folder.write("BASE.LST", std::string("y"));
  folder.write("base.lsT", std::string("z"));
  PathMap map = folder.paths();
  EXPECT_EQ(resolvePath(map, "base.lsT").path, folder.file("base.lsT"));
  // None of the three files is spelled this way, so name order decides. Capitals sort before small
  // letters: BASE.LST, Base.Lst, base.lsT.
  EXPECT_EQ(resolvePath(map, "base.lst").path, folder.file("BASE.LST"));
}

// "GEn" matches four folders but none exactly. In byte order they are GEN, Gen, gEN, gen, so GEN
// is taken, whatever order they were made in.
TEST(PathTest, CaseVariantsOfOneName) {
  FixtureFolder folder;
  // Made out of name order, files and folders mixed.
  for (const char* name : {"gen", "gEN", "GEN", "Gen"}) folder.makeDirectory(name);
  for (const char* name : {"mixED.dat", "MIXED.DAT", "Mixed.Dat"}) folder.write(name, "x");
  struct Case {
    const char* spelled;
    const char* found;
  } cases[] = {
      {"gen", "gen"},
      {"GEN", "GEN"},
      {"gEN", "gEN"},
      {"Gen", "Gen"},
      {"GEn", "GEN"},
      {"geN", "GEN"},
      {"mixed.dat", "MIXED.DAT"},
      {"Mixed.Dat", "Mixed.Dat"},
      {"MIXED.dat", "MIXED.DAT"},
      {"other", "other"},
  };
  PathMap map = folder.paths();
  // The first lookups read the directory, the second ones use what was read.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(resolvePath(map, c.spelled).path, folder.file(c.found))
          << c.spelled << " round " << round;
    }
  }
}

TEST(PathTest, ALargeDirectoryFindsEveryEntryInAnyCase) {
  FixtureFolder folder;
  const int count = 3000;
  // The longest name, Ab2999, has six characters, so the 8.3 cut changes none of them and only the
  // case differs.
  for (int i = 0; i < count; ++i) folder.write("Ab" + std::to_string(i), "");
  PathMap map = folder.paths();
  for (int i = 0; i < count; ++i) {
    std::string name = "aB" + std::to_string(i);
    ASSERT_EQ(resolvePath(map, Text(name)).path, folder.file("Ab" + std::to_string(i))) << i;
  }
  // One past the last entry: nothing matches, so the spelling asked for comes back unchanged.
  EXPECT_EQ(resolvePath(map, "AB3000").path, folder.file("AB3000"));
}

TEST(PathTest, ADirectoryTheRunMakesIsFoundWithoutCase) {
  FixtureFolder folder;
  folder.makeDirectory("Msgs/Old");
  PathMap map = folder.paths();
  // The message root is read before the new directory is made in it.
  EXPECT_EQ(resolvePath(map, "MSGS\\OLD").path, folder.file("Msgs/Old"));
  // The same map has already read Msgs, so the new directory must also enter the remembered
  // listing, or the next lookup in another case would miss it.
  EXPECT_EQ(makeDirectory(map, "MSGS\\NewBase"), 0);
  EXPECT_EQ(resolvePath(map, "msgs\\NEWBASE").path, folder.file("Msgs/NewBase"));
  EXPECT_TRUE(fileExists(map, "MSGS\\NEWBASE"));
  // And so is one made inside it.
  EXPECT_EQ(makeDirectory(map, "msgs\\newbase\\Sub"), 0);
  EXPECT_EQ(resolvePath(map, "MSGS\\NEWBASE\\SUB").path, folder.file("Msgs/NewBase/Sub"));
  // Sub went into NewBase, not into a second directory spelled as the caller wrote it.
  EXPECT_FALSE(folder.exists("Msgs/NEWBASE"));
}

// Climbing stops at the drive's directory and the rest of the path goes on from there: in
// C:\RG\MSGS\..\..\..\..\X two steps reach the top, the other two do nothing, and X lands directly
// in the drive.
TEST(PathTest, DotsOfDos) {
  FixtureFolder folder;
  folder.makeDirectory("dos/c/RG/MSGS");
  PathMap map = folder.paths();
  map.drives['C' - 'A'] = folder.file("dos/c");
  const std::string drive = folder.file("dos/c");
  struct Case {
    const char* path;
    std::string host;
  } cases[] = {
      // `..` never leaves the drive's directory.
      {"C:\\..", drive},
      {"C:\\..\\", drive + "/"},
      {"C:\\..\\..\\X", drive + "/X"},
      {"C:\\RG\\MSGS\\..\\..\\..\\..\\X", drive + "/X"},
      {"\\..\\RG", drive + "/RG"},
      {"C:\\RG\\..\\rg\\.\\MSGS\\", drive + "/RG/MSGS/"},
      {"C:..\\RG", drive + "/RG"},
      // A trailing dot names no extension.
      {"C:\\RG\\GEN.", drive + "/RG/GEN"},
      {"C:\\RG.\\MSGS.\\", drive + "/RG/MSGS/"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolvePath(map, c.path).path, c.host) << c.path;
  // Two levels down and three up, so the creation is held to the drive just as the lookup is.
  EXPECT_EQ(makeDirectory(map, "C:\\RG\\MSGS\\..\\..\\..\\ESCAPE"), 0);
  EXPECT_TRUE(folder.isDirectory("dos/c/ESCAPE"));
  EXPECT_EQ(makeDirectory(map, "C:\\RG\\MSGS\\GEN."), 0);
  EXPECT_TRUE(folder.isDirectory("dos/c/RG/MSGS/GEN"));
}

TEST(PathTest, ADirectoryThatCannotBeReadIsItsError) {
  FixtureFolder folder;
  folder.makeDirectory("Msgs/general");
  PathMap map = folder.paths();
  // No descriptor left to read the directory with: 4, "Too many open files".
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // A new descriptor gets the lowest free number, and the limit is one above the highest number
  // allowed. If 3 is free, a limit of 3 leaves 0 to 2 working and lets nothing more be opened.
  int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  HostPath host = resolvePath(map, "MSGS\\GENERAL");
  std::int16_t made = makeDirectory(map, "msgs\\NEW");
  // The limit goes back before the results are checked, because the steps that follow need
  // descriptors again.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(host.error, 4);
  EXPECT_EQ(made, 4);
  EXPECT_FALSE(folder.exists("msgs"));
  // The failure is not kept: with a descriptor free the lookup reads it.
  EXPECT_EQ(resolvePath(map, "MSGS\\GENERAL").path, folder.file("Msgs/general"));

  // A directory that may be searched and written but not read: 5, "File
  // access denied", and no second directory beside the one it holds.
  ASSERT_EQ(chmod(folder.file("Msgs").c_str(), 0333), 0);
  // The child holds itself to the file modes without changing the test process, and hands its
  // result back as the exit status. 125 stands for a child that could not be held to them. The
  // child takes its own map from the folder, since `map` has already read Msgs.
  pid_t child = fork();
  if (child == 0) {
    if (!keepToFileModes()) _exit(125);
    _exit(makeDirectory(folder.paths(), "MSGS\\GENERAL"));
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 125) GTEST_SKIP() << "no child can be held to file modes here";
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_FALSE(folder.exists("Msgs/GENERAL"));
}

TEST(PathTest, WildcardsAreOrdinaryCharacters) {
  FixtureFolder folder;
  folder.write("ABC", std::string("x"));
  // As a DOS pattern, A?C would match ABC, and so would the bare star below.
  EXPECT_FALSE(fileExists(folder.paths(), "A?C"));
  EXPECT_FALSE(fileExists(folder.paths(), "*"));
  EXPECT_TRUE(fileExists(folder.paths(), "abc"));
}

TEST(PathTest, FileExistsForEveryKindOfEntry) {
  FixtureFolder folder;
  folder.makeDirectory("MSGS/GENERAL");
  folder.write("MSGS/TAKEN", std::string("file"));
  folder.write("MSGS/.hid", std::string("file"));
  PathMap map = folder.paths();
  EXPECT_TRUE(fileExists(map, "MSGS\\GENERAL"));
  EXPECT_TRUE(fileExists(map, "msgs\\taken"));
  EXPECT_TRUE(fileExists(map, "MSGS\\.hid"));
  // Three ways to be absent: no such entry, no such directory on the way, and a drive without a
  // mapping.
  EXPECT_FALSE(fileExists(map, "MSGS\\NEW"));
  EXPECT_FALSE(fileExists(map, "NODIR\\NEW"));
  EXPECT_FALSE(fileExists(map, "Q:\\MSGS"));
}

TEST(PathTest, MakeDirectoryCreatesOneLevelWithTheCutName) {
  FixtureFolder folder;
  folder.makeDirectory("Msgs");
  PathMap map = folder.paths();
  EXPECT_EQ(makeDirectory(map, "MSGS\\GeneralChat"), 0);
  EXPECT_TRUE(folder.isDirectory("Msgs/GeneralC"));
  // The cut gives GENERALC, which the lookup finds as GeneralC, so the level already exists
  // although neither spelling equals the name on disk.
  EXPECT_EQ(makeDirectory(map, "MSGS\\GENERALCHAT"), 5);  // exists already
  EXPECT_EQ(makeDirectory(map, "NODIR\\NEW"), 3);
  EXPECT_EQ(makeDirectory(map, "Q:\\NEW"), 15);
}

TEST(PathTest, MakeEmptyFileNeverTouchesAnEntryOfThatName) {
  FixtureFolder folder;
  folder.write("Msgs/general.dat", std::string("messages"));
  PathMap map = folder.paths();
  // Resolves once and hands the result on, so a lookup error such as 15 for an unmapped drive must
  // come back as the result of the creation.
  auto make = [&](const char* path) { return makeEmptyFile(map, path, resolvePath(map, path)); };
  EXPECT_EQ(make("MSGS\\GENERAL.HDR"), 0);
  EXPECT_EQ(folder.read("Msgs/GENERAL.HDR"), "");
  EXPECT_EQ(make("MSGS\\GENERAL.HDR"), 5);
  EXPECT_EQ(make("MSGS\\GENERAL.DAT"), 5);  // the lookup finds general.dat
  EXPECT_EQ(folder.read("Msgs/general.dat"), "messages");
  EXPECT_EQ(make("NODIR\\NEW.HDR"), 3);
  EXPECT_EQ(make("Q:\\NEW.HDR"), 15);

  // Under an overlay nothing is made on disk, and the file is found after.
  Overlay overlay;
  // From here on the lookups go through the overlay's index, which has to show the entries on disk
  // and the new ones together.
  map.overlay = &overlay;
  EXPECT_EQ(make("MSGS\\GENERAL.SCN"), 0);
  EXPECT_FALSE(folder.exists("Msgs/GENERAL.SCN"));
  EXPECT_TRUE(fileExists(map, "msgs\\general.scn"));
  // An entry that exists only in the overlay still counts as taken.
  EXPECT_EQ(make("MSGS\\GENERAL.SCN"), 5);
  EXPECT_EQ(make("NODIR\\NEW.HDR"), 3);
}

TEST(PathTest, PathsOfAnyLengthAndContent) {
  FixtureFolder folder;
  std::string odd(255, '\\');
  // Every third byte takes its own index as value, from 0 to 252, so control characters and bytes
  // above 127 stand between the separators. Index 0 supplies the only NUL, which gives error 3.
  for (std::size_t i = 0; i < odd.size(); i += 3) odd[i] = static_cast<char>(i);
  EXPECT_EQ(resolvePath(folder.paths(), Text(odd)).error, 3);
  EXPECT_FALSE(fileExists(folder.paths(), Text(odd)));
  // Replaces that NUL, so the same odd bytes now resolve without error and merely name nothing.
  odd[0] = 'x';
  for (char& c : odd) c = c == 0 ? 'y' : c;
  EXPECT_EQ(resolvePath(folder.paths(), Text(odd)).error, 0);
  EXPECT_FALSE(fileExists(folder.paths(), Text(odd)));
}

}  // namespace
}  // namespace quelmark
