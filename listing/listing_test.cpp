/*
 * Runs the listing over small data files and compares its text, return codes and stops with
 * expectations written out in full. writeBbsFile and writeGechoFile grow their files with the
 * program's own builders, so those tests tie the reader to what the writer really puts on disk;
 * damaged or foreign files are written byte by byte instead. listOf calls listFile and gathers
 * both streams, but a stop leaves it before it can return a Listing, so tests that expect one go
 * through stopOf. The last test runs the built binary and looks at its exit codes and at what it
 * sends to each stream.
 */
#include "listing/listing.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "tests/support/fixture.h"
#include "tests/support/stops.h"
#include "tosser/gecho.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::runProgram;

// What one call of listFile gave. The -1 only stands until listOf stores the returned code, so a
// Listing that a test gets back holds a real result.
struct Listing {
  int code = -1;
  std::string out;
  std::string err;
};

// With `kind` left out the kind has to come from the file's base name, so a test that relies on
// this must give its file a known name. A stop raised inside listFile passes straight through, and
// the text written up to then is lost with the two streams.
Listing listOf(const std::string& path, std::optional<ListKind> kind = std::nullopt) {
  std::ostringstream out;
  std::ostringstream err;
  Listing listing;
  listing.code = listFile(out, err, path, kind);
  listing.out = out.str();
  listing.err = err.str();
  return listing;
}

