// quelmark --dry-run against the real run: on copies of boards, failing
// ones among them, the report names exactly what the real run then writes
// and where it stops, and the dry run leaves every file and folder as it
// was, in little memory.
#include "dryrun/dryrun.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bbs/listing.h"
#include "settings/settings.h"
#include "tests/support/boards.h"
#include "tests/support/fixture.h"
#include "tosser/listing.h"

namespace quelmark {
namespace {

namespace fs = std::filesystem;
using testing::FixtureFolder;
using testing::runProgram;
using testing::runQuelmark;
using testing::withArgs;

std::map<std::string, std::string> snapshot(const fs::path& root) {
  return testing::snapshotOf(root.string());
}

void makeExamples(const FixtureFolder& folder) {
  std::string maker = (fs::path(QUELMARK_BINARY).parent_path() / "quelmark-make-example").string();
  ASSERT_EQ(runProgram(maker, folder.path(), withArgs({folder.path()})).exitCode, 0);
}

struct ReportedBase {
  std::string tag;
  std::string fileName;
  std::string messagePath;
  bool directoryCreated = false;
  std::uint64_t record = 0;
  std::string recordFile;
  std::optional<std::uint64_t> qwkNumber;
  std::optional<std::uint64_t> areaOffset;
  std::vector<std::string> tosserLines;  // hpt's or CrashMail's
  std::string notDone;                   // empty for a base whose every step is done
};

std::vector<ReportedBase> parseReport(const std::string& report) {
  std::vector<ReportedBase> bases;
  std::regex base("^Base [0-9]+: (.*)$"), file("^  file name     (.*)$"),
      path(
          "^  message path  (.*?)(  \\(directory (created|exists)(, and the [0-9]+ missing above "
          "it)?\\))?$"),
      record("^  BBS record    ([0-9]+) of (.*)$"), qwk("^  QWK number    ([0-9]+)$"),
      area("^  tosser area   at byte ([0-9]+) of .*$"), notDone("^  not done      (.*)$"),
      tosserLine("^  tosser lines  (.*)$"), moreLines("^                (.*)$");
  std::istringstream lines(report);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, base)) {
      bases.push_back(ReportedBase{m[1], "", "", false, 0, "", std::nullopt, std::nullopt, {}, ""});
    } else if (bases.empty()) {
      continue;
    } else if (std::regex_match(line, m, file)) {
      bases.back().fileName = m[1];
    } else if (std::regex_match(line, m, path)) {
      bases.back().messagePath = m[1];
      bases.back().directoryCreated = m[3] == "created";
    } else if (std::regex_match(line, m, record)) {
      bases.back().record = std::stoull(m[1]);
      bases.back().recordFile = m[2];
    } else if (std::regex_match(line, m, qwk)) {
      bases.back().qwkNumber = std::stoull(m[1]);
    } else if (std::regex_match(line, m, area)) {
      bases.back().areaOffset = std::stoull(m[1]);
    } else if (std::regex_match(line, m, notDone)) {
      bases.back().notDone = m[1];
    } else if (std::regex_match(line, m, tosserLine) ||
               (!bases.back().tosserLines.empty() && std::regex_match(line, m, moreLines))) {
      bases.back().tosserLines.push_back(m[1]);
    }
  }
  return bases;
}

// The settings a run in `setup` reads, for its drives and kinds.
Settings settingsOf(const fs::path& setup) {
  Settings settings;
  settings.paths.currentDir = setup.string();
  readSettingsFile(settings);
  return settings;
}

