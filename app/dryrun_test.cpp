// quelmark --dry-run against the real run: on copies of each example board,
// the report names exactly what the real run then writes, and the dry run
// leaves every file and folder as it was.
#include "app/dryrun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/listing.h"
#include "settings/settings.h"
#include "tests/support/fixture.h"
#include "tosser/listing.h"

namespace quelmark {
namespace {

namespace fs = std::filesystem;
using testing::FixtureFolder;
using testing::runProgram;
using testing::runQuelmark;
using testing::withArgs;

// A folder appears with the content "(directory)", so comparing two snapshots also notices folders
// that were made or removed, not only changed files.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  return testing::snapshotOf(root.string());
}

// Returns nothing because ASSERT_EQ can only stand in a function returning void; the tests reach
// the example boards by their folder names under folder.path().
void makeExamples(const FixtureFolder& folder) {
  std::string maker = (fs::path(QUELMARK_BINARY).parent_path() / "quelmark-make-example").string();
  ASSERT_EQ(runProgram(maker, folder.path(), withArgs({folder.path()})).exitCode, 0);
}

// One "Base N" block of the report. A record of 0 or an empty optional means that the block had no
// such line.
struct ReportedBase {
  std::string tag;
  std::string fileName;
  std::string messagePath;
  bool directoryCreated = false;
  std::uint64_t record = 0;
  std::optional<std::uint64_t> qwkNumber;
  std::optional<std::uint64_t> areaOffset;
};

// Reads the report back line by line: a "Base N" line opens a new entry, and each later line fills
// a field of the newest one.
std::vector<ReportedBase> parseReport(const std::string& report) {
  std::vector<ReportedBase> bases;
  // The spacing repeats what dryRun prints, so a change of the layout there must be made here too,
  // or the fields silently stay at their defaults.
  std::regex base("^Base [0-9]+: (.*)$"), file("^  file name     (.*)$"),
      path("^  message path  (.*)  \\(directory (created|exists)\\)$"),
      record("^  BBS record    ([0-9]+) of .*$"), qwk("^  QWK number    ([0-9]+)$"),
      area("^  tosser area   at byte ([0-9]+) of .*$");
  std::istringstream lines(report);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, base)) {
      bases.push_back(ReportedBase{m[1], "", "", false, 0, std::nullopt, std::nullopt});
    } else if (bases.empty()) {
      // Lines ahead of the first base, such as the heading and the RENEGADE.DAT line, have no
      // entry to go into.
      continue;
    } else if (std::regex_match(line, m, file)) {
      bases.back().fileName = m[1];
    } else if (std::regex_match(line, m, path)) {
      bases.back().messagePath = m[1];
      // The second group holds only "created" or "exists", as the pattern admits nothing else.
      bases.back().directoryCreated = m[2] == "created";
    } else if (std::regex_match(line, m, record)) {
      bases.back().record = std::stoull(m[1]);
    } else if (std::regex_match(line, m, qwk)) {
      bases.back().qwkNumber = std::stoull(m[1]);
    } else if (std::regex_match(line, m, area)) {
      bases.back().areaOffset = std::stoull(m[1]);
    }
  }
  return bases;
}

// The settings a run in `setup` reads, for its drives and kinds.
Settings settingsOf(const fs::path& setup) {
  // The folder is set first because it is all that tells readSettingsFile where to look.
  Settings settings;
  settings.paths.currentDir = setup.string();
  readSettingsFile(settings);
  return settings;
}

