#include "bbs/renegade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "bbs/bbs.h"
#include "tests/support/fixture.h"
#include "tests/support/records.h"

namespace quelmark {
namespace {

using testing::bytesOf;
using testing::FixtureFolder;
using testing::fullSettings;
using testing::place;
using namespace std::string_view_literals;

// MBASES.DAT in DATA\\ holding `records`, opened as a run opens it on a
// board of `layout`.
void openBoard(const FixtureFolder& folder, BbsState& bbs, RenegadeLayout layout,
               const std::vector<std::uint8_t>& records) {
  // The file has to be on disk before openBbsFiles runs. The data directory is given directly, so
  // no RENEGADE.DAT is written here.
  folder.write("DATA/MBASES.DAT", records);
  bbs.renegadeConfig = RenegadeConfig(layout);
  bbs.renegadeDataDirectory = "DATA";
  Settings settings;
  settings.paths = folder.paths();
  settings.run.bbsKind = BbsKind::renegade;
  openBbsFiles(bbs, settings);
}

// Goes with fullSharedFields(), which spells out the bytes of exactly these three texts; change
// both together. The templates must be filled from the settings before this call.
void buildFullBase(BbsState& bbs) {
  buildRenegadeRecord(bbs, BbsKind::renegade, "Net |09chat area", "NCHAT", "C:\\MSGS\\NCHAT\\");
}

// The fields at 0 to 257 of buildFullBase with fullSettings(), where both
// records keep them, with the record's `flags`.
std::vector<std::uint8_t> fullSharedFields(std::size_t size, std::string_view flags) {
  // Starts from zeros, so each byte that is not placed below is expected to be zero. The texts are
  // a length byte followed by the characters: \x10 is 16, the length of the base name.
  std::vector<std::uint8_t> expected(size, 0);
  place(expected, 0, "\x10Net |09chat area"sv);
  place(expected, 41, "\x05NCHAT"sv);
  // The length stands in a literal of its own because the C after it is a hex digit and would
  // otherwise be read as part of the escape. The later split literals have the same reason.
  place(expected, 50,
        "\x0E"
        "C:\\MSGS\\NCHAT\\"sv);
  place(expected, 91, "\x03s20"sv);
  place(expected, 112, "\x03s30"sv);
  place(expected, 133, "\x03s40"sv);
  place(expected, 154, "\x04s255"sv);
  place(expected, 175, "\xF4\x01"sv);  // 500
  place(expected, 177, "\x03"sv);      // DEARABBY
  place(expected, 199, flags);
  place(expected, 201, "\x01"sv);  // echomail
  place(expected, 203, "\x13Quelmark test board"sv);
  // Text, quote, tear and origin line colours, 7, 3, 9 and 14 in fullSettings(). They end at 257,
  // the last offset that both record sizes share.
  place(expected, 254, "\x07\x03\x09\x0E"sv);
  return expected;
}

TEST(RenegadeRecordTest, OneFullBaseByteByByte) {
  FixtureFolder folder;
  BbsState bbs;
  // Filling the records with 0x55 makes the number at offset 259 read 0x5555 in all five, so the
  // new base must get 0x5556, stored low byte first as 56 55.
  openBoard(folder, bbs, RenegadeLayout::older, std::vector<std::uint8_t>(5 * 272, 0x55));
  fillRenegadeTemplate(bbs.renegadeTemplate, fullSettings());
  buildFullBase(bbs);

  // 0x0002|0x0008|0x0010|0x0020|0x0040|0x0080|0x0100|0x0800
  std::vector<std::uint8_t> expected = fullSharedFields(272, "\xFA\x09"sv);
  place(expected, 258, "\x02"sv);
  place(expected, 259, "\x56\x55"sv);  // one above the largest number in the file, 0x5555
  EXPECT_EQ(bytesOf(bbs.renegadeTemplate), expected);

  // The same image read through the getters, which shows that their offsets agree with the ones
  // the fill and build functions write to.
  const RenegadeAreaRecord& record = bbs.renegadeTemplate;
  EXPECT_EQ(record.name(), "Net |09chat area");
  EXPECT_EQ(record.fileName(), "NCHAT");
  EXPECT_EQ(record.messagePath(), "C:\\MSGS\\NCHAT\\");
  EXPECT_EQ(record.acs(), "s20");
  EXPECT_EQ(record.anonymous(), 3);
  EXPECT_EQ(record.aka(), 2);
  EXPECT_EQ(record.originLine(), "Quelmark test board");
  EXPECT_EQ(record.serialNumber(), 0x5556);
}

// The 413-byte record of the later builds, from the facts of its layout.
TEST(RenegadeRecordTest, OneFullLaterBaseByteByByte) {
  FixtureFolder folder;
  std::vector<std::uint8_t> old(413, 0);
  // Two different numbers tell the layouts apart: reading offset 411 gives 41 and so 42 for the
  // new base, while reading 259 would give 901.
  putU16(old, 411, 41);   // the QWK index
  putU16(old, 259, 900);  // where the older record keeps it: no number here
  BbsState bbs;
  openBoard(folder, bbs, RenegadeLayout::later, old);
  fillRenegadeLaterTemplate(bbs.renegadeLaterTemplate, fullSettings());
  buildFullBase(bbs);

  // 0x0001|0x0400|0x0004|0x0040|0x0080|0x0100|0x0008|0x0200; 178: the
  // password, empty; 258: the message read menu, 0; 401: no pre-post file.
  std::vector<std::uint8_t> expected = fullSharedFields(413, "\xCD\x07"sv);
  // \x29 is 41 characters and \x0F is 15. fullSettings() assigns no quote texts, yet both are
  // expected in the record.
  place(expected, 259, "\x29|03Quoting message from |11@F |03to |11@T"sv);
  place(expected, 330, "\x0F|03on |11@D|03."sv);
  place(expected, 410, "\x02"sv);
  place(expected, 411, "\x2A"sv);  // one above the file's 41
  EXPECT_EQ(bytesOf(bbs.renegadeLaterTemplate), expected);

  const RenegadeLaterAreaRecord& record = bbs.renegadeLaterTemplate;
  EXPECT_EQ(record.aka(), 2);
  EXPECT_EQ(record.qwkIndex(), 42);
  EXPECT_EQ(record.quoteStart(), "|03Quoting message from |11@F |03to |11@T");
  EXPECT_EQ(record.quoteEnd(), "|03on |11@D|03.");
  // 0x017F is bits 0 to 6 and bit 8, the eight options that have a place in the record. Bit 7 and
  // the bits from 9 up are on in fullSettings() but must not come back, nor leave anything in
  // otherFlags().
  EXPECT_EQ(record.optionFlags(), fullSettings().flags & 0x017F);
  EXPECT_EQ(record.otherFlags(), 0);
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
  Settings settings;
  applySetting(settings, second, "ORIGINLINE", "Short");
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

// One option at a time, so two swapped bits cannot cancel out as they would with all options on.
// The last six rows are setting bits that must leave the flag word zero in both records.
TEST(RenegadeRecordTest, EachOptionReachesItsOwnFlagBit) {
  struct Case {
    std::uint16_t setting;
    std::uint16_t flags;
    std::uint16_t laterFlags;  // of the 413-byte record
  } cases[] = {
      {option::kRealName, 0x0002, 0x0001},
      {option::kInternet, 0x0008, 0x0400},
      {option::kFilter, 0x0010, 0x0004},
      {option::kStripKludge, 0x0020, 0x0040},
      {option::kStripSeenBy, 0x0040, 0x0080},
      {option::kStripOrigin, 0x0080, 0x0100},
      {option::kAllowPrivate, 0x0100, 0x0008},
      {option::kAddOrigin, 0x0800, 0x0200},
      {1u << 7, 0, 0},
      {option::kSecurity, 0, 0},
      {option::kVisible, 0, 0},
      {option::kTinySeenBy, 0, 0},
      {option::kCheckSeenBy, 0, 0},
      {option::kHideSeenBy, 0, 0},
  };
  for (const Case& c : cases) {
    RenegadeAreaRecord record;
    RenegadeLaterAreaRecord later;
    // All flag bits are on before the fill. A fill that only added bits to the word would keep
    // 0xFFFF and fail each row.
    for (std::uint8_t* flags : {&record.bytes[199], &later.bytes[199]}) {
      flags[0] = flags[1] = 0xFF;  // a fresh set for every base
    }
    BaseSettings base;
    base.flags = c.setting;
    fillRenegadeTemplate(record, base);
    fillRenegadeLaterTemplate(later, base);
    EXPECT_EQ(getU16(record.bytes, 199), c.flags) << "setting " << c.setting;
    EXPECT_EQ(getU16(later.bytes, 199), c.laterFlags) << "setting " << c.setting;
  }
}

// The settings value goes into byte 258 unchanged, with no shift between counting from 0 and from
// 1. 255 shows that the top of the byte's range is not cut.
TEST(RenegadeRecordTest, TheAkaIndexIsStoredAsTheSettingsHoldIt) {
  for (std::uint8_t aka : {0, 2, 255}) {
    RenegadeAreaRecord record;
    BaseSettings base;
    base.aka = aka;
    fillRenegadeTemplate(record, base);
    EXPECT_EQ(record.bytes[258], aka);
  }
}

// The raw words of every record at the number's offset, whatever else the
// records hold; only the largest counts, in 16 bits.
TEST(RenegadeRecordTest, TheFirstQwkNumberIsOneAboveTheLargestInTheFile) {
  // The last row wraps: 65535 + 1 is 0 in 16 bits. The rows with the largest number in the middle
  // fail if only the last record is looked at.
  struct Case {
    const char* label;
    std::vector<std::uint16_t> numbers;
    std::uint16_t first;
  } cases[] = {
      {"an empty file", {}, 1},
      {"made by earlier runs", {0, 1, 2, 3, 4}, 5},
      {"made by the board's editor", {1, 2, 3, 4, 5}, 6},
      {"the largest in the middle", {3, 9, 40000, 2, 7}, 40001},
      {"all zero", {0, 0}, 1},
      {"the largest is 65535", {12, 65535, 4}, 0},
  };
  for (RenegadeLayout layout : {RenegadeLayout::older, RenegadeLayout::later}) {
    const std::size_t size = messageBaseRecordSize(layout);
    const std::size_t at = layout == RenegadeLayout::later ? 411 : 259;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(size) + "-byte records, " + c.label);
      // 300 records: more than one block, the numbers spread over them.
      std::vector<std::uint8_t> bytes(300 * size, 0);
      // Spreads the numbers evenly: five of them land in records 0, 60, 120, 180 and 240, so 40000
      // sits in record 120. The records between them hold 0, which never raises the maximum.
      for (std::size_t k = 0; k < c.numbers.size(); ++k) {
        std::size_t record = k * 300 / std::max<std::size_t>(c.numbers.size(), 1);
        putU16(bytes, record * size + at, c.numbers[k]);
        // What the older record's offset would hold is no number here.
        if (layout == RenegadeLayout::later) putU16(bytes, record * size + 259, 65535);
      }
      // Without numbers the file has to be of zero length; 300 zero records would test a different
      // case that also gives 1.
      if (c.numbers.empty()) bytes.clear();
      FixtureFolder folder;
      folder.write("MBASES.DAT", bytes);
      DataFile file;
      ASSERT_EQ(file.openReadOnly(folder.file("MBASES.DAT")), 0);
      EXPECT_EQ(firstQwkNumber(file, layout), c.first);
    }
  }
}

// Taking the QWK number needs the open file, so the build stops instead of storing a number.
// stopOf runs the call and hands back the stop for its code to be compared.
TEST(RenegadeRecordTest, ARenegadeKindWithoutMbasesOpenStopsWith103) {
  BbsState bbs;
  Stop stop =
      testing::stopOf([&] { buildRenegadeRecord(bbs, BbsKind::renegade, "x", "x", "x\\"); });
  EXPECT_EQ(stop.code, 103);
}

TEST(RenegadeConfigTest, EachLayoutReadsItsFieldsAtItsOffsets) {
  struct Case {
    RenegadeLayout layout;
    std::size_t size, data, table, root, messages, origin;
  } cases[] = {
      {RenegadeLayout::older, 9471, 0, 6448, 6616, 164, 6387},
      {RenegadeLayout::y2k, 9473, 0, 6450, 6618, 164, 6389},
      {RenegadeLayout::later, 11392, 275, 3024, 726, 398, 224},
      {RenegadeLayout::later, 11473, 275, 3024, 726, 398, 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    RenegadeConfig config(c.layout, c.size);
    ASSERT_EQ(config.bytes.size(), c.size);
    if (c.layout != RenegadeLayout::older) {
      // The older layout's places hold other values.
      place(config.bytes, 6448, "\x09\x00\x09\x00\x09\x00\x09\x00"sv);
      place(config.bytes, 6616, "\x05WRONG"sv);
    }
    // Every layout's origin place holds another text where it is not the
    // origin (the older and Y2K places lie two bytes apart).
    for (std::size_t other : {6387, 6389, 224}) {
      if (other != c.origin)
        place(config.bytes, other,
              "\x04"
              "FAKE"sv);
    }
    if (c.layout == RenegadeLayout::later)
      place(config.bytes, 164,
            "\x04"
            "FAKE"sv);
    place(config.bytes, c.data,
          "\x0A"
          "C:\\RG\\DATA"sv);
    place(config.bytes, c.table, "\x02\x00\xFA\x00\x01\x00\x00\x00"sv);           // 2:250/1
    place(config.bytes, c.table + 20 * 8, "\x01\x00\x02\x00\x03\x01\x04\x00"sv);  // 1:2/259.4
    place(config.bytes, c.root,
          "\x08"
          "C:\\MSGS\\"sv);
    place(config.bytes, c.messages,
          "\x0A"
          "C:\\RG\\MSGS"sv);
    place(config.bytes, c.origin,
          "\x0C"
          "Sam's Corner"sv);
    EXPECT_EQ(config.messageDirectory(), "C:\\RG\\MSGS");
    EXPECT_EQ(config.defaultOrigin(), "Sam's Corner");
    EXPECT_EQ(config.dataDirectory(), "C:\\RG\\DATA");
    EXPECT_EQ(config.messageRoot(), "C:\\MSGS\\");
    EXPECT_EQ(config.address(0), (NodeAddress{2, 250, 1, 0}));
    EXPECT_EQ(config.address(20), (NodeAddress{1, 2, 259, 4}));
    EXPECT_EQ(config.address(21), NodeAddress{});  // beyond the table
    EXPECT_EQ(config.address(255), NodeAddress{});
  }
  EXPECT_EQ(renegadeLayoutOfSize(9473), RenegadeLayout::y2k);
  EXPECT_EQ(renegadeLayoutOfSize(9471 * 9473), RenegadeLayout::older);  // whole records of both
  for (std::size_t size : {11392, 11422, 11471, 11473}) {
    EXPECT_EQ(renegadeLayoutOfSize(size), RenegadeLayout::later) << size;
  }
}

// The Y2K and later texts are of 40: a larger length byte is cut there.
TEST(RenegadeConfigTest, AnyLengthByteStaysInsideTheRecord) {
  RenegadeConfig config;
  std::fill(config.bytes.begin(), config.bytes.end(), 0xFF);
  EXPECT_EQ(config.dataDirectory().size(), 255u);
  EXPECT_EQ(config.messageRoot().size(), 255u);
  // A record asked for shorter than its layout's still holds every field.
  EXPECT_EQ(RenegadeConfig(RenegadeLayout::later, 100).bytes.size(), 11392u);
  for (RenegadeLayout layout : {RenegadeLayout::y2k, RenegadeLayout::later}) {
    RenegadeConfig other(layout);
    std::fill(other.bytes.begin(), other.bytes.end(), 0xFF);
    EXPECT_EQ(other.dataDirectory().size(), 40u);
    EXPECT_EQ(other.messageRoot().size(), 40u);
  }
  // The message directory and the origin line are texts of 40 and 50 in
  // every layout.
  for (RenegadeLayout layout :
       {RenegadeLayout::older, RenegadeLayout::y2k, RenegadeLayout::later}) {
    RenegadeConfig other(layout);
    std::fill(other.bytes.begin(), other.bytes.end(), 0xFF);
    EXPECT_EQ(other.messageDirectory().size(), 40u);
    EXPECT_EQ(other.defaultOrigin().size(), 50u);
  }
}

TEST(RenegadeConfigTest, TheSettersWriteWhatTheGettersRead) {
  RenegadeConfig config;
  config.setDataDirectory("RG\\DATA\\");
  config.setMessageRoot("MSGS\\");
  config.setAddress(3, NodeAddress{21, 4, 100, 7});
  config.setMessageDirectory("RG\\MSGS\\");
  config.setDefaultOrigin("A board");
  EXPECT_EQ(config.messageDirectory(), "RG\\MSGS\\");
  EXPECT_EQ(config.defaultOrigin(), "A board");
  EXPECT_EQ(config.bytes[164], 8);
  EXPECT_EQ(config.bytes[6387], 7);
  EXPECT_EQ(config.dataDirectory(), "RG\\DATA\\");
  EXPECT_EQ(config.messageRoot(), "MSGS\\");
  EXPECT_EQ(config.address(3), (NodeAddress{21, 4, 100, 7}));
  EXPECT_EQ(config.bytes[0], 8);
  EXPECT_EQ(config.bytes[6616], 5);
  EXPECT_EQ(config.bytes[6448 + 24], 21);
}

// MBASES.DEF with a value in every field that neither a key nor zero gives.
std::vector<std::uint8_t> editorsTemplate() {
  std::vector<std::uint8_t> def(413, 0);
  place(def, 0,
        "\x07"
        "DefName"sv);
  place(def, 41,
        "\x03"
        "DEF"sv);
  place(def, 50,
        "\x05"
        "D:\\X\\"sv);
  place(def, 91,
        "\x04"
        "s50d"sv);
  place(def, 112,
        "\x04"
        "s60d"sv);
  place(def, 133,
        "\x04"
        "s70d"sv);
  place(def, 154,
        "\x04"
        "s99d"sv);
  place(def, 175, "\x34\x12\x04"sv);  // most messages, anonymous: any name
  place(def, 178,
        "\x03"
        "pwd"sv);                         // password
  place(def, 199, "\xFF\x0F\x03\x00"sv);  // every flag; QWK mail
  place(def, 203,
        "\x0A"
        "Template's"sv);
  place(def, 254, "\x01\x02\x03\x04\x05"sv);  // colours, read menu
  place(def, 259,
        "\x03"
        "QS1"sv);
  place(def, 330,
        "\x03"
        "QE1"sv);
  place(def, 401,
        "\x03"
        "PRE"sv);
  place(def, 410, "\x06\x77\x77"sv);  // AKA index 6, QWK 0x7777
  return def;
}

BaseSettings givenLines(std::initializer_list<std::pair<const char*, const char*>> lines) {
  Settings settings;
  BaseSettings base;
  for (auto [key, value] : lines) applySetting(settings, base, key, value);
  return base;
}

TEST(RenegadeBaseTemplateTest, FieldsNoLineGaveAreTheTemplatesByteForByte) {
  RenegadeLaterAreaRecord def;
  std::ranges::copy(editorsTemplate(), def.bytes.begin());
  BbsState bbs;
  bbs.renegadeLaterTemplate = def;  // the run's template starts from it
  BaseSettings base = givenLines({{"ACS", "s10"},
                                  {"REALNAME", "FALSE"},
                                  {"ADDORIGIN", "TRUE"},
                                  {"TEXTCOLOR", "9"},
                                  {"AKA", "3"}});
  fillRenegadeLaterTemplate(bbs.renegadeLaterTemplate, base, {"Board origin", &def});
  buildRenegadeRecord(bbs, BbsKind::none, "General chat", "GENERAL", "C:\\MSGS\\GENERAL\\");

  std::vector<std::uint8_t> expected = editorsTemplate();
  place(expected, 0,
        "\x0C"
        "General chat"sv);
  place(expected, 41,
        "\x07"
        "GENERAL"sv);
  place(expected, 50,
        "\x10"
        "C:\\MSGS\\GENERAL\\"sv);
  place(expected, 91,
        "\x03"
        "s10"sv);  // the key's; the template's 'd' stays behind it
  place(expected, 199,
        "\xFE\x0F\x01\x00"sv);  // real names off, the other bits the template's; echomail
  place(expected, 254, "\x09"sv);
  place(expected, 410, "\x02"sv);
  // The QWK index is the run's, never written here without a board.
  EXPECT_EQ(bytesOf(bbs.renegadeLaterTemplate), expected);

  // Without an origin in the template, the board's; an ORIGINLINE given
  // empty stays empty.
  place(def.bytes, 203, "\x00"sv);
  fillRenegadeLaterTemplate(bbs.renegadeLaterTemplate, base, {"Board origin", &def});
  EXPECT_EQ(bbs.renegadeLaterTemplate.originLine(), "Board origin");
  BaseSettings empty = givenLines({{"ORIGINLINE", ""}});
  fillRenegadeLaterTemplate(bbs.renegadeLaterTemplate, empty, {"Board origin", &def});
  EXPECT_EQ(bbs.renegadeLaterTemplate.originLine(), "");
}

TEST(RenegadeBaseTemplateTest, WithoutATemplateTheBoardsOriginFillsTheGap) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> lines;
    const char* origin;
  } cases[] = {
      {{}, "Board origin"},
      {{{"ORIGINLINE", "Given"}}, "Given"},
      {{{"ORIGINLINE", ""}}, ""},
  };
  for (const Case& c : cases) {
    RenegadeAreaRecord older;
    RenegadeLaterAreaRecord later;
    BaseSettings base = givenLines(c.lines);
    fillRenegadeTemplate(older, base, {"Board origin"});
    fillRenegadeLaterTemplate(later, base, {"Board origin"});
    EXPECT_EQ(older.originLine(), c.origin);
    EXPECT_EQ(later.originLine(), c.origin);
    EXPECT_EQ(later.quoteStart(), "|03Quoting message from |11@F |03to |11@T");
  }
}