std::string upperName(const fs::path& path) {
  std::string upper = path.filename().string();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// What a run changes on a board, read from its files: the file name of
// every record of the BBS file (and its QWK number in MBASES.DAT), the
// areas of AREAFILE.GE from a given offset on with their tags, every index
// entry and every folder.
struct BoardState {
  std::string bbsFile;
  std::vector<std::string> records;
  std::uint64_t areaFileSize = 0;
  std::uint64_t areaSize = 0;
  std::vector<std::pair<std::uint64_t, std::string>> areas;
  std::vector<std::uint32_t> index;
  std::set<std::string> folders;
  // hpt's and CrashMail's configurations, whole.
  std::map<std::string, std::string> tosserFiles;
  friend bool operator==(const BoardState&, const BoardState&) = default;
};

void PrintTo(const BoardState& state, std::ostream* out) {
  *out << "records " << ::testing::PrintToString(state.records) << " area file "
       << state.areaFileSize << " bytes, areas " << ::testing::PrintToString(state.areas)
       << " index " << ::testing::PrintToString(state.index) << " folders "
       << ::testing::PrintToString(state.folders) << " tosser files "
       << ::testing::PrintToString(state.tosserFiles);
}

// The areas are read from `areasFrom` on only: an area file may be sparse
// and gigabytes long. `later`: MBASES.DAT in the later layout.
BoardState readBoard(const fs::path& root, std::uint64_t areasFrom, bool later) {
  BoardState state;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::directory_entry& entry = *it;
    // The backup a real run makes is not what the report is about.
    if (it.depth() == 0 && entry.path().filename() == "backups") {
      it.disable_recursion_pending();
      continue;
    }
    if (entry.is_directory()) {
      state.folders.insert(fs::relative(entry.path(), root).string());
      continue;
    }
    std::string upper = upperName(entry.path());
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative == "fido/config" || relative == "fido/quelmark.areas" ||
        relative == "crashmail.prefs") {
      state.tosserFiles[relative] = testing::readWhole(entry.path().string());
      continue;
    }
    DataFile file;
    if (upper != "MBASES.DAT" && upper != "MSGAREA.DAT" && upper != "AREAFILE.GE" &&
        upper != "AREAFILE.GEX") {
      continue;
    }
    EXPECT_EQ(file.openReadOnly(entry.path().string()), 0);
    if (upper == "MBASES.DAT" || upper == "MSGAREA.DAT") state.bbsFile = upper;
    if (upper == "MBASES.DAT" && later) {
      forEachRenegadeLaterRecord(file, [&](std::uint64_t, const RenegadeLaterAreaRecord& r) {
        state.records.push_back(r.fileName().str() + " qwk " + std::to_string(r.qwkIndex()));
      });
    } else if (upper == "MBASES.DAT") {
      forEachRenegadeRecord(file, [&](std::uint64_t, const RenegadeAreaRecord& r) {
        state.records.push_back(r.fileName().str() + " qwk " + std::to_string(r.serialNumber()));
      });
    } else if (upper == "MSGAREA.DAT") {
      forEachIniquityRecord(file, [&](std::uint64_t, const IniquityAreaRecord& r) {
        state.records.push_back(r.fileName().str());
      });
    } else if (upper == "AREAFILE.GE") {
      std::vector<std::uint8_t> head(6);
      file.readExactAt(0, head);
      GechoAreaFileHeader header = decodeGechoHeader(head);
      state.areaFileSize = file.size();
      state.areaSize = gechoAreaSize(header);
      GechoAreaRecord record;
      for (std::uint64_t at = std::max<std::uint64_t>(areasFrom, header.headerSize);
           at < state.areaFileSize; at += state.areaSize) {
        file.readExactAt(at, record.bytes);
        state.areas.emplace_back(at, record.areaName().str());
      }
    } else {
      GechoIndexEntry entry;
      for (std::uint64_t at = 0; at < file.size(); at += GechoIndexEntry::kSize) {
        file.readExactAt(at, entry.bytes);
        state.index.push_back(entry.recordOffset());
      }
    }
  }
  return state;
}

// The board as the report says the run leaves it.
BoardState predictBoard(BoardState state, const std::vector<ReportedBase>& bases,
                        const fs::path& root) {
  Settings settings = settingsOf(root);
  for (const ReportedBase& base : bases) {
    SCOPED_TRACE(base.tag);
    if (base.record != 0) {
      EXPECT_EQ(base.recordFile, state.bbsFile);
      EXPECT_LE(base.record, state.records.size() + 1);
      std::string record = base.fileName.substr(0, 8);
      if (base.recordFile == "MBASES.DAT") {
        EXPECT_TRUE(base.qwkNumber.has_value());
        record += " qwk " + std::to_string(base.qwkNumber.value_or(0));
      }
      state.records.insert(state.records.begin() + static_cast<std::ptrdiff_t>(base.record - 1),
                           record);
    }
    if (base.areaOffset) {
      state.areas.emplace_back(*base.areaOffset, base.tag.substr(0, 50));
      state.areaFileSize += state.areaSize;
      state.index.push_back(static_cast<std::uint32_t>(*base.areaOffset));
    }
    // hpt's line goes into our areas file and its include into the main
    // one; CrashMail's stanza at the end of its one file.
    for (const std::string& line : base.tosserLines) {
      std::string file = state.tosserFiles.count("crashmail.prefs") != 0 ? "crashmail.prefs"
                         : line.starts_with("include ")                  ? "fido/config"
                                                                         : "fido/quelmark.areas";
      state.tosserFiles[file] += line + "\n";
    }
    if (base.directoryCreated) {
      HostPath directory = resolvePath(
          settings.paths, Text(base.messagePath.substr(0, base.messagePath.size() - 1)));
      EXPECT_EQ(directory.error, 0);
      // With the missing ones above it, which the report counts.
      for (fs::path folder = fs::relative(directory.path, root); !folder.empty();
           folder = folder.parent_path()) {
        state.folders.insert(folder.string());
      }
    }
  }
  return state;
}