// The code points of UTF-8 text; a malformed sequence fails the test.
std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length. Bytes from 0x80 to 0xC1 cannot start a character (they are
    // continuation bytes or overlong leads) and get 0.
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // The second half of the test keeps text[i + k] below within the string. Returning here is
    // needed as well: a length of 0 would never move `i` on, and the loop would not end.
    if (length == 0 || i + length > text.size()) {
      ADD_FAILURE() << "not UTF-8 at " << i;
      return points;
    }
    // The mask drops the length bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. Each later byte adds six bits, so E2 86 90 gives 0x2, then 0x86, then 0x2190, the left
    // arrow.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) ADD_FAILURE() << "not UTF-8 at " << i + k;
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

using testing::stopOf;

// One message base as the tests want it, apart from any record format; writeBbsFile turns the same
// entry into a Renegade or an Iniquity record. The pointers are not owned and point at string
// literals.
struct Base {
  const char* description;
  const char* fileName;
  const char* messagePath;
  BaseSettings settings;
};

// `aka` counts from 0 here while the listing counts from 1, so 2 is listed as aka=3 and 255 as
// aka=0. An `anonymous` of 2 is listed as FORCED and one of 4 as ANYNAME.
BaseSettings settingsOf(std::uint16_t flags, const char* acs, const char* postAcs,
                        std::uint8_t anonymous, std::uint16_t maxMessages, std::uint8_t aka) {
  BaseSettings base;
  base.flags = flags;
  base.acs = acs;
  base.postAcs = postAcs;
  base.anonymous = anonymous;
  base.maxMessages = maxMessages;
  base.aka = aka;
  // The same for both bases. It appears in the Iniquity lines only, as the expected Renegade lines
  // have no sponsor.
  base.sponsor = "The sysop";
  return base;
}

// The expected listings spell these values out, so a change here has to be carried into them. The
// first base is an ordinary one; its kSecurity does not appear in any BBS listing, as neither
// format shows such a flag. The second takes the edges: an empty post ACS, a message limit of 0,
// an aka of 255, and flags that the Iniquity listing does not show at all, which leaves flags=-
// there.
const std::vector<Base> kBases = {
    {"|09General |03chat", "GENERAL", "C:\\MSGS\\GENERAL\\",
     settingsOf(option::kRealName | option::kAllowPrivate | option::kSecurity, "s20", "s30", 2, 500,
                2)},
    {"Sysops", "SYSOPS", "C:\\MSGS\\SYSOPS\\",
     settingsOf(option::kInternet | option::kFilter | option::kStripKludge | option::kStripSeenBy |
                    option::kStripOrigin | option::kAddOrigin,
                "s255", "", 4, 0, 255)},
};

// MBASES.DAT or MSGAREA.DAT in `folder`, grown by the program's own
// codecs and insertion; MBASES.DAT in the records of `layout`.
std::string writeBbsFile(const FixtureFolder& folder, BbsKind kind, const std::string& name,
                         RenegadeLayout layout = RenegadeLayout::older) {
  // The file is created empty first, so that the open below finds it and the insertions start from
  // no records.
  folder.write(name, "");
  BbsState bbs;
  // The layout decides whether MBASES.DAT gets 272-byte or 413-byte records, so it is set before
  // anything is opened or inserted.
  bbs.renegadeConfig = RenegadeConfig(layout);
  DataFile& file = kind == BbsKind::renegade ? bbs.messageBases : bbs.messageAreas;
  EXPECT_EQ(file.open(folder.paths(), Text(name)), 0);
  for (const Base& base : kBases) {
    // The templates of all the formats are filled on each pass, whatever `kind` is; `kind` and the
    // layout then settle which record goes into the file.
    fillRenegadeTemplate(bbs.renegadeTemplate, base.settings);
    fillRenegadeLaterTemplate(bbs.renegadeLaterTemplate, base.settings);
    fillIniquityTemplate(bbs.iniquityTemplate, base.settings);
    buildRenegadeRecord(bbs, kind, base.description, base.fileName, base.messagePath);
    buildIniquityRecord(bbs.iniquityTemplate, base.description, base.fileName, base.messagePath);
    // Appending keeps the order of kBases, so record 1 is the first base and the serial or qwk
    // numbers come out as 1 and 2.
    insertBbsRecord(bbs, kind, kInsertAtEnd);
  }
  // Closed before the path is handed out, so that the listing opens a file the writer has finished
  // with.
  closeBbsFiles(bbs, kind);
  return folder.file(name);
}

// The result is 6 bytes long whatever `headerSize` says. The field is only stored, which lets a
// test claim a header of 5 or 1000 bytes.
std::string gechoHeader(std::uint16_t headerSize, std::uint16_t recordSize, std::uint16_t slots) {
  std::string bytes(6, '\0');
  encodeGechoHeader({headerSize, recordSize, slots},
                    std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  return bytes;
}

// AREAFILE.GE of two areas appended by the program, two connections.
std::string writeGechoFile(const FixtureFolder& folder, std::uint16_t recordSize,
                           std::uint16_t slots) {
  // The header has to be there first: the area file is opened and its header checked before an
  // area is appended, and the sizes given here shape the areas. An area takes recordSize + 9 *
  // slots bytes, so 244 and 3 give 271 bytes, and two areas after the 6-byte header make a file of
  // 548.
  folder.write("AREAFILE.GE", gechoHeader(6, recordSize, slots));
  folder.write("AREAFILE.GEX", "");
  // Two connections whatever the number of slots. With 3 slots both are listed, with 1 slot only
  // the first, so the slot count limits what an area can hold.
  ConnectionList connections;
  addConnection(connections, "2:250/1.3");
  addConnection(connections, "21:1/100");
  GechoState gecho;
  openGechoIndex(gecho, folder.paths(), "");
  openGechoAreaFile(gecho, folder.paths(), "");
  // Run before the first append, in the same order as the opens above. The tests pass record sizes
  // of 244 or more, which this check accepts.
  checkGechoHeader(gecho);
  // The two areas differ on purpose: a lower-case tag and a colour code in the first, which are
  // listed as NET_CHAT and as plain text, and in the second a group of 0, which is listed as "-".
  struct Area {
    const char* tag;
    const char* description;
    std::uint16_t flags;
    std::uint16_t originAka;
    std::uint8_t group;
  } areas[] = {
      {"net_chat", "Net |09chat", option::kSecurity | option::kHideSeenBy, 3, 'B'},
      {"NEWS", "News", option::kVisible | option::kTinySeenBy | option::kCheckSeenBy, 0, 0},
  };
  for (const Area& area : areas) {
    BaseSettings base;
    base.flags = area.flags;
    base.originAka = area.originAka;
    fillGechoTemplate(gecho.areaTemplate, base);
    fillGechoBase(gecho.areaTemplate, area.tag, area.description, "C:\\MSGS\\X\\", area.group);
    // Besides the area this adds its entry to AREAFILE.GEX; the index test below counts on finding
    // two entries there.
    appendGechoArea(gecho, connections);
  }
  closeGechoFiles(gecho);
  return folder.file("AREAFILE.GE");
}

TEST(ListingTest, RenegadeRecordsWrittenByTheProgram) {
  FixtureFolder folder;
  std::string path = writeBbsFile(folder, BbsKind::renegade, "MBASES.DAT");
  // Kept to compare after the listing, which must leave the file byte for byte as it was.
  std::string before = folder.read("MBASES.DAT");
  Listing listing = listOf(path);
  EXPECT_EQ(listing.code, 0);
  EXPECT_EQ(listing.err, "");
  // The two records make 544 bytes, which is a multiple of 272 and not of 413, so the kind taken
  // from the name reads them in the older size.
  EXPECT_EQ(listing.out, path +
                             ": Renegade message bases, 2 records of 272 bytes\n"
                             "record 1: name=\"|09General |03chat\" file=\"GENERAL\""
                             " path=\"C:\\MSGS\\GENERAL\\\" acs=\"s20\" postacs=\"s30\""
                             " flags=REALNAME,ALLOWPRIVATE anonymous=FORCED maxmessages=500 aka=3"
                             " serial=1\n"
                             "record 2: name=\"Sysops\" file=\"SYSOPS\" path=\"C:\\MSGS\\SYSOPS\\\""
                             " acs=\"s255\" postacs=\"\""
                             " flags=INTERNET,FILTER,STRIPKLUDGE,STRIPSEENBY,STRIPORIGIN,ADDORIGIN"
                             " anonymous=ANYNAME maxmessages=0 aka=0 serial=2\n");
  EXPECT_EQ(folder.read("MBASES.DAT"), before);
}

// By its name and a length of whole 413-byte records (not of 272-byte
// ones), or by --kind; the older records still by 272 bytes.
TEST(ListingTest, TheLaterBuildsRecordsWrittenByTheProgram) {
  FixtureFolder folder;
  std::string path = writeBbsFile(folder, BbsKind::renegade, "MBASES.DAT", RenegadeLayout::later);
  // The same bases as in the older records, but each line ends in a qwk number where the older one
  // has a serial.
  const std::string records =
      "record 1: name=\"|09General |03chat\" file=\"GENERAL\""
      " path=\"C:\\MSGS\\GENERAL\\\" acs=\"s20\" postacs=\"s30\""
      " flags=REALNAME,ALLOWPRIVATE anonymous=FORCED maxmessages=500 aka=3 qwk=1\n"
      "record 2: name=\"Sysops\" file=\"SYSOPS\" path=\"C:\\MSGS\\SYSOPS\\\""
      " acs=\"s255\" postacs=\"\""
      " flags=INTERNET,FILTER,STRIPKLUDGE,STRIPSEENBY,STRIPORIGIN,ADDORIGIN"
      " anonymous=ANYNAME maxmessages=0 aka=0 qwk=2\n";
  // No kind and `renegade` both leave the choice to the file's length: 826 bytes are two records
  // of 413 and no whole number of 272. `renegade413` sets the size outright, and all three must
  // give the same text.
  for (std::optional<ListKind> kind : {std::optional<ListKind>(), std::optional(ListKind::renegade),
                                       std::optional(ListKind::renegade413)}) {
    Listing listing = listOf(path, kind);
    EXPECT_EQ(listing.code, 0);
    EXPECT_EQ(listing.out, path +
                               ": Renegade message bases of releases 1.19 to 1.40, 2 records of "
                               "413 bytes\n" +
                               records);
  }
  // A forced size is used even where it does not fit: 826 bytes hold three records of 272, which
  // take 816, and 10 bytes are left over.
  Listing forced = listOf(path, ListKind::renegade272);
  EXPECT_NE(forced.out.find(": Renegade message bases, 3 records of 272 bytes\n"),
            std::string::npos);
  EXPECT_NE(forced.out.find("trailing partial record: 10 bytes\n"), std::string::npos);

  // 272 x 413 bytes are whole records of both sizes: the older ones.
  folder.write("MBASES.DAT", std::string(272 * 413, '\0'));
  EXPECT_NE(listOf(path).out.find(": Renegade message bases, 413 records of 272 bytes\n"),
            std::string::npos);
}

// What a run takes from RENEGADE.DAT, from the offsets of the layout that
// its length tells; a length no build has is refused.
TEST(ListingTest, RenegadeConfigurationsOfEachLayout) {
  // `size` is the length of the whole file and is what picks the layout. The offsets say where
  // that layout keeps each value, and `bases` is the MBASES.DAT record size that goes with it. The
  // second case holds two records of 9473 bytes, so a file longer than one record has to be
  // recognised too.
  struct Case {
    std::size_t size;
    const char* layout;
    std::size_t data, table, root, messages, origin;  // offsets of the layout
    std::size_t bases;
  } cases[] = {
      {9471, "the older builds", 0, 6448, 6616, 164, 6387, 272},
      {2 * 9473, "the Y2K builds", 0, 6450, 6618, 164, 6389, 272},
      {11392, "releases 1.19 to 1.40", 275, 3024, 726, 398, 224, 413},
      {11473, "releases 1.19 to 1.40", 275, 3024, 726, 398, 224, 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    FixtureFolder folder;
    std::string config(c.size, '\0');
    config.replace(c.data, 9, "\x08RG\\DATA\\");
    config.replace(c.root, 6, "\x05MSGS\\");
    config.replace(c.messages, 9, "\x08RG\\MSGBS");
    // Split in two because a hex escape runs on over every hex digit after it: written as one
    // literal, the B of Board would become part of the escape.
    config.replace(c.origin, 6,
                   "\x05"
                   "Board");
    // The explicit length of 8 is needed because the bytes hold zeros, at which a plain literal
    // would end. An address is four little-endian 16-bit numbers: 2, 250, 1 and 0 are listed as
    // 2:250/1, with the point left off when it is 0.
    config.replace(c.table, 8, std::string("\x02\x00\xFA\x00\x01\x00\x00\x00", 8));
    // Entry 20 counted from 0 is listed as aka 21. The entries between are all zero and are left
    // out, yet they still count in the numbering.
    config.replace(c.table + 20 * 8, 8, std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8));
    folder.write("RENEGADE.DAT", config);
    Listing listing = listOf(folder.file("RENEGADE.DAT"));
    EXPECT_EQ(listing.code, 0) << listing.err;
    // For the later layout the record is the file's whole length, for the older ones it is 9471 or
    // 9473. The doubled file has 18946 bytes, which leaves 4 when divided by 9471, so 9473 is
    // expected.
    std::size_t record = c.bases == 413 ? c.size : c.size % 9471 == 0 ? 9471 : 9473;
    EXPECT_EQ(listing.out, folder.file("RENEGADE.DAT") + ": Renegade configuration, a record of " +
                               std::to_string(record) + " bytes: the layout of " + c.layout +
                               ", MBASES.DAT in records of " + std::to_string(c.bases) +
                               " bytes\n"
                               "data directory \"RG\\DATA\\\"\n"
                               "default echomail path \"MSGS\\\"\n"
                               "message directory \"RG\\MSGBS\"\n"
                               "default origin line \"Board\"\n"
                               "aka 1: 2:250/1\n"
                               "aka 21: 1:2/3.4\n");
  }
  FixtureFolder folder;
  // An empty file, one byte short of the smallest known length, one length between the two older
  // ones, and one just past 11392. The name says nothing about the kind, so it is given.
  for (std::size_t size : {0, 9470, 9472, 11393}) {
    folder.write("rg.cfg", std::string(size, '\0'));
    Listing listing = listOf(folder.file("rg.cfg"), ListKind::renegadeConfig);
    EXPECT_EQ(listing.code, kListFailed) << size;
    // The refusal comes before any output, so not even a first line is left behind; the message
    // names the length that did not fit.
    EXPECT_EQ(listing.out, "");
    EXPECT_NE(listing.err.find(std::to_string(size) + " byte"), std::string::npos) << listing.err;
  }
}

// From the same two bases as the Renegade tests, yet with fewer flags, no anonymous setting and no
// serial, and with the sponsor at the end. None of the second base's flags has a name in this
// listing, hence flags=-.
TEST(ListingTest, IniquityRecordsWrittenByTheProgram) {
  FixtureFolder folder;
  std::string path = writeBbsFile(folder, BbsKind::iniquity, "MSGAREA.DAT");
  Listing listing = listOf(path);
  EXPECT_EQ(listing.code, 0);
  EXPECT_EQ(listing.out,
            path +
                ": Iniquity message areas, 2 records of 299 bytes\n"
                "record 1: name=\"|09General |03chat\" file=\"GENERAL\""
                " path=\"C:\\MSGS\\GENERAL\\\" acs=\"s20\" postacs=\"s30\""
                " flags=REALNAME,ALLOWPRIVATE maxmessages=500 aka=3 sponsor=\"The sysop\"\n"
                "record 2: name=\"Sysops\" file=\"SYSOPS\" path=\"C:\\MSGS\\SYSOPS\\\""
                " acs=\"s255\" postacs=\"\" flags=- maxmessages=0 aka=0"
                " sponsor=\"The sysop\"\n");
}

// An area is 244 bytes plus three slots of 9, so 271, and the second one starts at 6 + 271 = 277.
// The third slot is unused and does not show up among the connections.
TEST(ListingTest, GechoAreasWithTwoConnections) {
  FixtureFolder folder;
  std::string path = writeGechoFile(folder, 244, 3);
  Listing listing = listOf(path);
  EXPECT_EQ(listing.code, 0);
  EXPECT_EQ(listing.out,
            path +
                ": GEcho area file of 548 bytes\n"
                "header: 6 bytes, records of 244 bytes, 3 connection slots\n"
                "2 areas of 271 bytes\n"
                "area 1 at 6: tag=\"NET_CHAT\" comment=\"Net chat\" path=\"C:\\MSGS\\X\\\""
                " group=B flags=SECURITY,HIDESB originaka=3"
                " connections=2:250/1.3,21:1/100\n"
                "area 2 at 277: tag=\"NEWS\" comment=\"News\" path=\"C:\\MSGS\\X\\\""
                " group=- flags=VISIBLE,TINYSB,CHECKSB originaka=0"
                " connections=2:250/1.3,21:1/100\n");
}

// Each index entry with the area it points at, whatever the case of the
// area file's name; entries a stopped run or damage left are told apart.
TEST(ListingTest, GechoIndexEntriesWithTheirAreas) {
  FixtureFolder folder;
  writeGechoFile(folder, 244, 3);  // areas at 6 and 277, 548 bytes
  std::string index = folder.read("AREAFILE.GEX");
  // The offsets in turn: the end of the file, one byte into the second area, inside the header,
  // the file's end again worked out as 277 + 271, and far beyond the end. Only an offset that is
  // the exact start of an area names one, and only 548 counts as the end of the file.
  for (std::uint32_t offset : {548u, 277u + 1, 0u, 277u + 271, 9000u}) {
    std::string entry(10, '\0');
    // An entry is 10 bytes with the area's offset in the last four; the six before it stay zero.
    putU32(std::span(reinterpret_cast<std::uint8_t*>(entry.data()), entry.size()), 6, offset);
    index += entry;
  }
  // Three more bytes are too few for an eighth entry and must be reported as a partial record.
  folder.write("AREAFILE.GEX", index + "abc");
  std::filesystem::rename(folder.file("AREAFILE.GE"), folder.file("AreaFile.Ge"));

  Listing listing = listOf(folder.file("AREAFILE.GEX"));
  EXPECT_EQ(listing.code, 0) << listing.err;
  EXPECT_EQ(listing.out, folder.file("AREAFILE.GEX") +
                             ": GEcho area index, 7 entries of 10 bytes\n"
                             "areas from " +
                             folder.file("AreaFile.Ge") +
                             "\n"
                             "entry 1: area 1 at 6: tag=\"NET_CHAT\"\n"
                             "entry 2: area 2 at 277: tag=\"NEWS\"\n"
                             "entry 3: at 548: end of file\n"
                             "entry 4: at 278: no area here\n"
                             "entry 5: at 0: no area here\n"
                             "entry 6: at 548: end of file\n"
                             "entry 7: at 9000: no area here\n"
                             "trailing partial record: 3 bytes\n");

  // Without the area file the entries are still listed, and why is said.
  std::filesystem::remove(folder.file("AreaFile.Ge"));
  // With no area file to look at, an entry can only be shown with its bare offset; the listing
  // still counts as a success.
  listing = listOf(folder.file("AREAFILE.GEX"));
  EXPECT_EQ(listing.code, 0);
  EXPECT_NE(listing.out.find("AREAFILE.GE, which cannot be opened: File not found\n"
                             "entry 1: at 6\n"),
            std::string::npos)
      << listing.out;
}

// An area's length follows the record size in the header and not the 244 bytes the program itself
// uses: 300 + 9 = 309, so the second area starts at 315. The single slot leaves room for just the
// first of the two connections.
TEST(ListingTest, GechoRecordsLongerThanOurs) {
  FixtureFolder folder;
  std::string path = writeGechoFile(folder, 300, 1);
  Listing listing = listOf(path);
  EXPECT_EQ(listing.code, 0);
  EXPECT_NE(listing.out.find("header: 6 bytes, records of 300 bytes, 1 connection slot\n"
                             "2 areas of 309 bytes\n"
                             "area 1 at 6: tag=\"NET_CHAT\""),
            std::string::npos)
      << listing.out;
  EXPECT_NE(listing.out.find("originaka=3 connections=2:250/1.3\narea 2 at 315: tag=\"NEWS\""),
            std::string::npos)
      << listing.out;
}

// A file that ends inside a record or an area: the whole ones listed, the
// tail's length noted on the last line.
TEST(ListingTest, TheLinuxTossersAreasWithTheirAddressesAndLinks) {
  FixtureFolder folder;
  // This area's link 21:1/101 has no Link block in the main file. It is still listed as a link of
  // the area, while the count in the first line stays at the one link defined.
  folder.write("fido/more", "EchoArea FSX_BOT /m/bot -b Msg -a 21:1/999.1 21:1/101\n");
  folder.write("fido/config",
               "Address 21:1/999\nLink Hub\nAka 21:1/100\n"
               "EchoArea FSX_GEN /m/gen -b Msg -a 21:1/999 -d \"General\" 21:1/100 -def\n"
               "include " +
                   folder.file("fido/more") + "\n");
  // The kind has to be given, as hpt's main file has no name it could be told by. The included
  // file counts in "2 files", and each area names the file and line it came from.
  Listing hpt = listOf(folder.file("fido/config"), ListKind::hpt);
  EXPECT_EQ(hpt.code, 0) << hpt.err;
  EXPECT_EQ(hpt.out, folder.file("fido/config") +
                         ": hpt configuration of 2 files, 1 Address line, 1 link, 2 areas\n"
                         "area 1: EchoArea tag=\"FSX_GEN\" aka=21:1/999 path=\"/m/gen\" "
                         "links=21:1/100 (" +
                         folder.file("fido/config") +
                         " line 4)\n"
                         "area 2: EchoArea tag=\"FSX_BOT\" aka=21:1/999.1 path=\"/m/bot\" "
                         "links=21:1/101 (" +
                         folder.file("fido/more") + " line 1)\n");

  // An EXPORT line belongs to the AREA before it, and its % is not part of the address shown. The
  // second area gives neither type nor path, so it is listed with type=-, an empty path and no
  // links; its point of 0 is dropped from the aka.
  folder.write("crashmail.prefs",
               "AKA 21:1/999\nNODE 21:1/100 \"\" \"\"\n"
               "AREA \"FSX_GEN\" 21:1/999 MSG \"/m/gen\"\nEXPORT %21:1/100\n"
               "AREA \"NEWTAG\" 21:1/999.0\nUNCONFIRMED\n");
  Listing crashmail = listOf(folder.file("crashmail.prefs"));
  EXPECT_EQ(crashmail.code, 0) << crashmail.err;
  EXPECT_EQ(crashmail.out,
            folder.file("crashmail.prefs") +
                ": CrashMail configuration, 1 AKA, 1 node, 2 areas\n"
                "area 1: AREA tag=\"FSX_GEN\" aka=21:1/999 type=MSG path=\"/m/gen\" "
                "links=21:1/100 (line 3)\n"
                "area 2: AREA tag=\"NEWTAG\" aka=21:1/999 type=- path=\"\" links=- unconfirmed "
                "(line 5)\n");

  // A line the tosser itself would refuse is named, as the run names it.
  folder.write("crashmail.prefs", "AKA 21:1\n");
  // This stop never becomes a Listing, so the test catches it and turns it into an exit code and a
  // message with the two functions the program has for that.
  Stop stop = testing::stopOf([&] { listOf(folder.file("crashmail.prefs")); });
  EXPECT_EQ(listExitCode(stop), kListFailed);
  EXPECT_NE(listStopMessage("crashmail.prefs", stop).find("line 1: AKA 21:1 is not a full address"),
            std::string::npos);
}

TEST(ListingTest, APartialLastRecordIsNoted) {
  // `tail` is the number of bytes added after the whole records and stays below the size of one:
  // 298 of 299 and 270 of 271 are the largest that are still partial. `listed` is how many records
  // or areas must still appear.
  struct Case {
    std::function<std::string(const FixtureFolder&)> write;
    std::size_t tail;
    std::size_t listed;
  } cases[] = {
      {[](auto& f) { return writeBbsFile(f, BbsKind::renegade, "MBASES.DAT"); }, 100, 2},
      {[](auto& f) { return writeBbsFile(f, BbsKind::iniquity, "MSGAREA.DAT"); }, 298, 2},
      {[](auto& f) { return writeGechoFile(f, 244, 3); }, 270, 2},
      {[](auto& f) { return writeGechoFile(f, 300, 0); }, 1, 2},
  };
  for (const Case& c : cases) {
    FixtureFolder folder;
    std::string path = c.write(folder);
    std::string name = path.substr(path.rfind('/') + 1);
    // Written back under the same name, from which the kind is told. The first case comes to 544 +
    // 100 = 644 bytes, no multiple of 413, so it goes on being read as 272-byte records.
    folder.write(name, folder.read(name) + std::string(c.tail, '\x1b'));
    Listing listing = listOf(path);
    EXPECT_EQ(listing.code, 0);
    std::string last = "trailing partial record: " + std::to_string(c.tail) +
                       (c.tail == 1 ? " byte\n" : " bytes\n");
    ASSERT_GE(listing.out.size(), last.size());
    EXPECT_EQ(listing.out.substr(listing.out.size() - last.size()), last) << listing.out;
    std::size_t lines = 0;
    // Counts the lines that begin with "record " or, in the loop below, "area ". The newline in
    // the search keeps the words in the first line out of the count, and ++at moves past a hit so
    // that it is not found again.
    for (std::size_t at = 0; (at = listing.out.find("\nrecord ", at)) != std::string::npos; ++at) {
      ++lines;
    }
    for (std::size_t at = 0; (at = listing.out.find("\narea ", at)) != std::string::npos; ++at) {
      ++lines;
    }
    EXPECT_EQ(lines, c.listed) << listing.out;
  }
}

// A length of 0 is a whole number of both Renegade sizes, so the rule settles on 272 bytes. Having
// no records is not an error, and no partial record is reported.
TEST(ListingTest, EmptyFiles) {
  FixtureFolder folder;
  folder.write("MBASES.DAT", "");
  folder.write("MSGAREA.DAT", "");
  EXPECT_EQ(listOf(folder.file("MBASES.DAT")).out,
            folder.file("MBASES.DAT") + ": Renegade message bases, 0 records of 272 bytes\n");
  EXPECT_EQ(listOf(folder.file("MSGAREA.DAT")).out,
            folder.file("MSGAREA.DAT") + ": Iniquity message areas, 0 records of 299 bytes\n");
  // Just a header: no areas and nothing cut short.
  folder.write("AREAFILE.GE", gechoHeader(6, 244, 3));
  EXPECT_EQ(listOf(folder.file("AREAFILE.GE")).out,
            folder.file("AREAFILE.GE") +
                ": GEcho area file of 6 bytes\n"
                "header: 6 bytes, records of 244 bytes, 3 connection slots\n"
                "0 areas of 271 bytes\n");
}

// The program's own header check, with its codes; what was read is shown.
TEST(ListingTest, AGechoHeaderTheProgramRefuses) {
  FixtureFolder folder;
  std::string path = folder.file("AREAFILE.GE");
  // A file shorter than the 6-byte header stops with 8 before there are any header values to show,
  // hence no header line. A header that can be read but is one below a limit, 5 instead of 6 or
  // 243 instead of 244, is shown first and then stops with 9.
  struct Case {
    std::string bytes;
    std::int16_t code;
    const char* headerLine;
  } cases[] = {
      {"", 8, nullptr},
      {std::string(5, '\0'), 8, nullptr},
      {gechoHeader(5, 244, 0), 9, "header: 5 bytes, records of 244 bytes, 0 connection slots\n"},
      {gechoHeader(6, 243, 2), 9, "header: 6 bytes, records of 243 bytes, 2 connection slots\n"},
  };
  for (const Case& c : cases) {
    folder.write("AREAFILE.GE", c.bytes);
    std::ostringstream out;
    std::ostringstream err;
    // listFile is called directly here, as listOf would lose the text when the stop passes through
    // it. These streams live outside the lambda and keep what was written before the stop.
    Stop stop = stopOf([&] { listFile(out, err, path, std::nullopt); });
    EXPECT_EQ(stop.code, c.code);
    EXPECT_EQ(listExitCode(stop), c.code);
    std::string expected =
        path + ": GEcho area file of " + std::to_string(c.bytes.size()) + " bytes\n";
    if (c.headerLine != nullptr) expected += c.headerLine;
    EXPECT_EQ(out.str(), expected);
  }
}

TEST(ListingTest, AHeaderLongerThanTheFile) {
  FixtureFolder folder;
  // The header claims 1000 bytes, but the file ends after 6 + 10 = 16. The header check lets this
  // through, so the listing itself has to say that the header is cut short. The area size still
  // comes from the fields: 244 + 2 * 9 = 262.
  folder.write("AREAFILE.GE", gechoHeader(1000, 244, 2) + std::string(10, '\0'));
  Listing listing = listOf(folder.file("AREAFILE.GE"));
  EXPECT_EQ(listing.code, 0);
  EXPECT_NE(listing.out.find("0 areas of 262 bytes\n"
                             "header cut short: the file holds 16 of its 1000 bytes\n"),
            std::string::npos)
      << listing.out;
}

TEST(ListingTest, HugeSlotCountsAndGarbage) {
  FixtureFolder folder;
  std::string bytes = gechoHeader(6, 65535, 65535);
  // Exactly one area of the largest size the header can state: 65535 + 9 * 65535 = 655350 bytes.
  // That is far more than 16 bits hold, so the sizes must be worked out in a wider type.
  bytes += std::string(65535 + 9 * 65535, '\xff');
  bytes += std::string(5, '\xff');
  folder.write("AREAFILE.GE", bytes);
  Listing listing = listOf(folder.file("AREAFILE.GE"));
  EXPECT_EQ(listing.code, 0);
  EXPECT_NE(listing.out.find("1 area of 655350 bytes\narea 1 at 6: tag=\""), std::string::npos);
  // With all the bits set, the named flags come first and the bits without a name follow together
  // as one hex number. The comma at the end shows that more connections come after the first.
  EXPECT_NE(listing.out.find(" flags=SECURITY,VISIBLE,TINYSB,CHECKSB,HIDESB,0xF2B5 originaka=255"
                             " connections=65535:65535/65535.65535,"),
            std::string::npos);
  EXPECT_NE(listing.out.find("\ntrailing partial record: 5 bytes\n"), std::string::npos);
}

// Length bytes of 255 in every text: each is cut to its field, and the
// bytes shown are glyphs, never the raw 0xFF.
TEST(ListingTest, GarbageLengthBytesAreCutToTheirFields) {
  FixtureFolder folder;
  folder.write("MBASES.DAT", std::string(272, '\xff'));
  Listing listing = listOf(folder.file("MBASES.DAT"));
  EXPECT_EQ(listing.code, 0);
  std::string nbsp = "\u00a0";
  std::string name;
  // The name and the path are cut to 40 characters and the file name to 8. Byte 0xFF is a no-break
  // space in code page 437, so each character of the expected text is U+00A0.
  for (int i = 0; i < 40; ++i) name += nbsp;
  std::string file;
  for (int i = 0; i < 8; ++i) file += nbsp;
  EXPECT_NE(listing.out.find("record 1: name=\"" + name + "\" file=\"" + file + "\" path=\"" +
                             name + "\""),
            std::string::npos)
      << listing.out;
  // A value without a name, such as this anonymous setting, is shown as its number. The aka byte
  // of 255 comes out as 0, as in the second of the ordinary bases.
  EXPECT_NE(listing.out.find(" flags=REALNAME,INTERNET,FILTER,STRIPKLUDGE,STRIPSEENBY,"
                             "STRIPORIGIN,ALLOWPRIVATE,ADDORIGIN,0xF605 anonymous=255"
                             " maxmessages=65535 aka=0 serial=65535\n"),
            std::string::npos)
      << listing.out;
}

// An ESC byte in a name shows as its glyph: nothing of the file can reach
// the terminal as a control character. Colour codes stay as written.
TEST(ListingTest, ControlBytesShowAsGlyphs) {
  FixtureFolder folder;
  folder.write("MSGAREA.DAT", "");
  BbsState bbs;
  ASSERT_EQ(bbs.messageAreas.open(folder.paths(), "MSGAREA.DAT"), 0);
  // The zero byte is joined on as a string of its own, since a literal would end there. The bytes
  // cover ESC, BEL, DEL, 0x9B, zero, CR and LF; the zero byte must come out as a space and the
  // others as code page 437 glyphs.
  std::string description = "\x1b[2J|09Red\x07\x7f\x9b" + std::string(1, '\0') + "\x0d\x0a";
  fillIniquityTemplate(bbs.iniquityTemplate, BaseSettings{});
  buildIniquityRecord(bbs.iniquityTemplate, Text(description), "\x1b]0;x\x07", "C:\\M\\");
  insertBbsRecord(bbs, BbsKind::iniquity, kInsertAtEnd);
  closeBbsFiles(bbs, BbsKind::iniquity);

  Listing listing = listOf(folder.file("MSGAREA.DAT"));
  EXPECT_NE(listing.out.find("name=\"\u2190[2J|09Red\u2022\u2302\u00a2 \u266a\u25d9\""
                             " file=\"\u2190]0;x\u2022\""),
            std::string::npos)
      << listing.out;
  // Looks at the whole listing and not just the two fields: apart from the newlines there may be
  // no code point below 0x20 and none from 0x7F to 0x9F, a range that some terminals also act on.
  for (char32_t codePoint : codePoints(listing.out)) {
    EXPECT_TRUE(codePoint == '\n' || (codePoint >= 0x20 && (codePoint < 0x7F || codePoint > 0x9F)))
        << std::hex << static_cast<std::uint32_t>(codePoint);
  }
  EXPECT_EQ(shownSafely("\x1b[31m"), "\u2190[31m");
  EXPECT_EQ(shownSafely("|09 plain ~"), "|09 plain ~");
}

TEST(ListingTest, TheKindComesFromTheNameOrFromKind) {
  // Only the part after the last slash counts, and it has to match in full: an added .bak or a
  // missing extension gives no kind, and a slash at the end leaves an empty name. AREAFILE.GEX
  // must not be taken for AREAFILE.GE, which it begins with.
  struct Case {
    const char* path;
    std::optional<ListKind> kind;
  } cases[] = {
      {"MBASES.DAT", ListKind::renegade},
      {"/bbs/data/mbases.dat", ListKind::renegade},
      {"data/MBases.Dat", ListKind::renegade},
      {"MSGAREA.DAT", ListKind::iniquity},
      {"iq/msgarea.dat", ListKind::iniquity},
      {"AREAFILE.GE", ListKind::gecho},
      {"gecho/Areafile.ge", ListKind::gecho},
      {"rg/Renegade.dat", ListKind::renegadeConfig},
      {"AREAFILE.GEX", ListKind::gechoIndex},
      {"gecho/areafile.gex", ListKind::gechoIndex},
      {"MBASES.DAT.bak", std::nullopt},
      {"MBASES.DAT/", std::nullopt},
      {"MBASES", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(listKindOfName(c.path), c.kind) << c.path;
  EXPECT_EQ(listKindOfWord("renegade"), ListKind::renegade);
  EXPECT_EQ(listKindOfWord("Iniquity"), ListKind::iniquity);
  EXPECT_EQ(listKindOfWord("GECHO"), ListKind::gecho);
  EXPECT_EQ(listKindOfWord("Gecho-Index"), ListKind::gechoIndex);
  EXPECT_EQ(listKindOfWord("Renegade413"), ListKind::renegade413);
  EXPECT_EQ(listKindOfWord("renegade272"), ListKind::renegade272);
  EXPECT_EQ(listKindOfWord("RENEGADE-CONFIG"), ListKind::renegadeConfig);
  // A word cut short is not accepted for the full one.
  EXPECT_EQ(listKindOfWord("gech"), std::nullopt);

  // A copy of any name, read as what --kind says.
  FixtureFolder folder;
  writeBbsFile(folder, BbsKind::renegade, "MBASES.DAT");
  folder.write("bases.copy", folder.read("MBASES.DAT"));
  Listing unknown = listOf(folder.file("bases.copy"));
  EXPECT_EQ(unknown.code, kListFailed);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("say it with --kind"), std::string::npos);
  Listing asRenegade = listOf(folder.file("bases.copy"), ListKind::renegade);
  EXPECT_EQ(asRenegade.code, 0);
  EXPECT_NE(asRenegade.out.find("record 2: name=\"Sysops\""), std::string::npos);
  // Any kind can be forced, even one that does not fit the name.
  Listing asIniquity = listOf(folder.file("MBASES.DAT"), ListKind::iniquity);
  // The file's two Renegade records are 544 bytes; read as Iniquity records that is one of 299 and
  // 245 bytes over.
  EXPECT_NE(asIniquity.out.find("Iniquity message areas, 1 record of 299 bytes\n"),
            std::string::npos);
  EXPECT_NE(asIniquity.out.find("trailing partial record: 245 bytes\n"), std::string::npos);
}

TEST(ListingTest, AFileThatCannotBeOpened) {
  FixtureFolder folder;
  // The directory and the pipe carry known names, so the kind is settled and the refusal comes
  // from trying to open them.
  folder.makeDirectory("MBASES.DAT");
  ASSERT_EQ(mkfifo(folder.file("AREAFILE.GE").c_str(), 0644), 0);
  struct Case {
    // A missing folder and a missing file inside an existing one have different messages, which
    // the first two cases keep apart. An ordinary blocking open of a pipe with no writer would
    // hang the test instead of failing it.
    std::string path;
    const char* error;
  } cases[] = {
      {folder.file("gone/MBASES.DAT"), ": Path not found\n"},
      {folder.file("MSGAREA.DAT"), ": File not found\n"},
      {folder.file("MBASES.DAT"), ": it is a directory, not a file\n"},
      // A named pipe, never waited on.
      {folder.file("AREAFILE.GE"), ": it is a FIFO (named pipe), not a file\n"},
  };
  for (const Case& c : cases) {
    Listing listing = listOf(c.path);
    EXPECT_EQ(listing.code, kListFailed);
    EXPECT_EQ(listing.out, "");
    EXPECT_EQ(listing.err, "quelmark-list: cannot open " + c.path + c.error);
  }
}

TEST(ListingTest, Arguments) {
  using Action = ListRequest::Action;
  // The cases pin down which argument wins. Help and version come before every error, so {"-V",
  // "--kind"} asks for the version although --kind lacks its value. A single "-" is a file name,
  // and after "--" even "--help" is one. An option that takes no value is refused when given one,
  // as in --help=1.
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string path;
    std::optional<ListKind> kind;
  } cases[] = {
      {{"MBASES.DAT"}, Action::list, "MBASES.DAT", std::nullopt},
      {{"--kind", "gecho", "x.ge"}, Action::list, "x.ge", ListKind::gecho},
      {{"x", "--kind=Renegade"}, Action::list, "x", ListKind::renegade},
      {{"--", "-odd"}, Action::list, "-odd", std::nullopt},
      {{"-"}, Action::list, "-", std::nullopt},
      {{"--help"}, Action::help, "", std::nullopt},
      {{"x", "-h"}, Action::help, "", std::nullopt},
      {{}, Action::usageError, "", std::nullopt},
      {{"a", "b"}, Action::usageError, "", std::nullopt},
      {{"--kind"}, Action::usageError, "", std::nullopt},
      {{"--kind", "fido", "x"}, Action::usageError, "", std::nullopt},
      {{"--kind="}, Action::usageError, "", std::nullopt},
      {{"-x", "MBASES.DAT"}, Action::usageError, "", std::nullopt},
      {{"--help=1"}, Action::usageError, "", std::nullopt},
      {{"-h", "-h"}, Action::help, "", std::nullopt},
      {{"-V", "--kind"}, Action::version, "", std::nullopt},
      {{"--bogus", "--help"}, Action::help, "", std::nullopt},
      {{"--", "--help"}, Action::list, "--help", std::nullopt},
  };
  for (const Case& c : cases) {
    ListRequest request = parseListArguments(c.args);
    EXPECT_EQ(request.action, c.action) << ::testing::PrintToString(c.args);
    // The path and the kind are compared for a listing only, so the empty values in the other
    // cases are mere fillers. For a usage error some text has to be there, but its wording is not
    // checked here.
    if (c.action == Action::list) {
      EXPECT_EQ(request.path, c.path);
      EXPECT_EQ(request.kind, c.kind);
    }
    if (c.action == Action::usageError) {
      EXPECT_FALSE(request.error.empty());
    }
  }
}

// The built program: its exit codes and where its messages go.
TEST(ListProgramTest, ExitCodesAndMessages) {
  FixtureFolder folder;
  writeGechoFile(folder, 244, 3);
  // One byte is too short for a header and must end in 8; the 200-byte records of the next file
  // are below what the program accepts and must end in 9. Both sit in folders of their own because
  // the kind is told from the name.
  folder.write("short/AREAFILE.GE", "\x06");
  folder.write("small/AREAFILE.GE", gechoHeader(6, 200, 3));

  // The arguments are paths relative to the fixture folder, and the messages must repeat them just
  // as they were given.
  auto run = [&](std::vector<std::string> args) {
    return runProgram(QUELMARK_LIST_BINARY, folder.path(), testing::withArgs(std::move(args)));
  };
  testing::ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, std::string(listUsage()));

  testing::ProcessResult listed = run({"AREAFILE.GE"});
  EXPECT_EQ(listed.exitCode, 0);
  // 43 characters are the whole first line, its newline and the h that starts the header line,
  // which is enough to see that the listing goes on.
  EXPECT_EQ(listed.out.substr(0, 43), "AREAFILE.GE: GEcho area file of 548 bytes\nh");
  EXPECT_EQ(listed.err, "");

  const std::string usage = "Usage: quelmark-list [--kind KIND] FILE\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"missing/MBASES.DAT"},
       2,
       "quelmark-list: cannot open missing/MBASES.DAT: Path not found\n"},
      {{}, 64, "quelmark-list: no file given (nothing was read; see --help)\n" + usage},
      {{"--kind", "x", "AREAFILE.GE"},
       64,
       "quelmark-list: unknown kind 'x' (renegade, renegade272, renegade413, renegade-config,"
       " iniquity, gecho, gecho-index, hpt or crashmail) (nothing was read; see --help)\n" +
           usage},
      {{"short/AREAFILE.GE"},
       8,
       "quelmark-list: short/AREAFILE.GE: Error reading AREAFILE header\n"},
      {{"small/AREAFILE.GE"},
       9,
       "quelmark-list: small/AREAFILE.GE: Incompatible AREAFILE record size\n"},
  };
  // A usage error gives 64 and adds the usage line to its message. A file that cannot be opened
  // gives 2 and a refused header gives its own code, both with a single line and no usage.
  for (const Case& c : cases) {
    testing::ProcessResult result = run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
}  // namespace quelmark