TEST(RenegadeBaseTemplateTest, OnlyOneWholeRecordIsATemplate) {
  using State = RenegadeBaseTemplate::State;
  struct Case {
    const char* name;  // as the folder holds it; empty for none
    std::size_t size;
    State state;
  } cases[] = {
      {"", 0, State::absent},
      {"MBASES.DEF", 413, State::used},
      {"mbases.def", 413, State::used},
      {"MBASES.DEF", 412, State::wrongSize},
      {"MBASES.DEF", 826, State::wrongSize},
      {"MBASES.DEF", 0, State::wrongSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    FixtureFolder folder;
    folder.makeDirectory("DATA");
    std::vector<std::uint8_t> bytes = editorsTemplate();
    bytes.resize(c.size, 0x55);
    if (*c.name != '\0') folder.write(std::string("DATA/") + c.name, bytes);
    RenegadeBaseTemplate found = readBaseTemplate(folder.paths(), "data");
    EXPECT_EQ(found.state, c.state);
    if (c.state == State::used) {
      EXPECT_EQ(bytesOf(found.record), editorsTemplate());
    }
    if (c.state == State::wrongSize) {
      EXPECT_EQ(found.size, c.size);
    }
  }
  // A folder of that name cannot be read: told of, not a stop.
  FixtureFolder folder;
  folder.makeDirectory("DATA/MBASES.DEF");
  RenegadeBaseTemplate found = readBaseTemplate(folder.paths(), "DATA\\");
  EXPECT_EQ(found.state, State::unreadable);
  EXPECT_NE(found.problem, "");
}

}  // namespace
}  // namespace quelmark
