// Whole runs of the program on a Renegade and an Iniquity board: the message
// base files byte for byte, the directories made, and every failure with its
// exit code, its error line and the files as they were (or as far as the run
// came). Plus the message directory step on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/stop.h"
#include "run/run.h"
#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::runQuelmark;

std::string word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Record k of an existing file: its number, then a pattern of it.
std::string oldRecord(std::size_t k, std::size_t size) {
  std::string record(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    record[i] = static_cast<char>(i < 2 ? (k >> (8 * i)) & 0xFF : k * 29 + i * 3);
  }
  return record;
}

std::string oldRecords(std::size_t count, std::size_t size) {
  std::string bytes;
  for (std::size_t k = 0; k < count; ++k) bytes += oldRecord(k, size);
  return bytes;
}

std::string place(std::string record, std::size_t at, std::string_view bytes) {
  record.replace(at, bytes.size(), bytes);
  return record;
}

// A text field as it is stored: the length byte, then every byte up to the
// last one that some value left there (a kept tail shows).
std::string stored(std::size_t length, std::string_view bytes) {
  return std::string(1, static_cast<char>(length)) + std::string(bytes);
}

void setSettings(const FixtureFolder& folder, const std::string& extra) {
  folder.write("quelmark.ini", folder.read("quelmark.ini") + extra);
}

// --- Renegade -------------------------------------------------------------

const std::size_t kMbases = 272;

std::string renegadeConfig(std::string_view dataDirectory, std::string_view messageRoot) {
  std::string config(9471, '\0');
  config = place(config, 0, stored(dataDirectory.size(), dataDirectory));
  config = place(config, 6448, word(2) + word(250) + word(1) + word(0));
  config = place(config, 6616, stored(messageRoot.size(), messageRoot));
  return config;
}

struct RenegadeFields {
  std::string name, fileName, path, acs;
  std::uint8_t aka;
  std::uint16_t serial;
};

// The settings of kRenegadeSettings in every field at 0 to 257, where both
// record sizes keep them, with the flags of the record's layout.
std::string sharedFields(const RenegadeFields& f, std::size_t size, std::uint16_t flags) {
  std::string r(size, '\0');
  r = place(r, 0, f.name);
  r = place(r, 41, f.fileName);
  r = place(r, 50, f.path);
  r = place(r, 91, f.acs);
  r = place(r, 112, stored(3, "s30"));
  r = place(r, 133, stored(3, "s40"));
  r = place(r, 154, stored(4, "s255"));
  r = place(r, 175, word(500));
  r[177] = 1;  // ASK
  r = place(r, 199, word(flags));
  r = place(r, 201, word(1));
  r = place(r, 203, stored(10, "Test board"));
  r = place(r, 254, "\x03\x0B\x09\x0E");
  return r;
}

std::string renegadeRecord(const RenegadeFields& f) {
  std::string r = sharedFields(f, kMbases, 0x0902);  // REALNAME, ALLOWPRIVATE, ADDORIGIN
  r[258] = static_cast<char>(f.aka);
  r = place(r, 259, word(f.serial));
  return r;
}

const char* const kRenegadeSettings =
    "BBSSOFTWARE=RENEGADE\r\n"
    "BBSPATH=rg\r\n"
    "ECHOMAILPATH=C:\\REPLACED\\\r\n"
    "INSERTBEFORE=2\r\n"
    "ACS=s20\r\n"
    "POSTACS=s30\r\n"
    "MCIACS=s40\r\n"
    "SYSOPACS=s255\r\n"
    "ANONYMOUS=ask\r\n"
    "MAXMESSAGES=500\r\n"
    "ORIGINLINE=Test board\r\n"
    "TEXTCOLOR=3\r\n"
    "QUOTECOLOR=11\r\n"
    "TEARCOLOR=9\r\n"
    "ORIGINLINECOLOR=14\r\n"
    "REALNAME=TRUE\r\n"
    "ALLOWPRIVATE=TRUE\r\n"
    "ADDORIGIN=TRUE\r\n"
    "SPONSOR=Not for Renegade\r\n"
    "AKA=1\r\n";

const char* const kRenegadeList =
    "; two new bases\r\n"
    "GENERAL GENERALCHAT |11General |03chat\r\n"
    ":ACS=s50\r\n"
    ":AKA=2\r\n"
    "SYSOPS SYSOPS Sysops only\r\n";

// Relative paths throughout: the config under RG\, the data and the
// message root as RENEGADE.DAT names them.
void writeRenegadeBoard(const FixtureFolder& folder) {
  folder.write("quelmark.ini", std::string(kRenegadeSettings));
  folder.write("base.lst", std::string(kRenegadeList));
  folder.write("RG/RENEGADE.DAT", renegadeConfig("RG\\DATA", "MSGS"));
  folder.write("RG/DATA/MBASES.DAT", oldRecords(5, kMbases));
  folder.makeDirectory("MSGS");
}