// The board of the Renegade example with the tosser of the GEcho example.
void addGecho(const fs::path& root) {
  fs::copy(root.parent_path() / "gecho" / "GECHO", root / "GECHO", fs::copy_options::recursive);
  std::ofstream(root / "quelmark.ini", std::ios::binary | std::ios::app)
      << "TOSSER=GECHO\r\nTOSSERPATH=C:\\GECHO\r\nCONNECTION=1:234/5\r\n";
}

// An area file whose next area but one would begin beyond the 32 bits of
// the index: areas of 590,059 bytes (65,535 connection slots), sparse.
void fillAreaFileToTheOffsetLimit(const fs::path& root) {
  constexpr std::uint64_t kAreaSize = 244 + 65535 * 9;
  std::vector<std::uint8_t> header(6);
  encodeGechoHeader({6, 244, 65535}, header);
  std::ofstream(root / "GECHO" / "AREAFILE.GE", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(header.data()), 6);
  fs::resize_file(root / "GECHO" / "AREAFILE.GE", 6 + 7278 * kAreaSize);
  std::ofstream(root / "GECHO" / "AREAFILE.GEX", std::ios::binary | std::ios::trunc);
}

void writeList(const fs::path& root, const std::string& list) {
  std::ofstream(root / "base.lst", std::ios::binary | std::ios::trunc) << list;
}

// The line a run's error screen shows, from the plain final screen.
std::string errorLine(const std::string& screen) {
  std::smatch m;
  std::regex line("Error #[0-9]+: [^\\n]*\\.");
  return std::regex_search(screen, m, line) ? m.str() : "";
}

// On copies of one board, the dry run changes nothing, and the records,
// areas, index entries and folders the real run leaves are exactly those
// its report names, for boards where the run ends normally and for every
// stop a run can meet after it has written something.
struct Board {
  const char* name;
  const char* example;
  std::function<void(const fs::path&)> spoil;
  int exitCode;
  std::string why;  // the stop report's line on the failure, with %ROOT% for the board
  std::vector<std::string> realArgs = {};
};

void PrintTo(const Board& board, std::ostream* out) { *out << board.name; }

const std::string kTwoBases = "FIRST FIRST The first\r\nSECOND NETNEWS The second\r\n";

