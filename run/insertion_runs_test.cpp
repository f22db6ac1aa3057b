// Runs of bases that go in at one place, made room for with one shift of the
// tail, against the same runs with every record inserted by itself (the
// reference): every file of the board byte for byte, for lists that move the
// position about, and for each way a run can stop in the middle of a run of
// bases.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "platform/breaksignal.h"
#include "run/run.h"
#include "tests/support/boards.h"
#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::bytesOf;
using testing::FixtureFolder;
using testing::oldRecords;

struct Package {
  const char* name;
  const char* settings;
  const char* dataFile;
  std::size_t recordSize;
};

const Package kPackages[] = {
    {"Renegade, 272-byte records", "BBSSOFTWARE=RENEGADE\r\n", "BBS/DATA/MBASES.DAT",
     RenegadeAreaRecord::kSize},
    {"Renegade, 413-byte records", "BBSSOFTWARE=RENEGADE\r\n", "BBS/DATA/MBASES.DAT",
     RenegadeLaterAreaRecord::kSize},
    {"Iniquity", "BBSSOFTWARE=INIQUITY\r\nECHOMAILPATH=MSGS\\\r\n", "BBS/DATA/MSGAREA.DAT",
     IniquityAreaRecord::kSize},
};

constexpr std::uint16_t kSlots = 2;
constexpr std::size_t kAreaSize = GechoAreaRecord::kSize + kSlots * GechoConnectionEntry::kSize;

// Base n of a list: its tag, file name and description.
std::string base(int n, const std::string& directoryAbove = "") {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", n);
  return std::string("AREA") + number + " " + directoryAbove + "B" + number + " Base number " +
         std::to_string(n) + "\r\n";
}

// The bases from `first` to `last`.
std::string bases(int first, int last) {
  std::string lines;
  for (int n = first; n <= last; ++n) lines += base(n);
  return lines;
}

// A board of `package` with `records` old records and GEcho with `areas`
// old areas; `settings` after the package's own lines.
void writeBoard(const FixtureFolder& folder, const Package& package, std::size_t records,
                std::size_t areas, const std::string& settings, const std::string& list) {
  // Without a kind, Iniquity's message root stays.
  const bool noKind = settings.starts_with("%NOKIND%");
  folder.write("quelmark.ini", std::string(noKind ? "ECHOMAILPATH=MSGS\\\r\n" : package.settings) +
                                   "BBSPATH=BBS\r\nTOSSER=GECHO\r\nTOSSERPATH=GECHO\r\n"
                                   "CONNECTION=2:250/1\r\n" +
                                   settings.substr(noKind ? 8 : 0));
  folder.write("base.lst", list);
  if (package.dataFile == std::string_view("BBS/DATA/MSGAREA.DAT")) {
    IniquityConfig config;
    config.setDataDirectory("BBS\\DATA\\");
    folder.write("BBS/iniquity.dat", bytesOf(config.bytes));
  } else {
    RenegadeConfig config(package.recordSize == RenegadeAreaRecord::kSize ? RenegadeLayout::older
                                                                          : RenegadeLayout::later);
    config.setDataDirectory("BBS\\DATA");
    config.setMessageRoot("MSGS");
    folder.write("BBS/RENEGADE.DAT", bytesOf(config.bytes));
  }
  folder.write(package.dataFile, oldRecords(records, package.recordSize));
  std::string header(GechoAreaFileHeader::kSize, '\0');
  encodeGechoHeader({GechoAreaFileHeader::kSize, GechoAreaRecord::kSize, kSlots},
                    Bytes(reinterpret_cast<std::uint8_t*>(header.data()), header.size()));
  folder.write("GECHO/AREAFILE.GE", header + std::string(areas * kAreaSize, '\x5A'));
  std::string index;
  for (std::size_t k = 0; k < areas; ++k) {
    GechoIndexEntry entry;
    entry.setRecordOffset(static_cast<std::uint32_t>(GechoAreaFileHeader::kSize + k * kAreaSize));
    index += bytesOf(entry.bytes);
  }
  folder.write("GECHO/AREAFILE.GEX", index);
  folder.makeDirectory("MSGS");
}

// The process's file-size limit (ulimit -f) for the time of a test, a
// write past it failing as on a full disk, as the program has it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*previous_)(int) = nullptr;
};

struct Ending {
  int code = 0;
  std::map<std::string, std::string> files;
  std::uint32_t longestRun = 0;  // of the bases that one shift made room for
};

// Called at every pause of a run with its length.
using Pause = std::function<void(Run&, int)>;

// A whole run in memory on `folder`.
Ending runOn(const FixtureFolder& folder, bool oneByOne, const Pause& during = {}) {
  auto run = std::make_unique<Run>();
  run->settings.paths.currentDir = folder.path();
  run->insertOneByOne = oneByOne;
  Run& r = *run;
  if (during) run->wait = [&](int milliseconds) { during(r, milliseconds); };
  Ending ending;
  try {
    runBaseList(*run);
  } catch (const Stop& stop) {
    ending.code = stop.code;
  }
  for (std::uint32_t bases : run->insertionRuns) {
    ending.longestRun = std::max(ending.longestRun, bases);
  }
  run.reset();  // every file closed
  ending.files = folder.snapshot();
  return ending;
}

