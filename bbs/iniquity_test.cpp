/*
 * Checks the bytes of a message area record and the directory text in the configuration. A record
 * is made in two steps, fillIniquityTemplate for the settings and buildIniquityRecord for the
 * names and fixed values, and the tests compare the result with bytes placed by hand. The same
 * record serves one base after another, so what a step leaves alone matters as much as what it
 * writes.
 */
#include "bbs/iniquity.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "bbs/bbs.h"
#include "tests/support/records.h"

namespace quelmark {
namespace {

using testing::bytesOf;
using testing::fullSettings;
using testing::place;
using namespace std::string_view_literals;

TEST(IniquityRecordTest, OneFullBaseByteByByte) {
  IniquityAreaRecord record;
  fillIniquityTemplate(record, fullSettings());
  buildIniquityRecord(record, "Net |09chat area", "NCHAT", "C:\\MSGS\\NCHAT\\");

  std::vector<std::uint8_t> expected(299, 0);
  place(expected, 0, "\x10Net |09chat area"sv);
  place(expected, 41, "\x05NCHAT"sv);
  // The length byte stands in its own literal because C is a hex digit and would be read as part
  // of the escape.
  place(expected, 50,
        "\x0E"
        "C:\\MSGS\\NCHAT\\"sv);
  place(expected, 91, "\x09Sysop Sam"sv);
  place(expected, 128, "\x03s20"sv);
  place(expected, 149, "\x03s30"sv);
  // The low byte comes first: 500 is 0x01F4.
  place(expected, 170, "\xF4\x01"sv);  // 500; then the word 0 at 172
  place(expected, 195, "\x06"sv);      // REALNAME 0x02 | ALLOWPRIVATE 0x04
  place(expected, 196, "\x02"sv);
  place(expected, 197, "\x04"sv);
  place(expected, 198, "\x03"sv);  // the AKA key: the stored 2 plus one
  place(expected, 199, "\x05NCHAT"sv);
  EXPECT_EQ(bytesOf(record), expected);
  EXPECT_EQ(record.name(), "Net |09chat area");
  EXPECT_EQ(record.fileName(), "NCHAT");
  EXPECT_EQ(record.messagePath(), "C:\\MSGS\\NCHAT\\");
}

// A shorter text replaces its length byte and its own characters and leaves the rest. Numbers and
// flags are not kept: the 500 and the 0x06 of the first base become 0.
TEST(IniquityRecordTest, TheTemplateKeepsTheTailsOfLongerEarlierTexts) {
  IniquityAreaRecord record;
  BaseSettings first = fullSettings();
  first.acs = "s100|fs";
  fillIniquityTemplate(record, first);
  buildIniquityRecord(record, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh", "GENERALCHATTERBOXES",
                      "C:\\MSGS\\GENERALCHATTERBOXES\\");

  BaseSettings second;
  second.acs = "s2";
  fillIniquityTemplate(record, second);
  buildIniquityRecord(record, "Hi", "AB", "C:\\M\\AB\\");

  std::vector<std::uint8_t> expected(299, 0);
  // The first name has 44 characters and was cut to 40, ending in abcd; Hi then covers the first
  // two.
  place(expected, 0, "\x02HiCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"sv);
  place(expected, 41,
        "\x02"
        "ABNERALC"sv);
  place(expected, 50,
        "\x08"
        "C:\\M\\AB\\"
        "GENERALCHATTERBOXES\\"sv);
  // An empty sponsor changes just the length byte. The sv suffix keeps that leading zero, at which
  // a plain C string would end.
  place(expected, 91, "\x00Sysop Sam"sv);
  place(expected, 128, "\x02s200|fs"sv);
  place(expected, 149, "\x00s30"sv);
  place(expected, 196, "\x02"sv);
  place(expected, 197, "\x01"sv);  // no ORIGINLINENUM: 1
  place(expected, 198, "\x01"sv);  // no AKA: 1
  place(expected, 199,
        "\x02"
        "ABNERALCHATTERBO"sv);
  EXPECT_EQ(bytesOf(record), expected);
}

TEST(IniquityRecordTest, TheZeroTailIsWrittenAfreshAndBytes174To194NeverAre) {
  IniquityAreaRecord record;
  // A fresh record is zero already, so a nonzero fill is needed to tell written zeros from
  // untouched bytes.
  record.bytes.fill(0xAA);
  fillIniquityTemplate(record, fullSettings());
  buildIniquityRecord(record, "x", "x", "x\\");
  for (std::size_t i = 174; i <= 194; ++i) EXPECT_EQ(record.bytes[i], 0xAA) << i;
  for (std::size_t i = 216; i <= 298; ++i) EXPECT_EQ(record.bytes[i], 0) << i;
  EXPECT_EQ(getU16(record.bytes, 172), 0);
}

TEST(IniquityRecordTest, OnlyRealNameAndAllowPrivateReachTheFlags) {
  struct Case {
    std::uint16_t setting;
    std::uint8_t flags;
  } cases[] = {
      {option::kRealName, 0x02},
      {option::kAllowPrivate, 0x04},
      {option::kRealName | option::kAllowPrivate, 0x06},
      {option::kInternet, 0},
      {static_cast<std::uint16_t>(0x3FFF & ~(option::kRealName | option::kAllowPrivate)), 0},
  };
  for (const Case& c : cases) {
    IniquityAreaRecord record;
    // With all bits set beforehand, the test also shows that the byte is replaced and not merged
    // with its old value.
    record.bytes[195] = 0xFF;
    BaseSettings base;
    base.flags = c.setting;
    fillIniquityTemplate(record, base);
    EXPECT_EQ(record.bytes[195], c.flags) << "setting " << c.setting;
  }
}

TEST(IniquityRecordTest, TheAkaByteIsTheStoredIndexPlusOne) {
  struct Case {
    std::uint8_t stored;  // the AKA key minus one
    std::uint8_t written;
  } cases[] = {{0, 1}, {2, 3}, {255, 0}};  // no AKA or AKA=1; AKA=3; AKA=0 or 256
  // The sum is cut to one byte, so 255 + 1 = 256 is written as 0.
  for (const Case& c : cases) {
    IniquityAreaRecord record;
    BaseSettings base;
    base.aka = c.stored;
    fillIniquityTemplate(record, base);
    EXPECT_EQ(record.bytes[198], c.written) << int{c.stored};
  }
}

TEST(IniquityConfigTest, TheDataDirectoryIsAtOffset404) {
  IniquityConfig config;
  place(config.bytes, 404,
        "\x09"
        "C:\\IQ\\DAT"sv);
  EXPECT_EQ(config.dataDirectory(), "C:\\IQ\\DAT");
  config.setDataDirectory("DATA\\");
  EXPECT_EQ(config.bytes[404], 5);
  EXPECT_EQ(config.dataDirectory(), "DATA\\");
  // A length byte of 255 is the largest there is; the text then takes bytes 405 to 659, well
  // inside the record.
  config.bytes.fill(0xFF);
  EXPECT_EQ(config.dataDirectory().size(), 255u);
}

}  // namespace
}  // namespace quelmark
