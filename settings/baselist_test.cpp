#include "settings/baselist.h"

#include <gtest/gtest.h>

#include "tests/support/fixture.h"

namespace quelmark {
namespace {

TEST(BaseLineTest, SplitsAtSingleBlanks) {
  struct Case {
    const char* line;
    const char* tag;
    const char* fileName;
    const char* description;
  } cases[] = {
      {"abc def Some text", "ABC", "def", "Some text"},
      {"ABC  DEF Some text", "ABC", " DEF", "Some text"},
      {"ABC DEF  Some text ", "ABC", "DEF", " Some text "},
      {"ABC\tDEF x", "ABC\tDEF", "x", ""},
      {" abc def x", " ABC", "def", "x"},
      {"net_chat NCHAT Net |09chat area", "NET_CHAT", "NCHAT", "Net |09chat area"},
      {"TAG", "TAG", "", ""},
      {"TAG FILE", "TAG", "FILE", ""},
      {"TAG FILE ", "TAG", "FILE", ""},
      {"TAG ", "TAG", "", ""},
      {"T F a;b:c", "T", "F", "a;b:c"},
      {"  ", " ", "", ""},
  };
  for (const Case& c : cases) {
    BaseLine base = splitBaseLine(c.line);
    EXPECT_EQ(base.tag, c.tag) << "line '" << c.line << "'";
    EXPECT_EQ(base.fileName, c.fileName) << "line '" << c.line << "'";
    EXPECT_EQ(base.description, c.description) << "line '" << c.line << "'";
  }
}

TEST(BaseLineTest, TheFirstCharacterDecidesTheKind) {
  EXPECT_EQ(classifyLine(""), LineKind::empty);
  EXPECT_EQ(classifyLine(";x"), LineKind::comment);
  EXPECT_EQ(classifyLine(":ACS=s20"), LineKind::override);
  EXPECT_EQ(classifyLine(" ;x"), LineKind::base);
  EXPECT_EQ(classifyLine("A B ;:"), LineKind::base);
}

TEST(BaseLineTest, CountsBaseLinesOverTheWholeList) {
  testing::FixtureFolder folder;
  folder.write("base.lst",
               "; bases\r\nA a one\r\n\r\n:ACS=s20\r\nB b two\r\n;x\r\n C c three\r\n:GROUP=A\r\n"
               "D d\x1a"
               "E e after the end\r\n");
  TextFile list;
  ASSERT_EQ(list.open(folder.paths(), "base.lst"), 0);
  Settings settings;
  EXPECT_EQ(countBaseLines(list, settings), 4u);
  EXPECT_TRUE(settings.insertBeforeLines.empty());
}

// The count is the one pass over every line: the dry run's warnings take
// the list's INSERTBEFORE lines from it, whatever the run did after it.
TEST(BaseLineTest, TheCountNotesEachInsertBeforeOfAnOverrideLine) {
  testing::FixtureFolder folder;
  folder.write("base.lst",
               ":INSERTBEFORE=70000\r\nA a one\r\n;:INSERTBEFORE=3\r\n:insertbefore= end\r\n"
               "INSERTBEFORE=4 x y\r\n:INSERTBEFOREX=5\r\n: INSERTBEFORE=6\r\n:INSERTBEFORE\r\n"
               ":INSERTBEFORE=7\x1a:INSERTBEFORE=8\r\n");
  TextFile list;
  ASSERT_EQ(list.open(folder.paths(), "base.lst"), 0);
  Settings settings;
  settings.insertBeforeLines.push_back({"quelmark.ini", 2, "9"});
  EXPECT_EQ(countBaseLines(list, settings), 2u);
  std::string noted;
  for (const InsertBeforeLine& l : settings.insertBeforeLines) {
    noted += l.file + ":" + std::to_string(l.line) + "=" + l.value.str() + "|";
  }
  EXPECT_EQ(noted, "quelmark.ini:2=9|base.lst:1=70000|base.lst:4= end|base.lst:8=|base.lst:9=7|");
  EXPECT_EQ(settings.run.insertBefore, "END");  // noted, not applied
}

}  // namespace
}  // namespace quelmark
