#include "bbs/renegade.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include <unistd.h>

#include "bbs/bbs.h"
#include "bbs/testing.h"
#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::bytesOf;
using testing::FixtureFolder;
using testing::fullSettings;
using testing::place;
using namespace std::string_view_literals;

TEST(RenegadeRecordTest, OneFullBaseByteByByte) {
  FixtureFolder folder;
  folder.write("MBASES.DAT", std::string(5 * 272, '\x55'));
  BbsState bbs;
  ASSERT_EQ(bbs.messageBases.open(folder.paths(), "MBASES.DAT"), 0);

  fillRenegadeTemplate(bbs.renegadeTemplate, fullSettings());
  buildRenegadeRecord(bbs, BbsKind::renegade, "Net |09chat area", "NCHAT", "C:\\MSGS\\NCHAT\\");

  std::vector<std::uint8_t> expected(272, 0);
  place(expected, 0, "\x10Net |09chat area"sv);
  place(expected, 41, "\x05NCHAT"sv);
  place(expected, 50,
        "\x0E"
        "C:\\MSGS\\NCHAT\\"sv);
  place(expected, 91, "\x03s20"sv);
  place(expected, 112, "\x03s30"sv);
  place(expected, 133, "\x03s40"sv);
  place(expected, 154, "\x04s255"sv);
  place(expected, 175, "\xF4\x01"sv);  // 500
  place(expected, 177, "\x03"sv);      // DEARABBY
  place(expected, 199, "\xFA\x09"sv);  // 0x0002|0x0008|0x0010|0x0020|0x0040|0x0080|0x0100|0x0800
  place(expected, 201, "\x01"sv);
  place(expected, 203, "\x13Quelmark test board"sv);
  place(expected, 254, "\x07\x03\x09\x0E"sv);
  place(expected, 258, "\x02"sv);
  place(expected, 259, "\x05"sv);  // five records in the file
  EXPECT_EQ(bytesOf(bbs.renegadeTemplate), expected);

  const RenegadeAreaRecord& record = bbs.renegadeTemplate;
  EXPECT_EQ(record.name(), "Net |09chat area");
  EXPECT_EQ(record.fileName(), "NCHAT");
  EXPECT_EQ(record.messagePath(), "C:\\MSGS\\NCHAT\\");
  EXPECT_EQ(record.acs(), "s20");
  EXPECT_EQ(record.anonymous(), 3);
  EXPECT_EQ(record.aka(), 2);
  EXPECT_EQ(record.originLine(), "Quelmark test board");
  EXPECT_EQ(record.serialNumber(), 5);
}

TEST(RenegadeRecordTest, TheTemplateKeepsTheTailsOfLongerEarlierTexts) {
  BbsState bbs;
  BaseSettings first = fullSettings();
  first.acs = "s100|fs";
  first.originLine = "A long origin line of the first base";
  fillRenegadeTemplate(bbs.renegadeTemplate, first);
  buildRenegadeRecord(bbs, BbsKind::none, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh",
                      "GENERALC", "C:\\MSGS\\GENERALC\\");

  BaseSettings second;  // everything zero or empty
  second.acs = "s2";
  second.originLine = "Short";
  fillRenegadeTemplate(bbs.renegadeTemplate, second);
  buildRenegadeRecord(bbs, BbsKind::none, "Hi", "AB", "C:\\M\\AB\\");

  std::vector<std::uint8_t> expected(272, 0);
  place(expected, 0, "\x02HiCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"sv);
  place(expected, 41,
        "\x02"
        "ABNERALC"sv);
  place(expected, 50,
        "\x08"
        "C:\\M\\AB\\"
        "GENERALC\\"sv);
  place(expected, 91, "\x02s200|fs"sv);
  place(expected, 112, "\x00s30"sv);
  place(expected, 133, "\x00s40"sv);
  place(expected, 154, "\x04s255"sv);  // no SYSOPACS: the sysop's level alone
  place(expected, 201, "\x01"sv);
  place(expected, 203, "\x05Shortg origin line of the first base"sv);
  // maxMessages, anonymous, flags, colours, aka: zero from the second base;
  // the serial number was never written (no RENEGADE kind); both zero
  // ranges stay zero.
  EXPECT_EQ(bytesOf(bbs.renegadeTemplate), expected);
  EXPECT_EQ(bbs.renegadeTemplate.name(), "Hi");
  EXPECT_EQ(bbs.renegadeTemplate.fileName(), "AB");
}

