#include "platform/paths.h"

#include <gtest/gtest.h>

#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;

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
  EXPECT_EQ(resolvePath(map, "base.lst").path, folder.file("BASE.LST"));
}

TEST(PathTest, WildcardsAreOrdinaryCharacters) {
  FixtureFolder folder;
  folder.write("ABC", std::string("x"));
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
  EXPECT_EQ(makeDirectory(map, "MSGS\\GENERALCHAT"), 5);  // exists already
  EXPECT_EQ(makeDirectory(map, "NODIR\\NEW"), 3);
  EXPECT_EQ(makeDirectory(map, "Q:\\NEW"), 15);
}

TEST(PathTest, PathsOfAnyLengthAndContent) {
  FixtureFolder folder;
  std::string odd(255, '\\');
  for (std::size_t i = 0; i < odd.size(); i += 3) odd[i] = static_cast<char>(i);
  EXPECT_EQ(resolvePath(folder.paths(), Text(odd)).error, 3);
  EXPECT_FALSE(fileExists(folder.paths(), Text(odd)));
  odd[0] = 'x';
  for (char& c : odd) c = c == 0 ? 'y' : c;
  EXPECT_EQ(resolvePath(folder.paths(), Text(odd)).error, 0);
  EXPECT_FALSE(fileExists(folder.paths(), Text(odd)));
}

}  // namespace
}  // namespace quelmark