const Board kBoards[] = {
    {"renegade", "renegade", [](const fs::path&) {}, 0, ""},
    {"renegade later", "renegade-later", [](const fs::path&) {}, 0, ""},
    {"iniquity", "iniquity", [](const fs::path&) {}, 0, ""},
    {"gecho", "gecho", [](const fs::path&) {}, 0, ""},
    {"renegade with gecho", "renegade", addGecho, 0, ""},
    {"iniquity with hpt", "hpt", [](const fs::path&) {}, 0, ""},
    {"renegade with crashmail", "crashmail", [](const fs::path&) {}, 0, ""},
    {"hpt with its areas file there", "hpt",
     [](const fs::path& root) {
       std::ofstream(root / "fido" / "config", std::ios::binary | std::ios::app)
           << "include [configdir]quelmark.areas\n";
       std::ofstream(root / "fido" / "quelmark.areas", std::ios::binary)
           << "EchoArea FSX_OLD /m/old -b Msg\n";
     },
     0, ""},
    {"crashmail and a message directory whose parent is missing", "crashmail",
     [](const fs::path& root) {
       writeList(root,
                 "FIRST FIRST The first\r\n:ECHOMAILPATH=C:\\RG\\NEW\\MSGS\\\r\n"
                 "SECOND SECOND The second\r\n");
     },
     0, ""},
    {"a missing message root", "renegade",
     [](const fs::path& root) {
       addGecho(root);
       fs::remove_all(root / "RG" / "MSGS");
     },
     3,
     "  C:\\RG\\MSGS\\GENERAL is %ROOT%/RG/MSGS/GENERAL on this system: the directory it goes "
     "in does not exist."},
    {"a message directory whose parent is missing", "iniquity",
     [](const fs::path& root) {
       writeList(root,
                 "FIRST FIRST The first\r\n:ECHOMAILPATH=C:\\IQ\\NOSUCH\\\r\nSECOND "
                 "NETNEWS The second\r\n");
     },
     3,
     "  C:\\IQ\\NOSUCH\\NETNEWS is %ROOT%/IQ/NOSUCH/NETNEWS on this system: the directory it "
     "goes in does not exist."},
    {"a run of bases stopped in its middle", "renegade",
     [](const fs::path& root) {
       addGecho(root);
       writeList(root,
                 "FIRST FIRST The first\r\nSECOND NETNEWS The second\r\nTHIRD NOSUCH\\THIRD "
                 "x\r\nFOURTH FOURTH The fourth\r\n");
     },
     3,
     "  C:\\RG\\MSGS\\NOSUCH\\THIRD is %ROOT%/RG/MSGS/NOSUCH/THIRD on this system: the "
     "directory it goes in does not exist."},
    {"a message directory on a drive without its key", "iniquity",
     [](const fs::path& root) {
       writeList(root,
                 "FIRST FIRST The first\r\n:ECHOMAILPATH=D:\\MSGS\\\r\nSECOND NETNEWS "
                 "The second\r\n");
     },
     15, "  D:\\MSGS\\NETNEWS: drive D: has no DRIVED key in quelmark.ini."},
    {"an area file at the offset limit",
     "renegade",
     [](const fs::path& root) {
       addGecho(root);
       fillAreaFileToTheOffsetLimit(root);
       writeList(root, kTwoBases);
     },
     101,
     "",
     // Its backup would copy the 4 GiB.
     {"--no-backup"}},
    {"an insert position below 1", "renegade",
     [](const fs::path& root) {
       addGecho(root);
       writeList(root, "FIRST FIRST The first\r\n:INSERTBEFORE=0\r\nSECOND NETNEWS x\r\n");
     },
     10, ""},
    {"a BBS kind changed by an override line", "renegade",
     [](const fs::path& root) {
       writeList(root, "FIRST FIRST The first\r\n:BBSSOFTWARE=INIQUITY\r\nSECOND NETNEWS x\r\n");
     },
     103, ""},
    {"a tosser turned on by an override line", "renegade",
     [](const fs::path& root) {
       writeList(root, "FIRST FIRST The first\r\n:TOSSER=GECHO\r\nSECOND NETNEWS x\r\n");
     },
     103, ""},
};

class DryRunBoardTest : public ::testing::TestWithParam<Board> {};

