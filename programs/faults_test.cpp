// Faults met for real, on real files in temporary folders and in child
// processes: data files the run may not write, a lock held by another
// writer, message directories that cannot be made or whose name is taken,
// and the run killed or broken off (Ctrl-C, SIGTERM, SIGHUP) at random
// moments. After each stop, every file holds whole records, every record it
// held before (in order), and no index entry points beyond what was
// written; after a kill, the backup's check and --restore bring it back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backup/backup.h"
#include "bbs/bbs.h"
#include "tests/support/boards.h"
#include "tests/support/fixture.h"
#include "tosser/gecho.h"

namespace quelmark {
namespace {

using testing::Board;
using testing::BoardFiles;
using testing::bytesOf;
using testing::configFileOf;
using testing::dataFileOf;
using testing::directoryOf;
using testing::FixtureFolder;
using testing::kAreaSize;
using testing::keepToFileModes;
using testing::oldRecords;
using testing::Package;
using testing::readFiles;
using testing::readWhole;
using testing::recordSizeOf;
using testing::writeBoard;
namespace fs = std::filesystem;

// --- What a stopped run left -------------------------------------------------

// How far a run came, read from its files.
struct Progress {
  std::size_t records = 0;  // new records, whole, at the front of the BBS file
  std::size_t entries = 0;  // new index entries
  std::size_t areas = 0;    // new whole areas
  std::size_t directories = 0;
};

std::string_view slot(std::string_view file, std::size_t k, std::size_t size) {
  return file.substr(k * size, size);
}

// Reads how far the run came and checks that what any stop may leave is all
// there is: the BBS file holds whole records, the new ones first (as the
// uninterrupted run `after` has them), then every old record in order; the
// tosser files hold whole areas and entries, each entry pointing at an area
// or at the end of the area file; and the steps of the bases came in their
// order. A run `killed` may leave its BBS file in any state on the way
// (slots made for bases it did not reach, a shift under way): there only
// the new records at its front are counted, and the way back is the
// backup's.
::testing::AssertionResult readProgress(const FixtureFolder& folder, const Board& board,
                                        const BoardFiles& before, const BoardFiles& after,
                                        Progress& progress, bool killed = false) {
  const std::size_t size = recordSizeOf(board.package);
  BoardFiles now = readFiles(folder, board.package);
  progress = Progress{};

  if (now.bbs.size() % size != 0 && !killed) {
    return ::testing::AssertionFailure()
           << "the BBS file is " << now.bbs.size() << " bytes, not whole records";
  }
  const std::size_t slots = now.bbs.size() / size;
  while (progress.records < static_cast<std::size_t>(board.bases) && progress.records < slots &&
         slot(now.bbs, progress.records, size) == slot(after.bbs, progress.records, size)) {
    ++progress.records;
  }
  const std::string_view tail = std::string_view(now.bbs).substr(progress.records * size);
  if (tail != before.bbs && !killed) {
    return ::testing::AssertionFailure()
           << "after " << progress.records << " new records, " << slots - progress.records
           << " slots that are not the old records in order";
  }

  // SIGKILL can cut even one write at a page boundary (the kernel checks
  // for it between pages), so a killed run may leave a torn last area; the
  // backup takes the file back.
  const std::size_t areaBytes = now.areas.size() - before.areas.size();
  if (now.areas.size() < before.areas.size() || (areaBytes % kAreaSize != 0 && !killed) ||
      now.areas != std::string_view(after.areas).substr(0, now.areas.size())) {
    return ::testing::AssertionFailure()
           << "AREAFILE.GE is " << now.areas.size() << " bytes, not its areas and whole new ones";
  }
  progress.areas = areaBytes / kAreaSize;
  const std::size_t entryBytes = now.index.size() - before.index.size();
  if (now.index.size() < before.index.size() ||
      (entryBytes % GechoIndexEntry::kSize != 0 && !killed) ||
      std::string_view(now.index).substr(0, before.index.size()) != before.index) {
    return ::testing::AssertionFailure() << "AREAFILE.GEX is " << now.index.size()
                                         << " bytes, not its entries and whole new ones";
  }
  progress.entries = entryBytes / GechoIndexEntry::kSize;
  for (std::size_t e = 0; e < progress.entries; ++e) {
    GechoIndexEntry entry;
    std::copy_n(now.index.begin() +
                    static_cast<std::ptrdiff_t>(before.index.size() + e * GechoIndexEntry::kSize),
                GechoIndexEntry::kSize, entry.bytes.begin());
    std::uint32_t offset = entry.recordOffset();
    if (offset != before.areas.size() + e * kAreaSize || offset > now.areas.size()) {
      return ::testing::AssertionFailure() << "index entry " << e << " points at " << offset
                                           << " of an area file of " << now.areas.size();
    }
  }

  // An entry of the name counts: a file there is left alone and the run goes on.
  while (progress.directories < static_cast<std::size_t>(board.bases) &&
         folder.exists(directoryOf(static_cast<int>(progress.directories)))) {
    ++progress.directories;
  }
  for (int i = static_cast<int>(progress.directories) + 1; i < board.bases; ++i) {
    if (folder.exists(directoryOf(i))) {
      return ::testing::AssertionFailure() << directoryOf(i) << " made out of order";
    }
  }

  // Each base: its record, its index entry, its area, its directory.
  const Progress& p = progress;
  if (!(p.directories <= p.areas && p.areas <= p.entries && p.entries <= p.records &&
        p.records <= p.directories + 1)) {
    return ::testing::AssertionFailure() << "steps out of order: " << p.records << " records"
                                         << ", " << p.entries << " entries, " << p.areas
                                         << " areas, " << p.directories << " directories";
  }
  return ::testing::AssertionSuccess();
}

// How many records, index entries, areas and directories a run made.
struct Counts {
  std::size_t records, entries, areas, directories;
};

void expectCounts(const Progress& p, const Counts& expected) {
  EXPECT_EQ(p.records, expected.records);
  EXPECT_EQ(p.entries, expected.entries);
  EXPECT_EQ(p.areas, expected.areas);
  EXPECT_EQ(p.directories, expected.directories);
}

// Nothing is left of a base that was begun and not finished.
void expectWholeBases(const Progress& p, std::size_t bases) {
  expectCounts(p, {bases, bases, bases, bases});
}

// --- Child processes ---------------------------------------------------------

// Whether a child can be made to meet a read-only file as refused.
bool fileModesHold() {
  static const bool hold = [] {
    FixtureFolder folder;
    folder.write("PROBE", std::string("x"));
    chmod(folder.file("PROBE").c_str(), 0444);
    pid_t child = fork();
    if (child == 0) {
      _exit(keepToFileModes() && ::open(folder.file("PROBE").c_str(), O_RDWR) < 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return hold;
}

// The real program, started in `directory` as a shell starts it, with
// standard output and error going to one temporary file.
struct Started {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Started startQuelmark(const std::string& directory, bool asSysop,
                      std::vector<std::string> args = {}) {
  Started started;
  started.out = std::tmpfile();
  started.pid = fork();
  if (started.pid < 0) throw std::runtime_error("fork failed");
  if (started.pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(fileno(started.out), 1);
    dup2(fileno(started.out), 2);
    testing::defaultSignals();
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (asSysop && !keepToFileModes()) _exit(125);
    std::vector<char*> argv{const_cast<char*>(QUELMARK_BINARY)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(QUELMARK_BINARY, argv.data());
    _exit(127);
  }
  return started;
}

struct Finished {
  int status = 0;
  std::string out;
};

// A run that has not ended after a minute hangs: it is killed.
Finished finish(Started& started) {
  Finished finished;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (waitpid(started.pid, &finished.status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "the run hangs";
      kill(started.pid, SIGKILL);
      waitpid(started.pid, &finished.status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::rewind(started.out);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, started.out)) > 0) {
    finished.out.append(buffer, got);
  }
  std::fclose(started.out);
  return finished;
}

// " at XXXX:XXXX." at `at` of `line`: the failure address.
bool addressAt(const std::string& line, std::size_t at) {
  static const std::string form = " at hhhh:hhhh.";
  if (line.size() - at < form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    char c = line[at + i];
    if (form[i] == 'h' ? !std::isxdigit(static_cast<unsigned char>(c)) || std::islower(c)
                       : c != form[i]) {
      return false;
    }
  }
  return true;
}

// "N: TEXT" of the error line "Error #N: TEXT at XXXX:XXXX.", or "".
std::string errorOf(const std::string& out) {
  std::size_t start = out.find("Error #");
  if (start == std::string::npos) return "";
  std::string line = out.substr(start + 7, out.find('\n', start) - start - 7);
  for (std::size_t at = line.rfind(" at "); at != std::string::npos;
       at = at == 0 ? std::string::npos : line.rfind(" at ", at - 1)) {
    if (addressAt(line, at)) return line.substr(0, at);
  }
  return "no failure address: " + line;
}

struct Reference {
  BoardFiles before, after;
  std::int64_t wallNs = 0;  // how long the program took without its pauses
};

// An uninterrupted run of the board, for what each state is measured by.
Reference referenceRun(const Board& board, const std::string& oldBbs) {
  Reference reference;
  FixtureFolder folder;
  writeBoard(folder, board, oldBbs);
  reference.before = readFiles(folder, board.package);
  auto start = std::chrono::steady_clock::now();
  Started started = startQuelmark(folder.path(), false, {"--no-pause"});
  Finished finished = finish(started);
  reference.wallNs = std::chrono::nanoseconds(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == 0)
      << "status " << finished.status << "\n"
      << finished.out;
  reference.after = readFiles(folder, board.package);
  Progress done;
  EXPECT_TRUE(readProgress(folder, board, reference.before, reference.after, done));
  expectWholeBases(done, static_cast<std::size_t>(board.bases));
  return reference;
}

// --- Files the run may not write, locks, directories -----------------------

struct FaultCase {
  const char* label;
  Package package;
  // After the board is written; gives a descriptor to close after the run,
  // or -1.
  std::function<int(const FixtureFolder&)> setUp;
  int code;
  const char* error;  // "" for none
  Counts done;
  std::function<void(const FixtureFolder&)> alsoExpect;
};

constexpr Board kSmallBoard[] = {{Package::renegade, 4, 3}, {Package::iniquity, 4, 3}};

const Board& smallBoard(Package package) {
  return kSmallBoard[package == Package::renegade ? 0 : 1];
}

const Reference& smallReference(Package package) {
  static const Reference renegade =
      referenceRun(smallBoard(Package::renegade), oldRecords(4, recordSizeOf(Package::renegade)));
  static const Reference iniquity =
      referenceRun(smallBoard(Package::iniquity), oldRecords(4, recordSizeOf(Package::iniquity)));
  return package == Package::renegade ? renegade : iniquity;
}

// The real program on a board of each case's own, all at once; each as a
// sysop, whom file modes hold back even where the tests run as root.
void expectFaults(const std::vector<FaultCase>& cases, bool asSysop) {
  std::vector<std::unique_ptr<FixtureFolder>> folders;
  std::vector<Started> runs;
  std::vector<int> held;
  for (const FaultCase& c : cases) {
    const Board& board = smallBoard(c.package);
    folders.push_back(std::make_unique<FixtureFolder>());
    writeBoard(*folders.back(), board, smallReference(c.package).before.bbs);
    held.push_back(c.setUp(*folders.back()));
    runs.push_back(startQuelmark(folders.back()->path(), asSysop));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FaultCase& c = cases[i];
    SCOPED_TRACE(c.label);
    Finished finished = finish(runs[i]);
    if (held[i] >= 0) ::close(held[i]);
    EXPECT_TRUE(WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == c.code)
        << "status " << finished.status << "\n"
        << finished.out;
    EXPECT_EQ(errorOf(finished.out), c.error) << finished.out;
    const Reference& reference = smallReference(c.package);
    Progress progress;
    ::testing::AssertionResult whole = readProgress(*folders[i], smallBoard(c.package),
                                                    reference.before, reference.after, progress);
    EXPECT_TRUE(whole);
    if (!whole) continue;
    expectCounts(progress, c.done);
    if (c.alsoExpect) c.alsoExpect(*folders[i]);
  }
}

std::function<int(const FixtureFolder&)> readOnly(const char* relative, mode_t mode = 0444) {
  return [relative, mode](const FixtureFolder& folder) {
    chmod(folder.file(relative).c_str(), mode);
    return -1;
  };
}

// An open file description lock of this process, as another writer holds.
std::function<int(const FixtureFolder&)> lockedBy(const char* relative) {
  return [relative](const FixtureFolder& folder) {
    int holder = ::open(folder.file(relative).c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (holder < 0 || fcntl(holder, F_OFD_SETLK, &lock) != 0) {
      ADD_FAILURE() << "cannot lock " << relative;
    }
    return holder;
  };
}

TEST(FaultsTest, FilesTheRunMayNotWriteStopItWithTheirCodes) {
  if (!fileModesHold()) {
    GTEST_SKIP() << "running as root without CAP_SETPCAP, so no child can be held back by a "
                    "read-only file";
  }
  const Counts none{0, 0, 0, 0};
  std::vector<FaultCase> cases = {
      {"RENEGADE.DAT read-only", Package::renegade, readOnly("BBS/RENEGADE.DAT"), 7,
       "7: Error reading RENEGADE.DAT", none, nullptr},
      {"MBASES.DAT read-only", Package::renegade, readOnly("BBS/DATA/MBASES.DAT"), 7,
       "7: Error reading MBASES.DAT", none, nullptr},
      {"iniquity.dat read-only", Package::iniquity, readOnly("BBS/iniquity.dat"), 7,
       "7: Error reading INIQUITY.DAT", none, nullptr},
      {"MSGAREA.DAT read-only", Package::iniquity, readOnly("BBS/DATA/MSGAREA.DAT"), 7,
       "7: Error reading MSGAREA.DAT", none, nullptr},
      {"AREAFILE.GEX read-only", Package::renegade, readOnly("GECHO/AREAFILE.GEX"), 7,
       "7: Error reading AREAFILE.GEX", none, nullptr},
      {"AREAFILE.GE read-only", Package::iniquity, readOnly("GECHO/AREAFILE.GE"), 7,
       "7: Error reading AREAFILE.GE", none, nullptr},
      // The first base's record and area are in before its directory fails.
      {"the message root read-only",
       Package::renegade,
       readOnly("MSGS", 0555),
       5,
       "5: File access denied",
       {1, 1, 1, 0},
       nullptr},
      // No backup can be made: the run does not start.
      {"the run folder read-only", Package::renegade, readOnly(".", 0555), backupexit::kFailed, "",
       none, [](const FixtureFolder& folder) { EXPECT_FALSE(folder.exists("backups")); }},
      // Files are written in place: the data directory's own mode is not asked.
      {"the data directory read-only",
       Package::iniquity,
       readOnly("BBS/DATA", 0555),
       0,
       "",
       {3, 3, 3, 3},
       nullptr},
  };
  expectFaults(cases, true);
}

std::function<int(const FixtureFolder&)> garbage(const char* relative, std::size_t size) {
  return [relative, size](const FixtureFolder& folder) {
    std::mt19937 random(20260105);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    folder.write(relative, bytes);
    return -1;
  };
}

TEST(FaultsTest, LocksGarbageAndMessageDirectories) {
  std::vector<FaultCase> cases = {
      // Their length bytes and paths are whatever they are: no data file
      // is found under such a directory.
      {"RENEGADE.DAT of random bytes",
       Package::renegade,
       garbage("BBS/RENEGADE.DAT", RenegadeConfig::kOlderSize),
       7,
       "7: Error reading MBASES.DAT",
       {0, 0, 0, 0},
       nullptr},
      {"iniquity.dat of random bytes",
       Package::iniquity,
       garbage("BBS/iniquity.dat", IniquityConfig::kSize),
       7,
       "7: Error reading MSGAREA.DAT",
       {0, 0, 0, 0},
       nullptr},
      {"AREAFILE.GEX locked by another writer",
       Package::renegade,
       lockedBy("GECHO/AREAFILE.GEX"),
       7,
       "7: Error reading AREAFILE.GEX",
       {0, 0, 0, 0},
       nullptr},
      {"MBASES.DAT locked by another writer",
       Package::renegade,
       lockedBy("BBS/DATA/MBASES.DAT"),
       7,
       "7: Error reading MBASES.DAT",
       {0, 0, 0, 0},
       nullptr},
      {"MSGAREA.DAT locked by another writer",
       Package::iniquity,
       lockedBy("BBS/DATA/MSGAREA.DAT"),
       7,
       "7: Error reading MSGAREA.DAT",
       {0, 0, 0, 0},
       nullptr},
      {"the message root missing",
       Package::iniquity,
       [](const FixtureFolder& folder) {
         fs::remove(folder.file("MSGS"));
         return -1;
       },
       3,
       "3: Path not found",
       {1, 1, 1, 0},
       [](const FixtureFolder& folder) { EXPECT_FALSE(folder.exists("MSGS")); }},
      {"a message directory's name taken by a file",
       Package::iniquity,
       [](const FixtureFolder& folder) {
         folder.write("MSGS/B001", std::string("a file"));
         return -1;
       },
       0,
       "",
       {3, 3, 3, 3},
       [](const FixtureFolder& folder) {
         EXPECT_EQ(folder.read("MSGS/B001"), "a file");
         EXPECT_TRUE(folder.isDirectory(directoryOf(0)));
         EXPECT_TRUE(folder.isDirectory(directoryOf(2)));
       }},
  };
  expectFaults(cases, false);
}

std::function<int(const FixtureFolder&)> namedPipe(const char* relative) {
  return [relative](const FixtureFolder& folder) {
    fs::remove(folder.file(relative));
    if (mkfifo(folder.file(relative).c_str(), 0644) != 0) ADD_FAILURE() << "no pipe " << relative;
    return -1;
  };
}

TEST(FaultsTest, NamedPipesAreRefusedAtOnce) {
  const Counts none{0, 0, 0, 0};
  expectFaults({{"quelmark.ini a named pipe", Package::renegade, namedPipe("quelmark.ini"), 7,
                 "7: Error reading QUELMARK.INI", none, nullptr},
                {"base.lst a named pipe", Package::iniquity, namedPipe("base.lst"), 7,
                 "7: Error reading BASE.LST", none, nullptr}},
               false);
}

// --- A full disk --------------------------------------------------------------

// Writes `bytes` leaving every page of zeros a hole, as a sparse file.
void writeSparse(const std::string& path, const std::string& bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  for (std::size_t at = 0; at < bytes.size(); at += page) {
    std::string_view part = std::string_view(bytes).substr(at, page);
    if (part.find_first_not_of('\0') == std::string_view::npos) continue;
    ASSERT_EQ(pwrite(fd, part.data(), part.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(part.size()));
  }
  ::close(fd);
}

// MBASES.DAT on a file system without a free page, the board's other files
// beside it. The program meets the full disk on its own, with every signal
// at its default.
TEST(FaultsTest, AFullFileSystemStopsTheShiftWithItsCode) {
  const std::size_t size = RenegadeAreaRecord::kSize;
  // Old records whose end lies just short of a page's: the appended copy of
  // the last one fits only in part.
  const Board tight{Package::renegade, 15, 3};
  // Sparse: its first and last sixteen records hold bytes, the pages of
  // zeros between them are holes, where the shift must write.
  const Board sparse{Package::renegade, 1000, 3};
  std::string sparseBbs(sparse.oldRecords * size, '\0');
  std::string ends = oldRecords(32, size);
  sparseBbs.replace(0, 16 * size, ends.substr(0, 16 * size));
  sparseBbs.replace(sparseBbs.size() - 16 * size, 16 * size, ends.substr(16 * size));
  // Either way the file is left as it was: no torn record, no extra copy.
  struct Case {
    const char* label;
    const Board& board;
    std::string oldBbs;
  } cases[] = {{"the appended record torn", tight, oldRecords(15, size)},
               {"a sparse file", sparse, sparseBbs}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureFolder folder;
    testing::FullFileSystem disk(folder, "BBS/DATA");
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
    const Reference reference = referenceRun(c.board, c.oldBbs);
    writeBoard(folder, c.board, "");
    writeSparse(folder.file(dataFileOf(c.board.package)), c.oldBbs);
    disk.fill();

    Started started = startQuelmark(folder.path(), false);
    Finished finished = finish(started);
    EXPECT_TRUE(WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == 101)
        << "status " << finished.status << "\n"
        << finished.out;
    EXPECT_EQ(errorOf(finished.out), "101: Disk write error") << finished.out;
    Progress progress;
    EXPECT_TRUE(readProgress(folder, c.board, reference.before, reference.after, progress));
    EXPECT_EQ(progress.records + progress.entries + progress.areas + progress.directories, 0u);
  }
}

// --- Two runs at once ----------------------------------------------------------

// A Renegade board without a tosser on drive C:, which run folders elsewhere
// reach through DRIVEC.
void writeSharedBoard(const FixtureFolder& board, const std::string& oldBbs) {
  RenegadeConfig config;
  config.setDataDirectory("C:\\BBS\\DATA");
  config.setMessageRoot("C:\\MSGS");
  board.write("BBS/RENEGADE.DAT", bytesOf(config.bytes));
  board.write("BBS/DATA/MBASES.DAT", oldBbs);
  board.makeDirectory("MSGS");
}

// A run folder on that board whose bases are named after `letter`. Its ten
// bases hold the file for four seconds, longer than a run takes to reach it.
void writeRunFolder(const FixtureFolder& folder, const FixtureFolder& board, char letter) {
  folder.write("quelmark.ini",
               "BBSSOFTWARE=RENEGADE\r\nBBSPATH=C:\\BBS\r\nINSERTBEFORE=1\r\n"
               "DRIVEC=" +
                   board.path() + "\r\n");
  std::string list;
  for (int i = 0; i < 10; ++i) {
    std::string name = std::string(1, letter) + std::to_string(i);
    list += name + " F" + name + " Base\r\n";
  }
  folder.write("base.lst", list);
}

bool lockedByAnother(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  bool locked = fd >= 0 && fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  if (fd >= 0) ::close(fd);
  return locked;
}

TEST(FaultsTest, ASecondRunOnTheSameBoardIsRefused) {
  const std::string oldBbs = oldRecords(4, RenegadeAreaRecord::kSize);
  struct Order {
    char first, second;
    FixtureFolder board, firstFolder, secondFolder, alone, aloneFolder;
    Started firstRun, secondRun;
  };
  Order orders[2];
  orders[0].first = orders[1].second = 'A';
  orders[0].second = orders[1].first = 'B';
  for (Order& order : orders) {
    writeSharedBoard(order.board, oldBbs);
    writeRunFolder(order.firstFolder, order.board, order.first);
    writeRunFolder(order.secondFolder, order.board, order.second);
    // The first run alone on a board of its own: what the shared board must hold.
    writeSharedBoard(order.alone, oldBbs);
    writeRunFolder(order.aloneFolder, order.alone, order.first);
  }
  for (Order& order : orders) order.firstRun = startQuelmark(order.firstFolder.path(), false);
  for (Order& order : orders) {
    // The second starts once the first has the message base file open.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!lockedByAnother(order.board.file("BBS/DATA/MBASES.DAT")) &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    order.secondRun = startQuelmark(order.secondFolder.path(), false);
  }
  for (Order& order : orders) {
    SCOPED_TRACE(std::string(1, order.first) + " first");
    Finished second = finish(order.secondRun);
    Finished first = finish(order.firstRun);
    Started aloneRun = startQuelmark(order.aloneFolder.path(), false, {"--no-pause"});
    Finished alone = finish(aloneRun);
    ASSERT_TRUE(WIFEXITED(alone.status) && WEXITSTATUS(alone.status) == 0) << alone.out;
    EXPECT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
    EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 7) << second.out;
    EXPECT_EQ(errorOf(second.out), "7: Error reading MBASES.DAT") << second.out;
    EXPECT_TRUE(readWhole(order.board.file("BBS/DATA/MBASES.DAT")) ==
                readWhole(order.alone.file("BBS/DATA/MBASES.DAT")));
    EXPECT_FALSE(order.board.exists(std::string("MSGS/F") + order.second + "0"));
  }
}

// --- Killed or broken off at random moments -----------------------------------

constexpr int kSeeds = 100;

// A seed's moment in [0, limit].
std::int64_t momentOf(int seed, std::int64_t limit) {
  std::mt19937_64 random(static_cast<std::uint64_t>(seed));
  return std::uniform_int_distribution<std::int64_t>(0, limit)(random);
}

// Sends each started run (`due`, `started`) its signal at its moment,
// earliest first.
template <typename Attempt, typename SignalOf>
void signalAtTheirMoments(std::vector<Attempt>& batch, SignalOf signalOf) {
  std::vector<Attempt*> byMoment;
  for (Attempt& attempt : batch) byMoment.push_back(&attempt);
  std::sort(byMoment.begin(), byMoment.end(),
            [](const Attempt* a, const Attempt* b) { return a->due < b->due; });
  for (Attempt* attempt : byMoment) {
    std::this_thread::sleep_until(attempt->due);
    kill(attempt->started.pid, signalOf(*attempt));
  }
}

// After a kill: a run that had begun its backup keeps the next from
// starting, and --restore gives back every file as it was before the run
// and takes the new directories away; one that had not has changed nothing.
void expectTheWayBack(const FixtureFolder& folder, const Board& board, const BoardFiles& before) {
  int error = 0;
  std::vector<std::string> names = backupNames(folder.path(), error);
  Manifest manifest;
  if (names.empty() ||
      (readManifest(folder.path(), names.back(), manifest, error), error == ENOENT)) {
    EXPECT_TRUE(readFiles(folder, board.package) == before) << "changed without a backup";
    return;
  }
  if (!manifest.ended) {
    const BoardFiles killed = readFiles(folder, board.package);
    auto next = testing::runQuelmark(folder.path());
    EXPECT_EQ(next.exitCode, backupexit::kRefused) << next.out << next.err;
    EXPECT_TRUE(readFiles(folder, board.package) == killed) << "the refused run changed a file";
  }
  auto restore = testing::runQuelmark(folder.path(), testing::withArgs({"--restore"}));
  EXPECT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_TRUE(readFiles(folder, board.package) == before) << "not restored byte for byte";
  for (int i = 0; i < board.bases; ++i) EXPECT_FALSE(folder.exists(directoryOf(i))) << i;
}

// Runs of the program on `boards` (taken in turn) killed at `seeds` random
// moments each, from the start to a little past the run's end: each is
// caught by the check before the next run and restored byte for byte.
void killAtRandomMoments(const std::vector<Board>& boards, int seeds) {
  std::vector<std::string> olds(boards.size());
  std::vector<Reference> references(boards.size());
  for (std::size_t b = 0; b < boards.size(); ++b) {
    olds[b] = oldRecords(boards[b].oldRecords, recordSizeOf(boards[b].package));
    references[b] = referenceRun(boards[b], olds[b]);
  }
  if (::testing::Test::HasFailure()) return;

  const int parallel = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
  for (int first = 0; first < seeds; first += parallel) {
    struct Attempt {
      int seed;
      std::size_t board;
      std::unique_ptr<FixtureFolder> folder;
      std::chrono::steady_clock::time_point due;
      Started started;
    };
    std::vector<Attempt> batch;
    for (int seed = first; seed < std::min(first + parallel, seeds); ++seed) {
      std::size_t b = static_cast<std::size_t>(seed) % boards.size();
      auto folder = std::make_unique<FixtureFolder>();
      writeBoard(*folder, boards[b], olds[b]);
      batch.push_back({seed, b, std::move(folder), {}, {}});
    }
    for (Attempt& attempt : batch) {
      const Reference& reference = references[attempt.board];
      // A little past the run's end, so that some runs finish first.
      attempt.due = std::chrono::steady_clock::now() +
                    std::chrono::nanoseconds(
                        momentOf(attempt.seed, reference.wallNs + reference.wallNs / 10));
      attempt.started = startQuelmark(attempt.folder->path(), false, {"--no-pause"});
    }
    signalAtTheirMoments(batch, [](const Attempt&) { return SIGKILL; });
    for (Attempt& attempt : batch) {
      SCOPED_TRACE("seed " + std::to_string(attempt.seed));
      Finished finished = finish(attempt.started);
      const Board& board = boards[attempt.board];
      const Reference& reference = references[attempt.board];
      Progress progress;
      const bool killed = !WIFEXITED(finished.status);
      ::testing::AssertionResult whole =
          readProgress(*attempt.folder, board, reference.before, reference.after, progress, killed);
      EXPECT_TRUE(whole);
      if (!whole) continue;
      if (!killed) {
        EXPECT_EQ(WEXITSTATUS(finished.status), 0) << finished.out;
        expectWholeBases(progress, static_cast<std::size_t>(board.bases));
      } else {
        EXPECT_TRUE(WIFSIGNALED(finished.status) && WTERMSIG(finished.status) == SIGKILL)
            << "status " << finished.status;
      }
      expectTheWayBack(*attempt.folder, board, reference.before);
    }
  }
}

TEST(FaultsTest, AKillAtAnyMomentLosesNothingAndARestoreUndoesTheRun) {
  // Large files and every base before the first record: most of the run is
  // spent moving records, where a kill does the most harm. The program runs
  // without its pauses, so that the kills land in its work on the files.
  killAtRandomMoments({{Package::renegade, 20000, 6}, {Package::iniquity, 20000, 6}}, kSeeds);
}

// A network's import: hundreds of bases before the first record of a large
// board, one shift making room for all of them, and most of the run spent
// with their slots open. QUELMARK_FULL_KILL_TEST=1 takes the largest board
// (2,000 bases on 100,000 records, about 35 s), too long for every build.
TEST(FaultsTest, AKillInABigBatchIsCaughtAndRestored) {
  const bool full = std::getenv("QUELMARK_FULL_KILL_TEST") != nullptr;
  const Board board =
      full ? Board{Package::renegade, 100000, 2000} : Board{Package::renegade, 20000, 400};
  killAtRandomMoments({board}, kSeeds);
}

// Ctrl-C, SIGTERM and SIGHUP (the session gone) alike.
TEST(FaultsTest, ABreakAtAnyMomentEndsTheRunBetweenBases) {
  const int breaks[] = {SIGINT, SIGTERM, SIGHUP};
  // The program with its pauses: 3 bases take 2.5 to 2.8 seconds.
  const Board boards[] = {{Package::renegade, 50, 3}, {Package::iniquity, 50, 3}};
  Reference references[2];
  for (int b = 0; b < 2; ++b) {
    references[b] =
        referenceRun(boards[b], oldRecords(boards[b].oldRecords, recordSizeOf(boards[b].package)));
  }
  if (::testing::Test::HasFailure()) return;
  const auto runTime = std::chrono::milliseconds(3000);

  // The runs spend their time in the program's pauses, so all go at once.
  constexpr int kBatch = 100;
  for (int first = 0; first < kSeeds; first += kBatch) {
    struct Attempt {
      int seed;
      int board;
      std::unique_ptr<FixtureFolder> folder;
      std::chrono::steady_clock::time_point due;
      Started started;
    };
    std::vector<Attempt> batch;
    for (int seed = first; seed < std::min(first + kBatch, kSeeds); ++seed) {
      int b = seed % 2;
      auto folder = std::make_unique<FixtureFolder>();
      writeBoard(*folder, boards[b], references[b].before.bbs);
      batch.push_back({seed, b, std::move(folder), {}, {}});
    }
    const auto start = std::chrono::steady_clock::now();
    for (Attempt& attempt : batch) {
      attempt.due = start + std::chrono::nanoseconds(
                                momentOf(attempt.seed, std::chrono::nanoseconds(runTime).count()));
      attempt.started = startQuelmark(attempt.folder->path(), false);
    }
    // Each break goes at its moment; the wait ends with the runs anyway.
    signalAtTheirMoments(batch, [&](const Attempt& attempt) { return breaks[attempt.seed % 3]; });
    for (Attempt& attempt : batch) {
      const int signal = breaks[attempt.seed % 3];
      SCOPED_TRACE("seed " + std::to_string(attempt.seed) + ", signal " + std::to_string(signal));
      Finished finished = finish(attempt.started);
      const Board& board = boards[attempt.board];
      const Reference& reference = references[attempt.board];
      Progress progress;
      ::testing::AssertionResult whole =
          readProgress(*attempt.folder, board, reference.before, reference.after, progress);
      EXPECT_TRUE(whole);
      if (!whole) continue;
      EXPECT_EQ(errorOf(finished.out), "") << finished.out;
      if (WIFSIGNALED(finished.status)) {
        // A break before the program took over Ctrl-C ends it as any program.
        EXPECT_EQ(WTERMSIG(finished.status), signal);
        expectWholeBases(progress, 0);
        continue;
      }
      if (WEXITSTATUS(finished.status) == 0) {
        expectWholeBases(progress, static_cast<std::size_t>(board.bases));
      } else {
        EXPECT_EQ(WEXITSTATUS(finished.status), 255) << finished.out;
        EXPECT_NE(finished.out.find("^C"), std::string::npos) << finished.out;
        expectWholeBases(progress, progress.records);
      }
    }
  }
}

}  // namespace
}  // namespace quelmark
