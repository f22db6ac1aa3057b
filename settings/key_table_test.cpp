/*
 * Runs keys and values through applySetting and compares the whole outcome, not just the field a
 * key names. In the table tests, check applies a case's pairs in order to fresh settings, lets its
 * lambda change a second fresh copy, and compares the two as text. A lambda with an empty body
 * thus expects the pairs to end where fresh settings start. Tests with loops or steps of their own
 * look at the returned key, the insert position or a target other than settings.defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "tests/support/settings_text.h"

namespace quelmark {
namespace {

using namespace std::string_literals;
using testing::describe;
using testing::shown;

struct Case {
  std::vector<std::pair<std::string, std::string>> pairs;  // applied in order
  // A plain function pointer accepts only lambdas without captures, so a string shared with the
  // pairs has to live at namespace scope, like k25 and k60, or be built again inside the lambda.
  void (*expect)(Settings&);  // turns fresh settings into the expected ones
};

std::string label(const Case& c) {
  std::string out;
  for (const auto& [key, value] : c.pairs) out += shown(key) + "=" + shown(value) + " ";
  return out;
}

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Settings actual;
    for (const auto& [key, value] : c.pairs) applySetting(actual, actual.defaults, key, value);
    Settings expected;
    c.expect(expected);
    EXPECT_EQ(describe(actual), describe(expected)) << label(c);
  }
}

const std::string k25 = "abcdefghijklmnopqrstuvwxy";
// The case changes after 30 characters: a cut to 50 keeps 20 capitals, a cut to 36 keeps 6, and a
// change of case on the way would show too.
const std::string k60 = std::string(30, 'o') + std::string(30, 'O');

// Values that are too long are cut, not refused. Blanks around s255 and the byte E9 stay as given,
// and an empty value is stored as well, which is why x followed by nothing ends like fresh
// settings.
TEST(ApplySettingTest, TextsAndTheirWidths) {
  check({
      {{{"ACS", k25}}, [](Settings& s) { s.defaults.acs = "abcdefghijklmnopqrst"; }},
      {{{"acs", "s10"}}, [](Settings& s) { s.defaults.acs = "s10"; }},
      {{{"PostAcs", k25}}, [](Settings& s) { s.defaults.postAcs = "abcdefghijklmnopqrst"; }},
      {{{"MCIACS", k25}}, [](Settings& s) { s.defaults.mciAcs = "abcdefghijklmnopqrst"; }},
      {{{"SYSOPACS", k25}}, [](Settings& s) { s.defaults.sysopAcs = "abcdefghijklmnopqrst"; }},
      {{{"SYSOPACS", " s255 "}}, [](Settings& s) { s.defaults.sysopAcs = " s255 "; }},
      {{{"ORIGINLINE", k60}}, [](Settings& s) { s.defaults.originLine = k60.substr(0, 50); }},
      {{{"ORIGINLINE", "x"}, {"ORIGINLINE", ""}}, [](Settings&) {}},
      {{{"ORIGINLINE", "a=b"}}, [](Settings& s) { s.defaults.originLine = "a=b"; }},
      {{{"SPONSOR", k60}}, [](Settings& s) { s.defaults.sponsor = k60.substr(0, 36); }},
      {{{"SPONSOR", "Sysop \xE9"}}, [](Settings& s) { s.defaults.sponsor = "Sysop \xE9"; }},
  });
}

// Leading blanks, a sign and $ for hexadecimal are read, but a trailing blank makes a number
// unreadable. An unreadable number stores 0 instead of keeping the old value: 100 followed by abc
// ends with maxMessages at 0.
TEST(ApplySettingTest, Numbers) {
  // Numbers too large for their field keep the low bits: 70000 - 65536 = 4464 in 16 bits, 300 -
  // 256 = 44 in 8. AKA subtracts one first, so 258 gives 257 and then 1, while 0 and an empty
  // value give 255. ORIGINAKA subtracts nothing.
  check({
      {{{"MAXMESSAGES", " 500"}}, [](Settings& s) { s.defaults.maxMessages = 500; }},
      {{{"MAXMESSAGES", "100"}, {"MAXMESSAGES", "500 "}}, [](Settings&) {}},
      {{{"MAXMESSAGES", "$1F4"}}, [](Settings& s) { s.defaults.maxMessages = 500; }},
      {{{"MAXMESSAGES", "$1f4"}}, [](Settings& s) { s.defaults.maxMessages = 500; }},
      {{{"MAXMESSAGES", "70000"}}, [](Settings& s) { s.defaults.maxMessages = 4464; }},
      {{{"MAXMESSAGES", "-1"}}, [](Settings& s) { s.defaults.maxMessages = 65535; }},
      {{{"MAXMESSAGES", "+7"}}, [](Settings& s) { s.defaults.maxMessages = 7; }},
      {{{"MAXMESSAGES", "100"}, {"MAXMESSAGES", "abc"}}, [](Settings&) {}},
      {{{"MAXMESSAGES", "100"}, {"MAXMESSAGES", ""}}, [](Settings&) {}},
      {{{"MAXMESSAGES", "100"}, {"MAXMESSAGES", "2147483648"}}, [](Settings&) {}},
      {{{"ORIGINLINENUM", "257"}}, [](Settings& s) { s.defaults.originLineNum = 1; }},
      {{{"TEXTCOLOR", "300"}}, [](Settings& s) { s.defaults.textColor = 44; }},
      {{{"QUOTECOLOR", "-1"}}, [](Settings& s) { s.defaults.quoteColor = 255; }},
      {{{"TEARCOLOR", "$0F"}}, [](Settings& s) { s.defaults.tearColor = 15; }},
      {{{"originlinecolor", "  9"}}, [](Settings& s) { s.defaults.originLineColor = 9; }},
      {{{"AKA", "1"}}, [](Settings& s) { s.defaults.aka = 0; }},
      {{{"AKA", "3"}}, [](Settings& s) { s.defaults.aka = 2; }},
      {{{"AKA", "0"}}, [](Settings& s) { s.defaults.aka = 255; }},
      {{{"AKA", ""}}, [](Settings& s) { s.defaults.aka = 255; }},
      {{{"AKA", "258"}}, [](Settings& s) { s.defaults.aka = 1; }},
      {{{"ORIGINAKA", "3"}}, [](Settings& s) { s.defaults.originAka = 3; }},
      {{{"ORIGINAKA", "0"}}, [](Settings& s) { s.defaults.originAka = 0; }},
      {{{"ORIGINAKA", "70000"}}, [](Settings& s) { s.defaults.originAka = 4464; }},
  });
}

// The settings keep the value as written; the position is its low 16 bits.
TEST(ApplySettingTest, InsertPosition) {
  // 40000 - 65536 = -25536, and 65535 becomes -1, the same number as kInsertAtEnd. In the last row
  // the 5 must not survive: "END " with its blank is neither END nor a number, so the position is
  // 0.
  struct {
    std::vector<const char*> values;  // applied in order
    std::int32_t position;
  } cases[] = {
      {{}, kInsertAtEnd},  {{"end"}, kInsertAtEnd}, {{"End"}, kInsertAtEnd},
      {{"END", "5"}, 5},   {{"65537"}, 1},          {{"40000"}, -25536},
      {{"32768"}, -32768}, {{"65535"}, -1},         {{"$FFFF0003"}, 3},
      {{"5", "END "}, 0},  {{"5", "last"}, 0},      {{"5", "2147483648"}, 0},
  };
  for (const auto& c : cases) {
    Settings settings;
    for (const char* value : c.values) {
      EXPECT_EQ(applySetting(settings, settings.defaults, "InsertBefore", value), "INSERTBEFORE");
    }
    const std::string last = c.values.empty() ? "END" : c.values.back();
    EXPECT_EQ(settings.run.insertBefore, Text(last)) << last;
    EXPECT_EQ(insertPositionOf(settings.run.insertBefore), c.position) << last;
    // This comparison takes in givenKeys, so a run-wide key must not be marked as given in the
    // target base either.
    EXPECT_EQ(settings.defaults, BaseSettings{}) << last;
  }
}

// bbsPath and tosserPath gain a backslash unless they end in one, even when empty or written with
// slashes; echomailPath gains none but is upper-cased, with the byte E9 left alone. An empty GROUP
// sets the letter back to 0, whereas an unknown BBS or tosser name leaves the earlier choice
// standing.
TEST(ApplySettingTest, PathsGroupAndKinds) {
  check({
      {{{"BBSPATH", "C:\\BBS"}}, [](Settings& s) { s.run.bbsPath = "C:\\BBS\\"; }},
      {{{"BBSPATH", "c:\\bbs\\"}}, [](Settings& s) { s.run.bbsPath = "c:\\bbs\\"; }},
      {{{"BBSPATH", ""}}, [](Settings& s) { s.run.bbsPath = "\\"; }},
      {{{"TOSSERPATH", "/home/sysop/gecho"}},
       [](Settings& s) { s.run.tosserPath = "/home/sysop/gecho\\"; }},
      {{{"TOSSERPATH", "D:\\Gecho\\"}}, [](Settings& s) { s.run.tosserPath = "D:\\Gecho\\"; }},
      {{{"ECHOMAILPATH", "c:\\fido\\msgs"}},
       [](Settings& s) { s.run.echomailPath = "C:\\FIDO\\MSGS"; }},
      {{{"ECHOMAILPATH", "m\xE9l\\"}}, [](Settings& s) { s.run.echomailPath = "M\xE9L\\"; }},
      {{{"GROUP", "abc"}}, [](Settings& s) { s.run.groupLetter = 'a'; }},
      {{{"GROUP", "B"}, {"GROUP", ""}}, [](Settings&) {}},
      {{{"BBSSOFTWARE", "renegade"}}, [](Settings& s) { s.run.bbsKind = BbsKind::renegade; }},
      {{{"BBSSOFTWARE", "Iniquity"}}, [](Settings& s) { s.run.bbsKind = BbsKind::iniquity; }},
      {{{"BBSSOFTWARE", "INIQUITY"}, {"BBSSOFTWARE", "Wildcat"}},
       [](Settings& s) { s.run.bbsKind = BbsKind::iniquity; }},
      {{{"BBSSOFTWARE", "INIQUITY"}, {"BBSSOFTWARE", "RENEGADE "}},
       [](Settings& s) { s.run.bbsKind = BbsKind::iniquity; }},
      {{{"TOSSER", "gecho"}}, [](Settings& s) { s.run.tosserKind = TosserKind::gecho; }},
      {{{"TOSSER", "squish"}}, [](Settings&) {}},
      {{{"TOSSER", "hpt"}}, [](Settings& s) { s.run.tosserKind = TosserKind::hpt; }},
      {{{"TOSSER", "CrashMail"}}, [](Settings& s) { s.run.tosserKind = TosserKind::crashmail; }},
      {{{"TOSSER", "HPT"}, {"TOSSER", "crashmail2"}},
       [](Settings& s) { s.run.tosserKind = TosserKind::hpt; }},
      {{{"TOSSERCONFIG", "/etc/fido/config"}, {"TOSSERAREAS", "areas"}, {"TOSSERAKA", "21:1/999"}},
       [](Settings& s) {
         s.run.tosserConfig = "/etc/fido/config";
         s.run.tosserAreas = "areas";
         s.run.tosserAka = "21:1/999";
       }},
      {{{"CONNECTION", "2:250/1.3"}, {"Connection", ""}},
       [](Settings& s) {
         // CONNECTION appends instead of replacing, and an empty value still adds an entry, with
         // zeros in its four parts.
         s.connections.entries = {{2, 250, 1, 3}, {0, 0, 0, 0}};
       }},
  });
}

// ASK goes first where a word is refused because it stores 1: the 1 must remain, while a wrong
// reset to 0 would look like NO.
TEST(ApplySettingTest, Words) {
  check({
      {{{"ANONYMOUS", "ASK"}, {"ANONYMOUS", "no"}}, [](Settings&) {}},
      {{{"ANONYMOUS", "ask"}}, [](Settings& s) { s.defaults.anonymous = 1; }},
      {{{"ANONYMOUS", "Forced"}}, [](Settings& s) { s.defaults.anonymous = 2; }},
      {{{"ANONYMOUS", "dearabby"}}, [](Settings& s) { s.defaults.anonymous = 3; }},
      {{{"ANONYMOUS", "ANYNAME"}}, [](Settings& s) { s.defaults.anonymous = 4; }},
      {{{"ANONYMOUS", "ASK"}, {"ANONYMOUS", "Dear Abby"}},
       [](Settings& s) { s.defaults.anonymous = 1; }},
      {{{"ANONYMOUS", "ASK"}, {"ANONYMOUS", ""}}, [](Settings& s) { s.defaults.anonymous = 1; }},
      {{{"ANONYMOUS", "ASK"}, {"ANONYMOUS", "2"}}, [](Settings& s) { s.defaults.anonymous = 1; }},
  });
}

TEST(ApplySettingTest, EveryOptionOwnsItsBit) {
  struct {
    const char* key;
    std::uint16_t bit;
  } options[] = {
      {"REALNAME", 1u << 0},     {"INTERNET", 1u << 1},    {"FILTER", 1u << 2},
      {"STRIPORIGIN", 1u << 3},  {"STRIPSEENBY", 1u << 4}, {"STRIPKLUDGE", 1u << 5},
      {"ALLOWPRIVATE", 1u << 6}, {"ADDORIGIN", 1u << 8},   {"SECURITY", 1u << 9},
      {"VISIBLE", 1u << 10},     {"TINYSB", 1u << 11},     {"CHECKSB", 1u << 12},
      {"HIDESB", 1u << 13},
  };
  // Each key is tried from both sides: from 0, TRUE must set its bit alone, and from 0xFFFF, false
  // must clear its bit alone. For FILTER that gives 0x0004 and then 0xFFFB.
  for (const auto& option : options) {
    BaseSettings base;
    Settings settings;
    applySetting(settings, base, option.key, "TRUE");
    EXPECT_EQ(base.flags, option.bit) << option.key;
    base.flags = 0xFFFF;
    applySetting(settings, base, option.key, "false");
    // The ~ works on a promoted int and sets its upper bits too; the mask brings the value back to
    // 16 bits.
    EXPECT_EQ(base.flags, 0xFFFF & ~option.bit) << option.key;
  }
}

// Refused words are tried with the bit clear and with it set, since they must keep it either way.
TEST(ApplySettingTest, OptionWordsInAnyCaseAndNothingElse) {
  check({
      {{{"REALNAME", "true"}}, [](Settings& s) { s.defaults.flags = option::kRealName; }},
      {{{"realname", "True"}}, [](Settings& s) { s.defaults.flags = option::kRealName; }},
      {{{"REALNAME", "Yes"}}, [](Settings&) {}},
      {{{"REALNAME", "TRUE"}, {"REALNAME", "Yes"}},
       [](Settings& s) { s.defaults.flags = option::kRealName; }},
      {{{"REALNAME", "TRUE "}}, [](Settings&) {}},
      {{{"REALNAME", "TRUE"}, {"REALNAME", " FALSE"}},
       [](Settings& s) { s.defaults.flags = option::kRealName; }},
      {{{"SECURITY", "TRUE"}, {"SECURITY", "FALSE"}}, [](Settings&) {}},
      {{{"SECURITY", "TRUE"}, {"HIDESB", "TRUE"}, {"SECURITY", "FALSE"}},
       [](Settings& s) { s.defaults.flags = option::kHideSeenBy; }},
  });
}

// "ACS\0"s has four characters, and a comparison that stopped at the zero byte would take it for
// ACS. The DRIVE cases probe the letter's edges: none, two, a digit, and [, the character right
// after Z.
TEST(ApplySettingTest, KeysMatchWholeAndInAnyCase) {
  check({
      {{{"Acs", "x"}}, [](Settings& s) { s.defaults.acs = "x"; }},
      {{{"ACS ", "x"}}, [](Settings&) {}},
      {{{" ACS", "x"}}, [](Settings&) {}},
      {{{"AC", "x"}}, [](Settings&) {}},
      {{{"ACSX", "x"}}, [](Settings&) {}},
      {{{":ACS", "x"}}, [](Settings&) {}},
      {{{" ;ACS", "x"}}, [](Settings&) {}},
      {{{"", "x"}}, [](Settings&) {}},
      {{{"ACS\0"s, "x"}}, [](Settings&) {}},
      {{{"COLOR", "7"}}, [](Settings&) {}},
      {{{"ORIGINLINENUMBER", "7"}}, [](Settings&) {}},
      {{{"DRIVE", "/x"}}, [](Settings&) {}},
      {{{"DRIVECC", "/x"}}, [](Settings&) {}},
      {{{"DRIVE1", "/x"}}, [](Settings&) {}},
      {{{"DRIVE[", "/x"}}, [](Settings&) {}},
  });
}

// The index is the letter's distance from A: C is 2, Z is 25. The directory is not cut at 255
// characters and gains no backslash.
TEST(ApplySettingTest, DriveKeysTakeTheHostDirectoryAsWritten) {
  const std::string long255 = "/" + std::string(254, 'D');
  check({
      {{{"DRIVEC", "/home/Sysop/Dos C "}},
       [](Settings& s) { s.paths.drives[2] = "/home/Sysop/Dos C "; }},
      {{{"drivez", "dos/z"}}, [](Settings& s) { s.paths.drives[25] = "dos/z"; }},
      {{{"DriveA", "/a"}, {"DRIVEA", "/b"}}, [](Settings& s) { s.paths.drives[0] = "/b"; }},
      {{{"DRIVEC", long255}}, [](Settings& s) { s.paths.drives[2] = "/" + std::string(254, 'D'); }},
      // An empty value takes the drive away: it must not map to the root.
      {{{"DRIVEC", "/c"}, {"DRIVEC", ""}}, [](Settings&) {}},
  });
}

// The target is a base apart from settings.defaults, as it is for an override line. Run-wide keys
// and drives must still land in settings, while ACS must change the passed base and leave the
// defaults alone.
TEST(ApplySettingTest, RunWideKeysReachTheRunWhateverTheTarget) {
  Settings settings;
  BaseSettings other;
  applySetting(settings, other, "GROUP", "N");
  applySetting(settings, other, "CONNECTION", "1:2/3");
  applySetting(settings, other, "INSERTBEFORE", "4");
  applySetting(settings, other, "DRIVED", "/d");
  applySetting(settings, other, "ACS", "s20");
  EXPECT_EQ(settings.run.groupLetter, 'N');
  EXPECT_EQ(settings.connections.entries.size(), 1u);
  EXPECT_EQ(settings.run.insertBefore, "4");
  EXPECT_EQ(settings.paths.drives[3], "/d");
  EXPECT_EQ(other.acs, "s20");
  EXPECT_EQ(settings.defaults, BaseSettings{});
}

}  // namespace
}  // namespace quelmark