// Works on two equal copies of the examples, one for the dry run and one for the real run, so that
// neither sees the other's changes. The report from the first is then checked against the files
// the second has written.
TEST(DryRunTest, ReportsExactlyWhatTheRealRunDoesAndChangesNothing) {
  FixtureFolder dry, real;
  makeExamples(dry);
  makeExamples(real);
  for (const char* name : {"renegade", "renegade-later", "iniquity", "gecho"}) {
    SCOPED_TRACE(name);
    const bool later = std::string_view(name) == "renegade-later";
    fs::path drySetup = fs::path(dry.path()) / name;
    fs::path realSetup = fs::path(real.path()) / name;
    auto before = snapshot(drySetup);
    auto report = runQuelmark(drySetup.string(), withArgs({"--dry-run"}));
    EXPECT_EQ(snapshot(drySetup), before) << "the dry run changed a file";
    auto realBefore = snapshot(realSetup);
    auto run = runQuelmark(realSetup.string());
    EXPECT_EQ(report.exitCode, run.exitCode) << report.out;
    EXPECT_EQ(report.exitCode, 0) << report.out;

    std::vector<ReportedBase> bases = parseReport(report.out);
    ASSERT_FALSE(bases.empty()) << report.out;
    if (std::string_view(name).starts_with("renegade")) {
      EXPECT_NE(report.out.find(later ? "RENEGADE.DAT: a record of 11473 bytes, the layout of "
                                        "releases 1.19 to 1.40; MBASES.DAT in records of 413 bytes"
                                      : "RENEGADE.DAT: a record of 9471 bytes, the layout of the "
                                        "older builds; MBASES.DAT in records of 272 bytes"),
                std::string::npos)
          << report.out;
    }
    // Taken from the real copy and without an overlay, so the reported message paths resolve to
    // the folders the real run has made.
    Settings settings = settingsOf(realSetup);
    // The backup the real run made is not what the report is about.
    auto after = testing::snapshotOf(realSetup.string(), "backups");
    // Counted from the disk and not from the report, so that a folder the report fails to mention
    // makes the two counts differ.
    std::size_t newFolders = 0;
    for (const auto& [entry, content] : after) {
      if (content == "(directory)" && realBefore.count(entry) == 0) ++newFolders;
    }
    std::size_t createdReported = 0;
    for (const ReportedBase& base : bases) {
      SCOPED_TRACE(base.tag);
      // The last character is dropped because a message path ends in a backslash, and the
      // directory is looked up without it.
      HostPath directory = resolvePath(
          settings.paths, Text(base.messagePath.substr(0, base.messagePath.size() - 1)));
      ASSERT_EQ(directory.error, 0);
      EXPECT_TRUE(fs::is_directory(directory.path));
      if (base.directoryCreated) {
        ++createdReported;
        // A folder reported as created must be missing from the snapshot taken before the real
        // run.
        EXPECT_EQ(realBefore.count(fs::relative(directory.path, realSetup).string()), 0u);
      }
    }
    EXPECT_EQ(createdReported, newFolders);

    // The records at the reported places are these bases.
    for (const auto& [entry, content] : after) {
      // The name is compared in upper case because a DOS name may stand on the host in either
      // case.
      std::string upper = fs::path(entry).filename().string();
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      DataFile file;
      if (upper == "MBASES.DAT" || upper == "MSGAREA.DAT") {
        ASSERT_EQ(file.openReadOnly((realSetup / entry).string()), 0);
        std::map<std::uint64_t, std::string> fileNames;
        std::map<std::uint64_t, std::uint16_t> qwkNumbers;
        // The walks count records from 0 and the report from 1, hence the shift; all three record
        // kinds go through here.
        auto note = [&](std::uint64_t i, const Text& fileName) {
          fileNames[i + 1] = fileName.str();
        };
        if (upper == "MBASES.DAT" && later) {
          forEachRenegadeLaterRecord(file, [&](std::uint64_t i, const RenegadeLaterAreaRecord& r) {
            note(i, r.fileName());
            qwkNumbers[i + 1] = r.qwkIndex();
          });
        } else if (upper == "MBASES.DAT") {
          forEachRenegadeRecord(file, [&](std::uint64_t i, const RenegadeAreaRecord& r) {
            note(i, r.fileName());
            qwkNumbers[i + 1] = r.serialNumber();
          });
        } else {
          forEachIniquityRecord(
              file, [&](std::uint64_t i, const IniquityAreaRecord& r) { note(i, r.fileName()); });
        }
        // The size follows the record format: 299 bytes for MSGAREA.DAT, and for MBASES.DAT 413 in
        // the later layout or 272 in the older one.
        std::size_t recordSize = upper == "MSGAREA.DAT" ? 299 : later ? 413 : 272;
        // Old records are worked out from the old file size: 816 bytes of 272 each are 3 records,
        // so 5 found now mean 2 new ones, as many as the bases reported.
        EXPECT_EQ(fileNames.size() - realBefore.at(entry).size() / recordSize, bases.size());
        for (const ReportedBase& base : bases) {
          // The record holds only 8 characters of the name, while the report shows it whole. A
          // place with no record yields an empty name here and so fails the comparison.
          EXPECT_EQ(fileNames[base.record], base.fileName.substr(0, 8));
          if (upper == "MBASES.DAT") {
            ASSERT_TRUE(base.qwkNumber.has_value());
            EXPECT_EQ(qwkNumbers[base.record], *base.qwkNumber);
          }
        }
      }
      if (upper == "AREAFILE.GE") {
        ASSERT_EQ(file.openReadOnly((realSetup / entry).string()), 0);
        // The first 6 bytes are the header, and the walk needs its sizes to step from area to
        // area.
        std::vector<std::uint8_t> head(6);
        file.readExactAt(0, head);
        // Keyed by byte offset because that is what the report gives for an area.
        std::map<std::uint64_t, std::string> tags;
        forEachGechoArea(file, decodeGechoHeader(head),
                         [&](std::uint64_t, std::uint64_t offset, const GechoAreaRecord& r,
                             std::span<const NodeAddress>) { tags[offset] = r.areaName().str(); });
        for (const ReportedBase& base : bases) {
          ASSERT_TRUE(base.areaOffset.has_value());
          EXPECT_EQ(tags[*base.areaOffset], base.tag);
        }
      }
    }
  }
}

