/*
 * Pins how base.lst is read, first line by line and then as a whole file. The table cases hand
 * single lines to splitBaseLine and classifyLine; the counting tests write a list into a fixture
 * folder, open it as a TextFile and pass it to countBaseLines. In both lists a 0x1A byte ends the
 * text, so what follows it must be neither counted nor noted.
 */
#include "settings/baselist.h"

#include <gtest/gtest.h>

#include "tests/support/fixture.h"

namespace quelmark {
namespace {

// The blank that ends a field is looked for from the field's second character on. In the second
// case the tag ends at index 3 and the file name starts at index 4, itself a blank, which gives "
// DEF".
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
  // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
  // and E is one. The four bases are A, B, the line with a leading blank, and D, which has no line
  // end.
  folder.write("base.lst",
               "; bases\r\nA a one\r\n\r\n:ACS=s20\r\nB b two\r\n;x\r\n C c three\r\n:GROUP=A\r\n"
               "D d\x1a"
               "E e after the end\r\n");
  TextFile list;
  ASSERT_EQ(list.open(folder.paths(), "base.lst"), 0);
  Settings settings;
  EXPECT_EQ(countBaseLines(list, settings), 4u);
  EXPECT_TRUE(settings.wideInsertBefores.empty());
}

// The count is the one pass over every line: the dry run's warnings take
// the list's wide INSERTBEFORE lines from it, whatever the run did after it.
TEST(BaseLineTest, TheCountNotesEachWideInsertBeforeOfAnOverrideLine) {
  testing::FixtureFolder folder;
  folder.write("base.lst",
               ":INSERTBEFORE=70000\r\nA a one\r\n;:INSERTBEFORE=65537\r\n:insertbefore=$10002\r\n"
               "INSERTBEFORE=65538 x y\r\n:INSERTBEFOREX=65539\r\n: INSERTBEFORE=65540\r\n"
               ":INSERTBEFORE\r\n:INSERTBEFORE=end\r\n:INSERTBEFORE=5\r\n:INSERTBEFORE=-1\r\n"
               ":INSERTBEFORE=40000\x1a:INSERTBEFORE=65541\r\n");
  TextFile list;
  ASSERT_EQ(list.open(folder.paths(), "base.lst"), 0);
  Settings settings;
  // An entry from another file is there beforehand, to show that the count appends and keeps what
  // it finds.
  settings.wideInsertBefores.push_back({"quelmark.ini", 2, "65536"});
  EXPECT_EQ(countBaseLines(list, settings), 2u);
  std::string noted;
  for (const InsertBeforeLine& l : settings.wideInsertBefores) {
    noted += l.file + ":" + std::to_string(l.line) + "=" + l.value.str() + "|";
  }
  EXPECT_EQ(noted, "quelmark.ini:2=65536|base.lst:1=70000|base.lst:4=$10002|base.lst:12=40000|");
  EXPECT_EQ(settings.run.insertBefore, "END");  // noted, not applied
}

}  // namespace
}  // namespace quelmark