// The largest QWK conference number of the five old records is 0x807D
// (record 4's pattern bytes).
const std::string kGeneralRecord =
    renegadeRecord({stored(18, "|11General |03chat"), stored(8, "GENERALC"),
                    stored(17, "MSGS\\GENERALCHAT\\"), stored(3, "s20"), 0, 0x807E});
const std::string kSysopsRecord =
    renegadeRecord({stored(11, "Sysops only|03chat"), stored(6, "SYSOPSLC"),
                    stored(12, "MSGS\\SYSOPS\\CHAT\\"), stored(3, "s50"), 1, 0x807F});

TEST(RunBbsTest, ARenegadeRunInsertsBeforeTheSecondRecord) {
  // Also with the byte order mark that editors on other systems put first:
  // it is no part of the first setting, nor of the first comment.
  for (std::string start : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(start.empty() ? "plain" : "byte order mark");
    FixtureFolder folder;
    writeRenegadeBoard(folder);
    folder.write("quelmark.ini", start + kRenegadeSettings);
    folder.write("base.lst", start + kRenegadeList);
    ProcessResult result = runQuelmark(folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::string old = oldRecords(5, kMbases);
    EXPECT_TRUE(folder.read("RG/DATA/MBASES.DAT") ==
                old.substr(0, kMbases) + kGeneralRecord + kSysopsRecord + old.substr(kMbases));
    EXPECT_TRUE(folder.isDirectory("MSGS/GENERALC"));  // cut to 8.3 as DOS does
    EXPECT_TRUE(folder.isDirectory("MSGS/SYSOPS"));
    EXPECT_FALSE(folder.exists("REPLACED"));
    EXPECT_EQ(folder.read("RG/RENEGADE.DAT"), renegadeConfig("RG\\DATA", "MSGS"));
  }
}

// --- Renegade's Y2K and later builds --------------------------------------

// Where a layout of RENEGADE.DAT keeps the three fields the run reads.
struct ConfigPlaces {
  std::size_t dataDirectory, addressTable, messageRoot;
};
constexpr ConfigPlaces kOlderPlaces{0, 6448, 6616};
constexpr ConfigPlaces kY2kPlaces{0, 6450, 6618};
constexpr ConfigPlaces kLaterPlaces{275, 3024, 726};

std::string address(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                    std::uint16_t point) {
  return word(zone) + word(net) + word(node) + word(point);
}

// The board of writeRenegadeBoard's RENEGADE.DAT in a layout: entry 0 of
// the address table 2:250/1, entry 1 (AKA=2) 2:250/7.1, entry 20 1:1/1.3.
std::string configIn(std::string config, ConfigPlaces at, std::string_view dataDirectory,
                     std::string_view messageRoot) {
  config = place(config, at.dataDirectory, stored(dataDirectory.size(), dataDirectory));
  config = place(config, at.addressTable, address(2, 250, 1, 0) + address(2, 250, 7, 1));
  config = place(config, at.addressTable + 20 * 8, address(1, 1, 1, 3));
  return place(config, at.messageRoot, stored(messageRoot.size(), messageRoot));
}

// A later build's RENEGADE.DAT of `size` bytes; at the older and the Y2K
// builds' places, fields that would send the run elsewhere.
std::string laterConfig(std::size_t size) {
  std::string config(size, '\0');
  config = configIn(config, kOlderPlaces, "WRONG\\DATA", "WRONG");
  config = place(config, kY2kPlaces.addressTable, address(9, 9, 9, 9) + address(8, 8, 8, 8));
  return configIn(config, kLaterPlaces, "RG\\DATA\\", "MSGS\\");
}

// The final screen's Aka row: the base's AKA index and its address.
bool showsAka(const std::string& screen, std::string_view row) {
  return screen.find("Aka          " + std::string(row)) != std::string::npos;
}

TEST(RunBbsTest, TheY2kBuildsReadTheirOwnOffsets) {
  for (std::size_t records : {1, 2}) {
    SCOPED_TRACE(std::to_string(records) + " records of 9473 bytes");
    FixtureFolder folder;
    writeRenegadeBoard(folder);
    std::string config =
        configIn(std::string(records * 9473, '\0'), kY2kPlaces, "RG\\DATA", "MSGS");
    folder.write("RG/RENEGADE.DAT", config);
    ProcessResult report = runQuelmark(folder.path(), testing::withArgs({"--dry-run"}));
    EXPECT_NE(report.out.find("RENEGADE.DAT: a record of 9473 bytes, the layout of the Y2K "
                              "builds; MBASES.DAT in records of 272 bytes"),
              std::string::npos)
        << report.out;
    ProcessResult result = runQuelmark(folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::string old = oldRecords(5, kMbases);
    EXPECT_TRUE(folder.read("RG/DATA/MBASES.DAT") ==
                old.substr(0, kMbases) + kGeneralRecord + kSysopsRecord + old.substr(kMbases));
    EXPECT_TRUE(folder.isDirectory("MSGS/GENERALC"));
    EXPECT_TRUE(folder.isDirectory("MSGS/SYSOPS"));
    // Read at the older offsets, entry 1 would be 0:2/250.7.
    EXPECT_TRUE(showsAka(result.out, "1 (2:250/7.1)")) << result.out;
    EXPECT_EQ(folder.read("RG/RENEGADE.DAT"), config);
  }
}

const std::size_t kLaterMbases = 413;

// The old records of a later board: the pattern, and QWK indexes 1 to 5 in
// another order (the largest in the middle); the pattern's words at the
// older record's offset 259 are larger.
std::string laterOldRecords() {
  const std::uint16_t qwk[] = {3, 1, 5, 2, 4};
  std::string bytes;
  for (std::size_t k = 0; k < 5; ++k) {
    bytes += place(oldRecord(k, kLaterMbases), 411, word(qwk[k]));
  }
  return bytes;
}

// A 413-byte record as the facts of the later builds give it, with the
// settings of kRenegadeSettings.
std::string laterRecord(const RenegadeFields& f) {
  std::string r = sharedFields(f, kLaterMbases, 0x0209);  // REALNAME, ALLOWPRIVATE, ADDORIGIN
  r = place(r, 259, stored(41, "|03Quoting message from |11@F |03to |11@T"));
  r = place(r, 330, stored(15, "|03on |11@D|03."));
  r[410] = static_cast<char>(f.aka);
  return place(r, 411, word(f.serial));
}

TEST(RunBbsTest, TheLaterBuildsWrite413ByteRecords) {
  const std::string general =
      laterRecord({stored(18, "|11General |03chat"), stored(8, "GENERALC"),
                   stored(17, "MSGS\\GENERALCHAT\\"), stored(3, "s20"), 0, 6});
  const std::string sysops =
      laterRecord({stored(11, "Sysops only|03chat"), stored(6, "SYSOPSLC"),
                   stored(12, "MSGS\\SYSOPS\\CHAT\\"), stored(3, "s50"), 1, 7});
  const std::string old = laterOldRecords();
  struct Position {
    const char* insertBefore;
    std::size_t firstIndex;
  } positions[] = {{"1", 0}, {"3", 2}, {"END", 5}};
  std::vector<std::unique_ptr<FixtureFolder>> folders;
  std::vector<std::future<ProcessResult>> runs;
  for (std::size_t size : {11392, 11422, 11471, 11473}) {
    for (const Position& p : positions) {
      folders.push_back(std::make_unique<FixtureFolder>());
      const FixtureFolder& folder = *folders.back();
      writeRenegadeBoard(folder);
      setSettings(folder, std::string("INSERTBEFORE=") + p.insertBefore + "\r\n");
      folder.write("RG/RENEGADE.DAT", laterConfig(size));
      folder.write("RG/DATA/MBASES.DAT", old);
      runs.push_back(
          std::async(std::launch::async, [&folder] { return runQuelmark(folder.path()); }));
    }
  }
  std::size_t run = 0;
  for (std::size_t size : {11392, 11422, 11471, 11473}) {
    for (const Position& p : positions) {
      SCOPED_TRACE(std::to_string(size) + " bytes, INSERTBEFORE=" + p.insertBefore);
      const FixtureFolder& folder = *folders[run];
      ProcessResult result = runs[run++].get();
      ASSERT_EQ(result.exitCode, 0) << result.out;
      std::string mbases = folder.read("RG/DATA/MBASES.DAT");
      std::size_t cut = p.firstIndex * kLaterMbases;
      EXPECT_TRUE(mbases == old.substr(0, cut) + general + sysops + old.substr(cut));
      std::set<std::uint16_t> numbers;
      for (std::size_t at = 411; at < mbases.size(); at += kLaterMbases) {
        numbers.insert(static_cast<std::uint16_t>(static_cast<std::uint8_t>(mbases[at]) |
                                                  static_cast<std::uint8_t>(mbases[at + 1]) << 8));
      }
      EXPECT_EQ(numbers.size(), 7u);  // the QWK indexes unique
      EXPECT_TRUE(folder.isDirectory("MSGS/GENERALC"));
      EXPECT_TRUE(folder.isDirectory("MSGS/SYSOPS"));
      EXPECT_FALSE(folder.exists("WRONG"));
      EXPECT_TRUE(showsAka(result.out, "1 (2:250/7.1)")) << result.out;
      EXPECT_EQ(folder.read("RG/RENEGADE.DAT"), laterConfig(size));
    }
  }
}

// The QWK conference number at 259: one above the largest that the old
// records hold, one more for each further base, in 16 bits, wherever the
// bases go in. The dry run warns of a 0, the private-mail conference.
TEST(RunBbsTest, QwkConferenceNumbersGoOnFromTheLargestInTheFile) {
  struct Case {
    const char* label;
    std::vector<std::uint16_t> old;  // the numbers of the old records
    const char* insertBefore;
    std::size_t firstIndex;
    std::uint16_t first;  // the number of the first new base
  } cases[] = {
      {"an empty file", {}, "END", 0, 1},
      {"made by earlier runs", {0, 1, 2, 3, 4}, "END", 5, 5},
      {"made by the board's editor", {1, 2, 3, 4, 5}, "1", 0, 6},
      {"the largest in the middle", {4, 2, 900, 3, 1}, "3", 2, 901},
      {"the largest 65535", {7, 65535, 9}, "2", 1, 0},
      {"the largest 65534", {7, 65534, 9}, "2", 1, 65535},
  };
  std::vector<std::unique_ptr<FixtureFolder>> folders;
  std::vector<std::future<ProcessResult>> runs, dryRuns;
  std::vector<std::string> olds;
  for (const Case& c : cases) {
    folders.push_back(std::make_unique<FixtureFolder>());
    const FixtureFolder& folder = *folders.back();
    writeRenegadeBoard(folder);
    setSettings(folder, std::string("INSERTBEFORE=") + c.insertBefore + "\r\n");
    folder.write("base.lst", std::string("AREA1 AREA1 Area one\r\n"
                                         "AREA2 AREA2 Area two\r\n"
                                         "AREA3 AREA3 Area six\r\n"));
    std::string old;
    for (std::size_t k = 0; k < c.old.size(); ++k) {
      old += place(oldRecord(k, kMbases), 259, word(c.old[k]));
    }
    folder.write("RG/DATA/MBASES.DAT", old);
    olds.push_back(old);
    runs.push_back(
        std::async(std::launch::async, [&folder] { return runQuelmark(folder.path()); }));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    const FixtureFolder& folder = *folders[i];
    ProcessResult result = runs[i].get();
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::string added;
    for (int n = 0; n < 3; ++n) {
      std::string number = std::to_string(n + 1);
      added += renegadeRecord({stored(8, "Area " + std::string(n == 0   ? "one"
                                                               : n == 1 ? "two"
                                                                        : "six")),
                               stored(5, "AREA" + number), stored(11, "MSGS\\AREA" + number + "\\"),
                               stored(3, "s20"), 0, static_cast<std::uint16_t>(c.first + n)});
    }
    std::size_t cut = c.firstIndex * kMbases;
    EXPECT_TRUE(folder.read("RG/DATA/MBASES.DAT") ==
                olds[i].substr(0, cut) + added + olds[i].substr(cut));
  }
  // The dry run of the same boards, as they were.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    folders[i]->write("RG/DATA/MBASES.DAT", olds[i]);
    ProcessResult report = runQuelmark(folders[i]->path(), testing::withArgs({"--dry-run"}));
    for (int n = 0; n < 3; ++n) {
      std::string base = std::to_string(n + 1);
      bool zero = static_cast<std::uint16_t>(cases[i].first + n) == 0;
      EXPECT_EQ(report.out.find("base " + base + " (AREA" + base +
                                "): its QWK conference number is 0, the board's conference for "
                                "private mail") != std::string::npos,
                zero)
          << report.out;
    }
  }
}

// --- Iniquity -------------------------------------------------------------

const std::size_t kMsgarea = 299;

std::string iniquityConfig(std::size_t size, std::string_view dataDirectory) {
  std::string config(std::max<std::size_t>(size, 404 + 1 + dataDirectory.size()), '\0');
  config = place(config, 404, stored(dataDirectory.size(), dataDirectory));
  config.resize(size);
  return config;
}

struct IniquityFields {
  std::string name, fileName, path, sponsor, fileNameCopy;
  std::uint8_t aka;
};

std::string iniquityRecord(const IniquityFields& f) {
  std::string r(kMsgarea, '\0');
  r = place(r, 0, f.name);
  r = place(r, 41, f.fileName);
  r = place(r, 50, f.path);
  r = place(r, 91, f.sponsor);
  r = place(r, 128, stored(3, "s20"));
  r = place(r, 149, stored(3, "s30"));
  r = place(r, 170, word(300));
  r[195] = 0x06;  // REALNAME and ALLOWPRIVATE
  r[196] = 2;
  r[197] = 2;  // ORIGINLINENUM
  r[198] = static_cast<char>(f.aka);
  r = place(r, 199, f.fileNameCopy);
  return r;
}

// DOS paths on drive C:, which is the fixture folder.
std::string iniquitySettings(const FixtureFolder& folder) {
  return "DRIVEC=" + folder.path() +
         "\r\n"
         "BBSSOFTWARE=INIQUITY\r\n"
         "BBSPATH=C:\\IQ\r\n"
         "ECHOMAILPATH=c:\\iq\\msgs\\\r\n"
         "SPONSOR=Sam\r\n"
         "ACS=s20\r\n"
         "POSTACS=s30\r\n"
         "MCIACS=not for iniquity\r\n"
         "MAXMESSAGES=300\r\n"
         "ORIGINLINENUM=2\r\n"
         "REALNAME=TRUE\r\n"
         "ALLOWPRIVATE=TRUE\r\n"
         "INTERNET=TRUE\r\n";
}

const char* const kIniquityList =
    "GENERAL GENERAL |11General |03chat\r\n"
    ":AKA=3\r\n"
    ":SPONSOR=Network coordinator\r\n"
    "NET_NEWS NETNEWSLETTER Network news\r\n";

void writeIniquityBoard(const FixtureFolder& folder) {
  folder.write("quelmark.ini", iniquitySettings(folder));
  folder.write("base.lst", std::string(kIniquityList));
  folder.write("IQ/iniquity.dat", iniquityConfig(10000, "C:\\IQ\\DATA\\"));
  folder.write("IQ/DATA/MSGAREA.DAT", oldRecords(2, kMsgarea));
  folder.makeDirectory("IQ/msgs");
}

TEST(RunBbsTest, AnIniquityRunAppendsAtTheEnd) {
  FixtureFolder folder;
  writeIniquityBoard(folder);
  ProcessResult result = runQuelmark(folder.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  std::string general = iniquityRecord({stored(18, "|11General |03chat"), stored(7, "GENERAL"),
                                        stored(19, "C:\\IQ\\MSGS\\GENERAL\\"), stored(3, "Sam"),
                                        stored(7, "GENERAL"), 1});
  std::string news =
      iniquityRecord({stored(12, "Network news03chat"), stored(8, "NETNEWSL"),
                      stored(25, "C:\\IQ\\MSGS\\NETNEWSLETTER\\"),
                      stored(19, "Network coordinator"), stored(13, "NETNEWSLETTER"), 3});
  EXPECT_TRUE(folder.read("IQ/DATA/MSGAREA.DAT") == oldRecords(2, kMsgarea) + general + news);
  EXPECT_TRUE(folder.isDirectory("IQ/msgs/GENERAL"));
  EXPECT_TRUE(folder.isDirectory("IQ/msgs/NETNEWSL"));
}

// --- Keys not given ---------------------------------------------------------

// The bases "A A a", "B B b", "C C c" on a board whose settings give nothing
// a record holds but the key under test, so every other byte is the fixed
// one or zero.
// `qwk`: the QWK conference number, from 1 in the empty file.
std::string bareRenegadeRecord(char letter, const std::string& sysopAcs, std::uint16_t qwk) {
  std::string r(kMbases, '\0');
  r = place(r, 0, stored(1, std::string(1, static_cast<char>(letter + 32))));
  r = place(r, 41, stored(1, std::string(1, letter)));
  r = place(r, 50, stored(7, std::string("MSGS\\") + letter + "\\"));
  r = place(r, 154, sysopAcs);
  r = place(r, 201, word(1));
  r = place(r, 259, word(qwk));
  return r;
}

std::string bareIniquityRecord(char letter, std::uint8_t originLineNum) {
  std::string r(kMsgarea, '\0');
  r = place(r, 0, stored(1, std::string(1, static_cast<char>(letter + 32))));
  r = place(r, 41, stored(1, std::string(1, letter)));
  r = place(r, 50, stored(13, std::string("C:\\IQ\\MSGS\\") + letter + "\\"));
  r[196] = 2;
  r[197] = static_cast<char>(originLineNum);
  r[198] = 1;  // no AKA
  r = place(r, 199, stored(1, std::string(1, letter)));
  return r;
}

TEST(RunBbsTest, WhatTheRecordsHoldForKeysNotGiven) {
  struct Case {
    const char* label;
    bool renegade;
    std::string settings;   // after the board's own lines
    std::string overrideB;  // before base B
    std::string records;
  } cases[] = {
      // An empty sysop condition would make every user the base's sysop.
      {"SYSOPACS never given", true, "", "",
       bareRenegadeRecord('A', stored(4, "s255"), 1) +
           bareRenegadeRecord('B', stored(4, "s255"), 2) +
           bareRenegadeRecord('C', stored(4, "s255"), 3)},
      {"SYSOPACS in quelmark.ini", true, "SYSOPACS=s200\r\n", "",
       bareRenegadeRecord('A', stored(4, "s200"), 1) +
           bareRenegadeRecord('B', stored(4, "s200"), 2) +
           bareRenegadeRecord('C', stored(4, "s200"), 3)},
      {"SYSOPACS given empty", true, "SYSOPACS=\r\n", "",
       bareRenegadeRecord('A', "", 1) + bareRenegadeRecord('B', "", 2) +
           bareRenegadeRecord('C', "", 3)},
      {"SYSOPACS only in an override line before B", true, "", ":SYSOPACS=s100|fs\r\n",
       bareRenegadeRecord('A', stored(4, "s255"), 1) +
           bareRenegadeRecord('B', stored(7, "s100|fs"), 2) +
           bareRenegadeRecord('C', stored(4, "s255|fs"), 3)},
      {"SYSOPACS in quelmark.ini, empty in an override line before B", true, "SYSOPACS=s200\r\n",
       ":SYSOPACS=\r\n",
       bareRenegadeRecord('A', stored(4, "s200"), 1) +
           bareRenegadeRecord('B', stored(0, "s200"), 2) +
           bareRenegadeRecord('C', stored(4, "s200"), 3)},
      // Iniquity numbers its origin lines from 1.
      {"ORIGINLINENUM never given", false, "", "",
       bareIniquityRecord('A', 1) + bareIniquityRecord('B', 1) + bareIniquityRecord('C', 1)},
      {"ORIGINLINENUM=2", false, "ORIGINLINENUM=2\r\n", "",
       bareIniquityRecord('A', 2) + bareIniquityRecord('B', 2) + bareIniquityRecord('C', 2)},
      {"ORIGINLINENUM=21", false, "ORIGINLINENUM=21\r\n", "",
       bareIniquityRecord('A', 21) + bareIniquityRecord('B', 21) + bareIniquityRecord('C', 21)},
      {"ORIGINLINENUM=0 only in an override line before B", false, "", ":ORIGINLINENUM=0\r\n",
       bareIniquityRecord('A', 1) + bareIniquityRecord('B', 0) + bareIniquityRecord('C', 1)},
  };
  std::vector<std::unique_ptr<FixtureFolder>> folders;
  std::vector<std::future<ProcessResult>> runs;
  for (const Case& c : cases) {
    folders.push_back(std::make_unique<FixtureFolder>());
    const FixtureFolder& folder = *folders.back();
    if (c.renegade) {
      folder.write("quelmark.ini", "BBSSOFTWARE=RENEGADE\r\nBBSPATH=rg\r\n" + c.settings);
      folder.write("RG/RENEGADE.DAT", renegadeConfig("RG\\DATA", "MSGS"));
      folder.write("RG/DATA/MBASES.DAT", std::string());
      folder.makeDirectory("MSGS");
    } else {
      folder.write("quelmark.ini", "DRIVEC=" + folder.path() +
                                       "\r\nBBSSOFTWARE=INIQUITY\r\nBBSPATH=C:\\IQ\r\n"
                                       "ECHOMAILPATH=C:\\IQ\\MSGS\\\r\n" +
                                       c.settings);
      folder.write("IQ/iniquity.dat", iniquityConfig(10000, "C:\\IQ\\DATA\\"));
      folder.write("IQ/DATA/MSGAREA.DAT", std::string());
      folder.makeDirectory("IQ/MSGS");
    }
    folder.write("base.lst", "A A a\r\n" + c.overrideB + "B B b\r\nC C c\r\n");
    runs.push_back(
        std::async(std::launch::async, [&folder] { return runQuelmark(folder.path()); }));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    ProcessResult result = runs[i].get();
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(folders[i]->read(cases[i].renegade ? "RG/DATA/MBASES.DAT"
                                                   : "IQ/DATA/MSGAREA.DAT") == cases[i].records);
  }
}

// --- Failures -------------------------------------------------------------

// "N: TEXT" of the error line "Error #N: TEXT at XXXX:XXXX.", or "" if none.
std::string errorOf(const std::string& out) {
  static const std::regex line("Error #([0-9]+): ([^\n]*) at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  std::smatch match;
  if (!std::regex_search(out, match, line)) return "";
  return match[1].str() + ": " + match[2].str();
}

struct FailureCase {
  const char* label;
  std::function<void(const FixtureFolder&)> setUp;  // after the board is written
  int code;
  const char* error;
  // The message base file after the run (the board's own when empty).
  std::function<std::string()> after;
  std::optional<rlim_t> fileSizeLimit;
};

const std::string kOldMbases = oldRecords(5, kMbases);
const std::string kOldMsgarea = oldRecords(2, kMsgarea);

std::string mbasesWithGeneral() {
  return kOldMbases.substr(0, kMbases) + kGeneralRecord + kOldMbases.substr(kMbases);
}

// For a full disk: the file size limit is also the limit of standard output,
// and the final screen with its error line must fit under it.
const std::string kBigMbases = oldRecords(40, kMbases);
const std::string kBigMsgarea = oldRecords(40, kMsgarea);

// Each case runs the program on a board of its own, all of them at once.
void expectFailures(const std::vector<FailureCase>& cases, bool renegade) {
  std::vector<std::unique_ptr<FixtureFolder>> folders;
  std::vector<std::future<ProcessResult>> runs;
  for (const FailureCase& c : cases) {
    folders.push_back(std::make_unique<FixtureFolder>());
    const FixtureFolder& folder = *folders.back();
    renegade ? writeRenegadeBoard(folder) : writeIniquityBoard(folder);
    c.setUp(folder);
    ProcessOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    runs.push_back(std::async(std::launch::async,
                              [&folder, options] { return runQuelmark(folder.path(), options); }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FailureCase& c = cases[i];
    const FixtureFolder& folder = *folders[i];
    SCOPED_TRACE(c.label);
    ProcessResult result = runs[i].get();
    EXPECT_EQ(result.exitCode, c.code) << result.out;
    EXPECT_EQ(errorOf(result.out), c.error) << result.out;
    const char* file = renegade ? "RG/DATA/MBASES.DAT" : "IQ/DATA/MSGAREA.DAT";
    if (folder.exists(file)) {
      std::string expected = c.after ? c.after() : renegade ? kOldMbases : kOldMsgarea;
      EXPECT_TRUE(folder.read(file) == expected) << folder.read(file).size() << " bytes";
    }
  }
}

TEST(RunBbsTest, RenegadeFailures) {
  auto bigMbases = [](const FixtureFolder& folder) {
    folder.write("RG/DATA/MBASES.DAT", kBigMbases);
  };
  auto config = [](std::string bytes) {
    return [bytes](const FixtureFolder& folder) { folder.write("RG/RENEGADE.DAT", bytes); };
  };
  std::string good = renegadeConfig("RG\\DATA", "MSGS");
  std::vector<FailureCase> cases = {
      {"RENEGADE.DAT missing",
       [](const FixtureFolder& folder) { std::filesystem::remove(folder.file("RG/RENEGADE.DAT")); },
       7, "7: Error reading RENEGADE.DAT", nullptr, std::nullopt},
      {"RENEGADE.DAT of 9470 bytes", config(good.substr(0, 9470)), 100, "100: Disk read error",
       nullptr, std::nullopt},
      {"RENEGADE.DAT of 9472 bytes", config(good + "\x01"), 11,
       "11: Incompatible RENEGADE.DAT record size", nullptr, std::nullopt},
      {"MBASES.DAT missing",
       [](const FixtureFolder& folder) {
         std::filesystem::remove(folder.file("RG/DATA/MBASES.DAT"));
       },
       7, "7: Error reading MBASES.DAT", nullptr, std::nullopt},
      {"MBASES.DAT of 5 records and 100 bytes",
       [](const FixtureFolder& folder) {
         folder.write("RG/DATA/MBASES.DAT", kOldMbases + std::string(100, 'x'));
       },
       11, "11: Incompatible MBASES.DAT record size",
       [] { return kOldMbases + std::string(100, 'x'); }, std::nullopt},
      {"INSERTBEFORE=0", [](const FixtureFolder& f) { setSettings(f, "INSERTBEFORE=0\r\n"); }, 10,
       "10: Invalid insert position", nullptr, std::nullopt},
      {"the kind changed by an override line",
       [](const FixtureFolder& folder) {
         folder.write("base.lst", std::string("GENERAL GENERALCHAT |11General |03chat\r\n"
                                              ":BBSSOFTWARE=INIQUITY\r\n"
                                              "SYSOPS SYSOPS Sysops only\r\n"));
       },
       103, "103: File not open", mbasesWithGeneral, std::nullopt},
      {"the message root's parent missing", config(renegadeConfig("RG\\DATA", "NONE\\MSGS")), 3,
       "3: Path not found",
       [] {
         std::string general = kGeneralRecord;
         general = place(general, 50, stored(22, "NONE\\MSGS\\GENERALCHAT\\"));
         return kOldMbases.substr(0, kMbases) + general + kOldMbases.substr(kMbases);
       },
       std::nullopt},
      // The disk is full: MBASES.DAT cannot grow at all, or by one record.
      {"a full disk", bigMbases, 101, "101: Disk write error", [] { return kBigMbases; },
       kBigMbases.size()},
      {"a disk full after one base", bigMbases, 101, "101: Disk write error",
       [] {
         // The QWK number: the largest of the 40 old records is 0xFEFB.
         std::string general = place(kGeneralRecord, 259, word(0xFEFC));
         return kBigMbases.substr(0, kMbases) + general + kBigMbases.substr(kMbases);
       },
       kBigMbases.size() + kMbases},
  };
  expectFailures(cases, true);
}

// Started with standard input, output and error closed: no data file takes
// the place of standard output, so the final screen goes into none.
TEST(RunBbsTest, WithoutStandardStreamsNoDataFileGetsTheScreen) {
  FixtureFolder folder;
  writeRenegadeBoard(folder);
  // A stop while MBASES.DAT is still open.
  folder.write("base.lst", std::string("GENERAL GENERALCHAT |11General |03chat\r\n"
                                       ":BBSSOFTWARE=INIQUITY\r\n"
                                       "SYSOPS SYSOPS Sysops only\r\n"));
  ProcessOptions options;
  options.noStandardStreams = true;
  ProcessResult result = runQuelmark(folder.path(), options);
  EXPECT_EQ(result.exitCode, 103);
  EXPECT_TRUE(folder.read("RG/DATA/MBASES.DAT") == mbasesWithGeneral())
      << folder.read("RG/DATA/MBASES.DAT").substr(0, 80);
}

TEST(RunBbsTest, IniquityFailures) {
  auto config = [](std::size_t size) {
    return [size](const FixtureFolder& folder) {
      folder.write("IQ/iniquity.dat", iniquityConfig(size, "C:\\IQ\\DATA\\"));
    };
  };
  std::vector<FailureCase> cases = {
      {"iniquity.dat missing",
       [](const FixtureFolder& folder) { std::filesystem::remove(folder.file("IQ/iniquity.dat")); },
       7, "7: Error reading INIQUITY.DAT", nullptr, std::nullopt},
      {"iniquity.dat of 9999 bytes", config(9999), 7, "7: Error reading INIQUITY.DAT", nullptr,
       std::nullopt},
      {"iniquity.dat of 10001 bytes", config(10001), 11,
       "11: Incompatible INIQUITY.DAT record size", nullptr, std::nullopt},
      {"MSGAREA.DAT missing",
       [](const FixtureFolder& folder) {
         std::filesystem::remove(folder.file("IQ/DATA/MSGAREA.DAT"));
       },
       7, "7: Error reading MSGAREA.DAT", nullptr, std::nullopt},
      {"MSGAREA.DAT of 2 records and 1 byte",
       [](const FixtureFolder& folder) { folder.write("IQ/DATA/MSGAREA.DAT", kOldMsgarea + "x"); },
       11, "11: Incompatible MSGAREA.DAT record size", [] { return kOldMsgarea + "x"; },
       std::nullopt},
      {"INSERTBEFORE=-5", [](const FixtureFolder& f) { setSettings(f, "INSERTBEFORE=-5\r\n"); }, 10,
       "10: Invalid insert position", nullptr, std::nullopt},
      {"a full disk, inserting first",
       [](const FixtureFolder& folder) {
         setSettings(folder, "INSERTBEFORE=1\r\n");
         folder.write("IQ/DATA/MSGAREA.DAT", kBigMsgarea);
       },
       101, "101: Disk write error", [] { return kBigMsgarea; }, kBigMsgarea.size()},
  };
  expectFailures(cases, false);
}

// --- The message directory -------------------------------------------------

TEST(MessageDirectoryTest, AnExistingEntryOfAnyKindIsLeftAlone) {
  FixtureFolder folder;
  folder.makeDirectory("MSGS/GENERAL");
  folder.write("MSGS/TAKEN", std::string("a file"));
  PathMap paths = folder.paths();
  ensureMessageDirectory(paths, "MSGS\\GENERAL\\");
  ensureMessageDirectory(paths, "msgs\\taken\\");
  EXPECT_TRUE(folder.isDirectory("MSGS/GENERAL"));
  EXPECT_EQ(folder.read("MSGS/TAKEN"), "a file");
  EXPECT_FALSE(folder.exists("MSGS/taken"));
  ensureMessageDirectory(paths, "MSGS\\NEW\\");
  ensureMessageDirectory(paths, "MSGS\\NEW\\\\");  // one backslash stripped: the same entry
  EXPECT_TRUE(folder.isDirectory("MSGS/NEW"));
}

TEST(MessageDirectoryTest, OnlyTheLastLevelIsMade) {
  FixtureFolder folder;
  PathMap paths = folder.paths();
  try {
    ensureMessageDirectory(paths, "MSGS\\GENERAL\\");
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.code, 3);
  }
  EXPECT_FALSE(folder.exists("MSGS"));
}

TEST(MessageFilesTest, EmptyUpperCaseFilesWhereNoneOfThatNameExists) {
  FixtureFolder folder;
  folder.write("RG/MSGS/general.dat", std::string("old messages"));
  PathMap paths = folder.paths();
  std::vector<Text> made = ensureMessageFiles(paths, "rg\\msgs\\", "General");
  EXPECT_EQ(made, (std::vector<Text>{"rg\\msgs\\GENERAL.HDR", "rg\\msgs\\GENERAL.SCN"}));
  EXPECT_EQ(folder.snapshot(), (std::map<std::string, std::string>{
                                   {"RG", "(directory)"},
                                   {"RG/MSGS", "(directory)"},
                                   {"RG/MSGS/GENERAL.HDR", ""},
                                   {"RG/MSGS/GENERAL.SCN", ""},
                                   {"RG/MSGS/general.dat", "old messages"},
                               }));
  EXPECT_EQ(ensureMessageFiles(paths, "RG\\MSGS\\", "GENERAL"), std::vector<Text>{});
  // A directory that is not there stops as a missing message directory does.
  try {
    ensureMessageFiles(paths, "RG\\NONE\\", "GENERAL");
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.code, 3);
  }
}

}  // namespace
}  // namespace quelmark