// The same board twice: run in runs of bases, and one by one, under the
// file-size limit if one is given. Gives the batched run's longest run.
std::uint32_t expectTheReferencesFiles(const Package& package, std::size_t records,
                                       std::size_t areas, const std::string& settings,
                                       const std::string& list, int expectedCode,
                                       const Pause& during = {},
                                       std::optional<rlim_t> fileSizeLimit = {}) {
  FixtureFolder batched, reference;
  writeBoard(batched, package, records, areas, settings, list);
  writeBoard(reference, package, records, areas, settings, list);
  std::optional<FileSizeLimit> limit;
  if (fileSizeLimit) limit.emplace(*fileSizeLimit);
  Ending one = runOn(reference, true, during);
  Ending all = runOn(batched, false, during);
  limit.reset();
  EXPECT_EQ(one.code, expectedCode);
  EXPECT_EQ(all.code, one.code);
  EXPECT_EQ(one.longestRun, 0u);
  EXPECT_TRUE(all.files == one.files) << "the files differ from the one-by-one insertion's";
  return all.longestRun;
}

TEST(InsertionRunsTest, EveryListGivesTheBytesOfInsertingOneByOne) {
  struct Case {
    const char* label;
    std::size_t records;
    std::string settings, list;
    int code;
    std::uint32_t longestRun;
  } cases[] = {
      {"one position", 10, "INSERTBEFORE=2\r\n", bases(0, 5), 0, 6},
      {"position 1 of a long file", 9000, "INSERTBEFORE=1\r\n", bases(0, 4), 0, 5},
      // Slots of 32 KiB and more move with positioned writes, not a map.
      {"a long run into a long file", 9000, "INSERTBEFORE=3\r\n", bases(0, 149), 0, 150},
      {"override lines move the position", 10, "INSERTBEFORE=3\r\n",
       bases(0, 1) + ":INSERTBEFORE=1\r\n" + bases(2, 3) + ":ACS=s9\r\n" + base(4) +
           ":INSERTBEFORE=9\r\n" + bases(5, 6),
       0, 3},
      {"END between positions", 10, "INSERTBEFORE=1\r\n",
       bases(0, 1) + ":INSERTBEFORE=END\r\n" + bases(2, 3) + ":INSERTBEFORE=2\r\n" + bases(4, 5), 0,
       2},
      {"a position past the end", 10, "INSERTBEFORE=99\r\n", bases(0, 3), 0, 0},
      {"the last record's place", 10, "INSERTBEFORE=10\r\n", bases(0, 3), 0, 4},
      {"an empty file", 0, "INSERTBEFORE=1\r\n", bases(0, 3), 0, 0},
      {"no BBS kind", 10, "%NOKIND%INSERTBEFORE=1\r\n", bases(0, 3), 0, 0},
      {"a position below 1 after a run", 10, "INSERTBEFORE=2\r\n",
       bases(0, 2) + ":INSERTBEFORE=0\r\n" + bases(3, 4), 10, 3},
      {"a kind whose file is not open after a run", 10, "INSERTBEFORE=2\r\n",
       bases(0, 2) + ":BBSSOFTWARE=%OTHER%\r\n" + bases(3, 4), 103, 3},
  };
  for (const Package& package : kPackages) {
    const bool iniquity = package.recordSize == IniquityAreaRecord::kSize;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(package.name) + ": " + c.label);
      std::string list = c.list;
      const std::string other = "%OTHER%";
      if (std::size_t at = list.find(other); at != std::string::npos) {
        list.replace(at, other.size(), iniquity ? "RENEGADE" : "INIQUITY");
      }
      EXPECT_EQ(expectTheReferencesFiles(package, c.records, 1, c.settings, list, c.code),
                c.longestRun);
    }
  }
}

// Five bases before the second of ten records; each way to stop at the
// first, a middle and the last of them leaves what the one-by-one
// insertion leaves.
TEST(InsertionRunsTest, AStopInARunOfBasesLeavesWhatInsertingOneByOneLeaves) {
  constexpr int kBases = 5;
  constexpr std::size_t kRecords = 10;
  const std::string settings = "INSERTBEFORE=2\r\n";
  for (const Package& package : kPackages) {
    for (int at : {0, 2, kBases - 1}) {
      SCOPED_TRACE(std::string(package.name) + ", base " + std::to_string(at));
      {
        SCOPED_TRACE("a message directory that cannot be made");
        const std::string list =
            bases(0, at - 1) + base(at, "NOSUCH\\") + bases(at + 1, kBases - 1);
        expectTheReferencesFiles(package, kRecords, 1, settings, list, 3);
      }
      {
        // The BBS file grows past the limit at base `at`.
        SCOPED_TRACE("a full disk under the BBS file");
        expectTheReferencesFiles(
            package, kRecords, 1, settings, bases(0, kBases - 1), 101, {},
            (kRecords + static_cast<std::size_t>(at)) * package.recordSize + 100);
      }
      {
        // An area file longer than the BBS file, which meets the limit
        // with the area of base `at`, after its record.
        SCOPED_TRACE("a full disk under the area file");
        const std::size_t areas = 40;
        expectTheReferencesFiles(
            package, kRecords, areas, settings, bases(0, kBases - 1), 101, {},
            GechoAreaFileHeader::kSize + (areas + static_cast<std::size_t>(at)) * kAreaSize + 100);
      }
      {
        // Each signal raised during base `at` is met at the next write to
        // the screen, at the end of that base. The handler is the
        // program's; the signals go back to their defaults afterwards.
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
          SCOPED_TRACE("signal " + std::to_string(signal));
          volatile std::sig_atomic_t* flag = installBreakHandler();
          bool raised = false;
          expectTheReferencesFiles(package, kRecords, 1, settings, bases(0, kBases - 1), 255,
                                   [&](quelmark::Run& run, int milliseconds) {
                                     watchBreak(run.screen, flag);
                                     if (milliseconds == kStepPause) raised = false;
                                     if (!raised && run.basesDone == static_cast<unsigned>(at)) {
                                       raised = true;
                                       std::raise(signal);
                                     }
                                   });
          for (int installed : {SIGINT, SIGTERM, SIGHUP}) std::signal(installed, SIG_DFL);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quelmark
