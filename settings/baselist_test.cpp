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
  EXPECT_EQ(countBaseLines(list), 4u);
}

}  // namespace
}  // namespace quelmark