// RENEGADE.DAT is not in the folder, so the run stops with error 7 before any base. The dry run
// must give the same code and message and still leave the folder alone.
TEST(DryRunTest, ReportsTheStopTheRunWouldMeet) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string("BBSSOFTWARE=RENEGADE\r\nBBSPATH=RG\r\n"));
  folder.write("base.lst", std::string("A a x\r\n"));
  auto before = snapshot(folder.path());
  auto report = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  EXPECT_EQ(report.exitCode, 7);
  // The address is matched only by its form, two groups of four hexadecimal digits.
  EXPECT_TRUE(std::regex_search(
      report.out, std::regex("The run would stop: Error #7: Error reading RENEGADE\\.DAT at "
                             "[0-9A-F]{4}:[0-9A-F]{4}\\. Exit code 7\\.")))
      << report.out;
  EXPECT_EQ(snapshot(folder.path()), before);
}

// Each list is written to provoke particular warnings, and the limits are passed by one: 51
// characters for a tag of 50 and 61 for a description of 60. In the first list TWICE stands for
// two cases, a tag used twice and a file name that differs from base 2 only in case.
TEST(DryRunTest, WarnsWhereABoardWouldSuffer) {
  FixtureFolder folder;
  makeExamples(folder);
  struct Setup {
    const char* name;
    std::string list;
    std::vector<std::string> warnings;
  } setups[] = {
      {"renegade",
       "NEW_ONE LOCAL Same file name as a record\r\n"
       "TWICE twice First\r\n"
       "TWICE twice2 Second with the same tag\r\n"
       "OTHER TWICE Same file name as another base\r\n"
       "DOT1 AB.CDEF One directory\r\n"
       "DOT2 AB.CDEG after the cut\r\n"
       "LONGPATH ABCDEFGHIJKLMNOPQRSTUVWXYZABCD Path past forty\r\n" +
           std::string(51, 'T') +
           " longtag Long tag\r\n"
           "LONGTEXT longtext " +
           std::string(61, 'd') +
           "\r\n"
           "LONELY\r\n",
       {"base 1 (NEW_ONE): the file name LOCAL is already used by record 1 of MBASES.DAT",
        "base 3 (TWICE): the tag is already used by base 2",
        "base 4 (OTHER): the file name TWICE is already used by base 2",
        "base 6 (DOT2): its message directory is the one of base 5",
        "base 7 (LONGPATH): the message path is cut at 40 characters and loses its backslash",
        "base 8 (" + std::string(51, 'T') + "): the tag is cut to its first 50 characters",
        "base 9 (LONGTEXT): the description is cut to its first 60 characters",
        "base 10 (LONELY): the line has no file name"}},
      {"renegade-later",
       "NEW_ONE news Same file name as a record\r\n",
       {"base 1 (NEW_ONE): the file name news is already used by record 3 of MBASES.DAT"}},
      {"gecho",
       "NET_NEWS netnews2 An area the tosser has\r\n",
       {"base 1 (NET_NEWS): the tag is already area 2 of AREAFILE.GE"}},
  };
  // Only base.lst is replaced; the settings and data files of the example stay, as the warnings
  // about existing records depend on them.
  for (const Setup& setup : setups) {
    fs::path root = fs::path(folder.path()) / setup.name;
    std::ofstream(root / "base.lst", std::ios::binary | std::ios::trunc) << setup.list;
    auto report = runQuelmark(root.string(), withArgs({"--dry-run"}));
    // Warnings do not count as failure, so the exit code stays 0.
    EXPECT_EQ(report.exitCode, 0) << report.out;
    for (const std::string& warning : setup.warnings) {
      // Searched as a part of the report, so an expected text may leave out the end of its line,
      // such as where a cut path leads.
      EXPECT_NE(report.out.find(warning), std::string::npos) << warning << "\n" << report.out;
    }
  }
  // A list without a flaw gives no warning.
  fs::path clean = fs::path(folder.path()) / "iniquity";
  // Runs on the example's own list, which was not rewritten above.
  auto report = runQuelmark(clean.string(), withArgs({"--dry-run"}));
  EXPECT_EQ(report.out.find("Warnings"), std::string::npos) << report.out;
}

// Control bytes from base.lst must not reach the terminal raw, where an escape sequence would act
// on it.
TEST(DryRunTest, ShowsFileBytesAsGlyphs) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string(""));
  folder.write("base.lst", std::string("ESC\x1b[31m x\x07y Bell and |09colour\r\n"));
  auto report = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  EXPECT_EQ(report.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(report.out.find('\x07'), std::string::npos);
  // Byte 1B is shown as a left arrow, its glyph in the DOS character set. The M is a capital
  // because the report shows the tag in upper case.
  EXPECT_NE(report.out.find("ESC\u2190[31M"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("|09colour"), std::string::npos);
}

}  // namespace
}  // namespace quelmark