TEST_P(DryRunBoardTest, ReportsExactlyWhatTheRealRunLeaves) {
  const Board& board = GetParam();
  FixtureFolder dry, real;
  makeExamples(dry);
  makeExamples(real);
  fs::path drySetup = fs::path(dry.path()) / board.example;
  fs::path realSetup = fs::path(real.path()) / board.example;
  board.spoil(drySetup);
  board.spoil(realSetup);

  auto before = snapshot(drySetup);
  auto report = runQuelmark(drySetup.string(), withArgs({"--dry-run"}));
  EXPECT_EQ(snapshot(drySetup), before) << "the dry run changed a file";
  const bool later = std::string_view(board.example) == "renegade-later";
  BoardState realBefore = readBoard(realSetup, std::numeric_limits<std::uint64_t>::max(), later);
  auto run = runQuelmark(realSetup.string(), withArgs(board.realArgs));
  EXPECT_EQ(report.exitCode, board.exitCode) << report.out;
  EXPECT_EQ(run.exitCode, board.exitCode) << run.out;

  if (std::string_view(board.example).starts_with("renegade")) {
    EXPECT_NE(report.out.find(later ? "RENEGADE.DAT: a record of 11473 bytes, the layout of "
                                      "releases 1.19 to 1.40; MBASES.DAT in records of 413 bytes"
                                    : "RENEGADE.DAT: a record of 9471 bytes, the layout of the "
                                      "older builds; MBASES.DAT in records of 272 bytes"),
              std::string::npos)
        << report.out;
  }
  std::vector<ReportedBase> bases = parseReport(report.out);
  ASSERT_FALSE(bases.empty()) << report.out;
  // Only the base the run stops in has steps not done.
  for (std::size_t i = 0; i < bases.size(); ++i) {
    EXPECT_EQ(bases[i].notDone.empty(), board.exitCode == 0 || i + 1 < bases.size()) << report.out;
  }
  // Host paths in the tosser's lines name the folder the dry run saw.
  for (ReportedBase& base : bases) {
    for (std::string& line : base.tosserLines) {
      for (std::size_t at; (at = line.find(drySetup.string())) != std::string::npos;) {
        line.replace(at, drySetup.string().size(), realSetup.string());
      }
    }
  }
  EXPECT_EQ(readBoard(realSetup, realBefore.areaFileSize, later),
            predictBoard(realBefore, bases, realSetup))
      << report.out;

  if (board.exitCode != 0) {
    std::string line = errorLine(run.out);
    ASSERT_FALSE(line.empty()) << run.out;
    EXPECT_NE(report.out.find("The run would stop: " + line + " Exit code " +
                              std::to_string(board.exitCode) + ".\n"),
              std::string::npos)
        << report.out;
  }
  if (!board.why.empty()) {
    std::string why = board.why;
    if (std::size_t root = why.find("%ROOT%"); root != std::string::npos) {
      why.replace(root, 6, drySetup.string());
    }
    EXPECT_NE(report.out.find(why + "\n"), std::string::npos) << why << "\n" << report.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, DryRunBoardTest, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<Board>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != 0; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// A refusal of hpt or CrashMail: the dry run names it as the real run
// does, and neither changes a thing.
TEST(DryRunTest, TheTossersRefusalsAsTheRunMeetsThem) {
  struct {
    const char* example;
    const char* settings;  // added to quelmark.ini
    const char* list;
    const char* message;
  } cases[] = {
      {"hpt", "", "FSX_GEN FSXGEN2 Again\r\n", "FSX_GEN is already an area: "},
      {"hpt", "TOSSERAKA=21:1/998\r\n", kTwoBases.c_str(), "our address 21:1/998 is no Address"},
      {"crashmail", "CONNECTION=21:1/555\r\n", kTwoBases.c_str(),
       "the link 21:1/555 is no NODE of crashmail.prefs"},
      {"crashmail", "", "fsx_gen FSXGEN2 Again\r\n", "FSX_GEN is already an area: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FixtureFolder folder;
    makeExamples(folder);
    fs::path setup = fs::path(folder.path()) / c.example;
    std::ofstream(setup / "quelmark.ini", std::ios::binary | std::ios::app) << c.settings;
    writeList(setup, c.list);
    auto before = snapshot(setup);
    auto report = runQuelmark(setup.string(), withArgs({"--dry-run"}));
    auto run = runQuelmark(setup.string(), withArgs({"--no-pause"}));
    EXPECT_EQ(report.exitCode, 19) << report.out;
    EXPECT_EQ(run.exitCode, 19) << run.out;
    EXPECT_EQ(snapshot(setup), before);
    // Whole on standard error, where the screen's line may be cut.
    std::string line = errorLine(run.err);
    EXPECT_NE(line.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(report.out.find("The run would stop: " + line + " Exit code 19."), std::string::npos)
        << report.out;
  }
}

// The areas a dry run plans go into its copy of the configuration: they
// are not taken for areas the board already has.
TEST(DryRunTest, TheAreasItAddsToAConfigurationAreNotAlreadyThere) {
  for (const char* example : {"hpt", "crashmail"}) {
    SCOPED_TRACE(example);
    FixtureFolder folder;
    makeExamples(folder);
    fs::path setup = fs::path(folder.path()) / example;
    writeList(setup, kTwoBases);
    auto report = runQuelmark(setup.string(), withArgs({"--dry-run"}));
    EXPECT_EQ(report.exitCode, 0) << report.out;
    EXPECT_EQ(report.out.find("the tag is already"), std::string::npos) << report.out;
  }
}

// A stop at an open: the real run's error line, then the DOS name, the
// whole host path it was mapped to and the host's reason.
TEST(DryRunTest, SaysWhyAnOpenWouldFail) {
  struct Case {
    const char* settings;
    std::string why;  // %ROOT% for the run folder
  } cases[] = {
      {"BBSPATH=RG\r\n",
       "  RG\\RENEGADE.DAT is %ROOT%/RG/RENEGADE.DAT on this system: No such file or directory."},
      {"BBSPATH=C:\\RG\r\n", "  C:\\RG\\RENEGADE.DAT: drive C: has no DRIVEC key in quelmark.ini."},
      {"BBSPATH=C:\\RG\r\nDRIVEC=afile\r\n",
       "  C:\\RG\\RENEGADE.DAT is %ROOT%/afile/RG/RENEGADE.DAT on this system: Not a directory."},
      {"BBSPATH=C:\\\r\nDRIVEC=.\r\n",
       "  C:\\RENEGADE.DAT is %ROOT%/renegade.dat on this system: it is a directory, not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    FixtureFolder folder;
    folder.write("quelmark.ini", "BBSSOFTWARE=RENEGADE\r\n" + std::string(c.settings));
    folder.write("base.lst", std::string("A a x\r\n"));
    folder.write("afile", std::string("not a directory"));
    folder.makeDirectory("renegade.dat");
    auto before = snapshot(folder.path());
    auto report = runQuelmark(folder.path(), withArgs({"--dry-run"}));
    EXPECT_EQ(report.exitCode, 7);
    std::string why = c.why;
    if (std::size_t root = why.find("%ROOT%"); root != std::string::npos) {
      why.replace(root, 6, folder.path());
    }
    EXPECT_TRUE(std::regex_search(
        report.out, std::regex("\nThe run would stop: Error #7: Error reading RENEGADE\\.DAT at "
                               "[0-9A-F]{4}:[0-9A-F]{4}\\. Exit code 7\\.\n")))
        << report.out;
    EXPECT_NE(report.out.find(". Exit code 7.\n" + why + "\n"), std::string::npos) << why << "\n"
                                                                                   << report.out;
    EXPECT_EQ(snapshot(folder.path()), before);
  }
}

TEST(DryRunTest, WarnsWhereABoardWouldSuffer) {
  FixtureFolder folder;
  makeExamples(folder);
  struct Setup {
    const char* name;
    std::string list;
    std::vector<std::string> warnings;
    std::function<void(const fs::path&)> prepare = [](const fs::path&) {};
    int exitCode = 0;
  } setups[] = {
      {"renegade",
       "NEW_ONE LOCAL Same file name as a record\r\n"
       "TWICE twice First\r\n"
       "twice twice2 Second with the same tag\r\n"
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
       {"base 1 (NET_NEWS): the tag is already area 2 of AREAFILE.GE"},
       // The tosser's file holds the tag in another case.
       [](const fs::path& root) {
         std::fstream file(root / "GECHO" / "AREAFILE.GE",
                           std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(286);
         file << "net_news";
       }},
      {"iniquity",
       "ONE ONE a\r\n:INSERTBEFORE=9\r\nTWO TWO b\r\n:INSERTBEFORE=98304\r\nTHREE THREE c\r\n",
       {": INSERTBEFORE=65537 is read by its low 16 bits as 1: the next base goes in before "
        "record 1",
        "base 2 (TWO): INSERTBEFORE asks for record 9, beyond the end of MSGAREA.DAT: the base is "
        "appended as record 4",
        "base.lst line 4: INSERTBEFORE=98304 is read by its low 16 bits as -32768, below 1: the "
        "run stops there with error 10"},
       [](const fs::path& root) {
         std::ofstream(root / "quelmark.ini", std::ios::binary | std::ios::app)
             << "INSERTBEFORE=65537\r\n";
       },
       10},
  };
  for (const Setup& setup : setups) {
    fs::path root = fs::path(folder.path()) / setup.name;
    std::ofstream(root / "base.lst", std::ios::binary | std::ios::trunc) << setup.list;
    setup.prepare(root);
    auto report = runQuelmark(root.string(), withArgs({"--dry-run"}));
    EXPECT_EQ(report.exitCode, setup.exitCode) << report.out;
    for (const std::string& warning : setup.warnings) {
      EXPECT_NE(report.out.find(warning), std::string::npos) << warning << "\n" << report.out;
    }
  }
  // A list without a flaw gives no warning.
  FixtureFolder cleanFolder;
  makeExamples(cleanFolder);
  fs::path clean = fs::path(cleanFolder.path()) / "iniquity";
  auto report = runQuelmark(clean.string(), withArgs({"--dry-run"}));
  EXPECT_EQ(report.out.find("Warnings"), std::string::npos) << report.out;
}

// Every INSERTBEFORE that 16 bits do not hold is named by its file and
// line, in quelmark.ini and in the list, wherever the run stops: before it
// opens base.lst, at the BBS file, at a base of the list (the lines after
// it too), or not at all.
TEST(DryRunTest, WarnsOfEveryWideInsertBeforeWhereverTheRunStops) {
  FixtureFolder folder;
  makeExamples(folder);
  auto lines = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  };
  auto wide = [](const std::string& where, const char* value, int read) {
    return where + ": INSERTBEFORE=" + value + " is read by its low 16 bits as " +
           std::to_string(read) +
           (read == -1 ? ", which is END: the next base is appended"
            : read < 1 ? ", below 1: the run stops there with error 10"
                       : ": the next base goes in before record " + std::to_string(read));
  };
  const std::string list =
      "A A one\r\n:INSERTBEFORE=40000\r\nB B two\r\n:insertbefore=70000\r\n:INSERTBEFORE=end\r\n"
      ":INSERTBEFORE=-1\r\n:INSERTBEFORE=abc\r\n:INSERTBEFORE=$10002\r\nC C three\r\n"
      ":INSERTBEFORE=65535\r\nD D four\r\n";
  // quelmark.ini's own lines come first; %N% is the number of its first
  // line added here.
  const std::vector<std::string> all = {
      wide("quelmark.ini line %N%", "65537", 1), wide("quelmark.ini line %N%+1", "98304", -32768),
      wide("base.lst line 2", "40000", -25536),  wide("base.lst line 4", "70000", 4464),
      wide("base.lst line 8", "$10002", 2),      wide("base.lst line 10", "65535", -1)};
  struct Case {
    const char* label;
    const char* board;
    std::vector<std::string> warnings;
    int exitCode;
    const char* removed = nullptr;  // a file of the board taken away first
  } cases[] = {
      {"the run stops at base 2", "renegade", all, 10},
      {"RENEGADE.DAT missing: the list is never opened", "renegade", all, 7, "RG/RENEGADE.DAT"},
      {"MBASES.DAT missing: the list is counted, no base added", "renegade", all, 7,
       "RG/DATA/MBASES.DAT"},
      {"no list", "renegade", {all[0], all[1]}, 7, "base.lst"},
      {"Iniquity", "iniquity", all, 10},
      {"no BBS kind: the position is not used", "gecho", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder copy;
    fs::copy(fs::path(folder.path()) / c.board, copy.path(), fs::copy_options::recursive);
    const fs::path root = copy.path();
    const auto first = lines(root / "quelmark.ini") + 1;
    std::ofstream(root / "quelmark.ini", std::ios::binary | std::ios::app)
        << "INSERTBEFORE=65537\r\nINSERTBEFORE=98304\r\nINSERTBEFORE=2\r\n";
    writeList(root, list);
    if (c.removed != nullptr) fs::remove(root / c.removed);
    auto report = runQuelmark(root.string(), withArgs({"--dry-run"}));
    EXPECT_EQ(report.exitCode, c.exitCode) << report.out;
    std::vector<std::string> warned;
    std::istringstream out(report.out);
    for (std::string line; std::getline(out, line);) {
      if (line.find("is read by its low 16 bits") != std::string::npos) warned.push_back(line);
    }
    std::vector<std::string> expected;
    for (std::string warning : c.warnings) {
      if (std::size_t at = warning.find("%N%+1"); at != std::string::npos) {
        warning.replace(at, 5, std::to_string(first + 1));
      } else if (std::size_t at = warning.find("%N%"); at != std::string::npos) {
        warning.replace(at, 3, std::to_string(first));
      }
      expected.push_back("  " + warning);
    }
    EXPECT_EQ(warned, expected) << report.out;
  }
}

TEST(DryRunTest, ShowsFileBytesAsGlyphs) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string(""));
  folder.write("base.lst", std::string("ESC\x1b[31m x\x07y Bell and |09colour\r\n"));
  auto report = runQuelmark(folder.path(), withArgs({"--dry-run"}));
  EXPECT_EQ(report.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(report.out.find('\x07'), std::string::npos);
  EXPECT_NE(report.out.find("ESC\u2190[31M"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("|09colour"), std::string::npos);
}

// The Renegade example with GEcho on the largest files a board may have,
// sparse: a 2,000,000-record MBASES.DAT and an AREAFILE.GE one area short
// of the 32-bit offset limit, with 40 new bases going in at position 2.
fs::path makeHugeBoard(const FixtureFolder& folder) {
  makeExamples(folder);
  fs::path root = fs::path(folder.path()) / "renegade";
  addGecho(root);
  fillAreaFileToTheOffsetLimit(root);
  fs::resize_file(root / "RG" / "DATA" / "MBASES.DAT", std::uint64_t{2'000'000} * 272);
  std::string list;
  for (int i = 0; i < 40; ++i)
    list += "TAG" + std::to_string(i) + " BASE" + std::to_string(i) + " x\r\n";
  writeList(root, list);
  return root;
}

// The dry run keeps what the run writes, not the files: its peak memory
// stays within the 16 MiB a real run is held to.
TEST(DryRunTest, StaysWithinTheMemoryOfARunOnTheLargestFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory is not the program's";
#endif
  FixtureFolder folder;
  fs::path root = makeHugeBoard(folder);
  auto report = runQuelmark(root.string(), withArgs({"--dry-run"}));
  // The second base finds the area file at its offset limit.
  EXPECT_EQ(report.exitCode, 101) << report.out;
  EXPECT_NE(report.out.find("Base 2: TAG1\n"), std::string::npos) << report.out;
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 16 * 1024) << "KiB at the peak of the largest child";
}

// Until the process `pid` catches SIGINT (or has ended).
void waitForBreakHandler(pid_t pid) {
  for (int tries = 0; tries < 5000; ++tries) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) == 0 &&
          (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1) != 0) {
        return;
      }
      if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Ctrl-C ends a dry run at any moment without a report, as it ends a run.
TEST(DryRunTest, CtrlCEndsItWithoutAReport) {
  FixtureFolder folder;
  fs::path root = makeHugeBoard(folder);
  auto before = snapshot(root);
  std::mt19937 random(7);
  int broken = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    SCOPED_TRACE(attempt);
    FILE* out = std::tmpfile();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(fileno(out), 1);
      if (chdir(root.c_str()) != 0) _exit(126);
      execl(QUELMARK_BINARY, QUELMARK_BINARY, "--dry-run", static_cast<char*>(nullptr));
      _exit(127);
    }
    waitForBreakHandler(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    std::rewind(out);
    std::string report;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
      report.append(buffer, got);
    }
    std::fclose(out);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 255) {
      ++broken;
      EXPECT_EQ(report, "");
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 101);  // the break came after the end
      EXPECT_NE(report.find("The run would stop"), std::string::npos);
    }
  }
  EXPECT_GT(broken, 0);
  EXPECT_EQ(snapshot(root), before);
}