TEST(RenegadeRecordTest, EachOptionReachesItsOwnFlagBit) {
  struct Case {
    std::uint16_t setting;
    std::uint16_t flags;
  } cases[] = {
      {option::kRealName, 0x0002},
      {option::kInternet, 0x0008},
      {option::kFilter, 0x0010},
      {option::kStripKludge, 0x0020},
      {option::kStripSeenBy, 0x0040},
      {option::kStripOrigin, 0x0080},
      {option::kAllowPrivate, 0x0100},
      {option::kAddOrigin, 0x0800},
      {1u << 7, 0},
      {option::kSecurity, 0},
      {option::kVisible, 0},
      {option::kTinySeenBy, 0},
      {option::kCheckSeenBy, 0},
      {option::kHideSeenBy, 0},
  };
  for (const Case& c : cases) {
    RenegadeAreaRecord record;
    record.bytes[199] = 0xFF;  // a fresh set for every base
    record.bytes[200] = 0xFF;
    BaseSettings base;
    base.flags = c.setting;
    fillRenegadeTemplate(record, base);
    EXPECT_EQ(getU16(record.bytes, 199), c.flags) << "setting " << c.setting;
  }
}

TEST(RenegadeRecordTest, TheAkaIndexIsStoredAsTheSettingsHoldIt) {
  for (std::uint8_t aka : {0, 2, 255}) {
    RenegadeAreaRecord record;
    BaseSettings base;
    base.aka = aka;
    fillRenegadeTemplate(record, base);
    EXPECT_EQ(record.bytes[258], aka);
  }
}

TEST(RenegadeRecordTest, TheSerialNumberIsTheRecordCountsLowWord) {
  FixtureFolder folder;
  // 65537 records: a sparse file, so that it costs no disk.
  folder.write("MBASES.DAT", std::string(""));
  ASSERT_EQ(truncate(folder.file("MBASES.DAT").c_str(), 65537 * 272), 0);
  BbsState bbs;
  ASSERT_EQ(bbs.messageBases.open(folder.paths(), "MBASES.DAT"), 0);
  buildRenegadeRecord(bbs, BbsKind::renegade, "x", "x", "x\\");
  EXPECT_EQ(bbs.renegadeTemplate.serialNumber(), 1);
}

TEST(RenegadeRecordTest, ARenegadeKindWithoutMbasesOpenStopsWith103) {
  BbsState bbs;
  Stop stop =
      testing::stopOf([&] { buildRenegadeRecord(bbs, BbsKind::renegade, "x", "x", "x\\"); });
  EXPECT_EQ(stop.code, 103);
}

TEST(RenegadeConfigTest, ReadsItsThreeFieldsAtTheirOffsets) {
  RenegadeConfig config;
  place(config.bytes, 0,
        "\x0A"
        "C:\\RG\\DATA"sv);
  place(config.bytes, 6448, "\x02\x00\xFA\x00\x01\x00\x00\x00"sv);           // 2:250/1
  place(config.bytes, 6448 + 20 * 8, "\x01\x00\x02\x00\x03\x01\x04\x00"sv);  // 1:2/259.4
  place(config.bytes, 6616,
        "\x08"
        "C:\\MSGS\\"sv);
  EXPECT_EQ(config.dataDirectory(), "C:\\RG\\DATA");
  EXPECT_EQ(config.messageRoot(), "C:\\MSGS\\");
  EXPECT_EQ(config.address(0), (NodeAddress{2, 250, 1, 0}));
  EXPECT_EQ(config.address(20), (NodeAddress{1, 2, 259, 4}));
  EXPECT_EQ(config.address(21), NodeAddress{});  // beyond the table
  EXPECT_EQ(config.address(255), NodeAddress{});
}

TEST(RenegadeConfigTest, AnyLengthByteStaysInsideTheRecord) {
  RenegadeConfig config;
  config.bytes.fill(0xFF);
  EXPECT_EQ(config.dataDirectory().size(), 255u);
  EXPECT_EQ(config.messageRoot().size(), 255u);
}

TEST(RenegadeConfigTest, TheSettersWriteWhatTheGettersRead) {
  RenegadeConfig config;
  config.setDataDirectory("RG\\DATA\\");
  config.setMessageRoot("MSGS\\");
  config.setAddress(3, NodeAddress{21, 4, 100, 7});
  EXPECT_EQ(config.dataDirectory(), "RG\\DATA\\");
  EXPECT_EQ(config.messageRoot(), "MSGS\\");
  EXPECT_EQ(config.address(3), (NodeAddress{21, 4, 100, 7}));
  EXPECT_EQ(config.bytes[0], 8);
  EXPECT_EQ(config.bytes[6616], 5);
  EXPECT_EQ(config.bytes[6448 + 24], 21);
}

}  // namespace
}  // namespace quelmark