TEST(DryRunTest, DirectoriesItWouldMakeAreFoundWithoutCase) {
  // A later base under SUB\ finds the sub that an earlier base makes, and two
  // file names that are one directory after the 8.3 cut and case matching
  // make it once.
  const std::string list =
      "ONE sub Makes sub\r\n"
      ":ECHOMAILPATH=C:\\MSGS\\SUB\\\r\n"
      "TWO Child Under SUB\r\n"
      ":ECHOMAILPATH=C:\\MSGS\\\r\n"
      "THREE GeneralChat1 Makes GeneralC\r\n"
      "FOUR GENERALCHAT2 Finds it\r\n";
  FixtureFolder dry, real;
  for (const FixtureFolder* folder : {&dry, &real}) {
    folder->write("quelmark.ini", std::string("DRIVEC=.\r\nECHOMAILPATH=C:\\MSGS\\\r\n"));
    folder->write("base.lst", list);
    folder->makeDirectory("MSGS");
  }
  auto report = runQuelmark(dry.path(), withArgs({"--dry-run"}));
  auto before = snapshot(real.path());
  auto run = runQuelmark(real.path());
  EXPECT_EQ(report.exitCode, 0) << report.out;
  EXPECT_EQ(run.exitCode, 0) << run.out;

  std::vector<bool> reported;
  for (const ReportedBase& base : parseReport(report.out)) {
    reported.push_back(base.directoryCreated);
  }
  EXPECT_EQ(reported, (std::vector<bool>{true, true, true, false})) << report.out;
  std::vector<std::string> made;  // the run's backup is beside them
  for (const auto& [entry, content] : snapshot(fs::path(real.path()) / "MSGS")) {
    if (before.count("MSGS/" + entry) == 0) made.push_back("MSGS/" + entry);
  }
  EXPECT_EQ(made, (std::vector<std::string>{"MSGS/GeneralC", "MSGS/sub", "MSGS/sub/Child"}));
  // The folder named whole, as the reason lines name a path.
  EXPECT_NE(report.out.find("base 4 (FOUR): its message directory is the one of base 3 (" +
                            dry.path() + "/MSGS/GeneralC)\n"),
            std::string::npos)
      << report.out;
}

}  // namespace
}  // namespace quelmark
