// The backup a run makes before its first change, and --restore, on the
// largest files a board can have, next to cp and sha256sum of the same
// files in the same run: a backup is a copy and one hash of each file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "backup/backup.h"
#include "bench/boards.h"

namespace quelmark::bench {
namespace {

namespace fs = std::filesystem;

enum Case { records32000 = 0, records1000000 = 1, sparseAreaFile = 2 };

struct Fixture {
  std::unique_ptr<BenchFolder> folder;
  std::string dosName;
  std::string hostPath;
};

// Each case's board file, made once for every benchmark of the run.
const Fixture& fixtureOf(Case which) {
  static std::map<Case, Fixture> made;
  auto [at, fresh] = made.try_emplace(which);
  Fixture& fixture = at->second;
  if (!fresh) return fixture;
  fixture.folder = std::make_unique<BenchFolder>();
  if (which == sparseAreaFile) {
    // About 7 MB of areas of 50 slots, then a hole to the largest offset.
    const std::string gecho = fixture.folder->file("GECHO");
    fs::create_directories(gecho);
    writeAreaFiles(gecho, 10000, 50);
    fixture.dosName = "AREAFILE.GE";
    fixture.hostPath = gecho + "/AREAFILE.GE";
    truncateFile(fixture.hostPath, 4294827334);
  } else {
    fixture.dosName = "MBASES.DAT";
    fixture.hostPath = fixture.folder->file("MBASES.DAT");
    writeMessageBaseFile(fixture.hostPath, BbsKind::renegade,
                         which == records32000 ? 32000 : 1000000);
  }
  settle(fixture.hostPath, CacheState::justWritten);
  return fixture;
}

double allocatedMiB(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_blocks) * 512.0 / (1 << 20);
}

void removeBackups(const Fixture& fixture) { fs::remove_all(fixture.folder->path() + "/backups"); }

// A backup begun and ended as a run makes it, with the board file changed
// by one byte in between (a run that changed nothing keeps none).
std::string makeBackup(const Fixture& fixture, BackupState& state) {
  state.runFolder = fixture.folder->path();
  state.files = std::vector<BoardFile>{{fixture.dosName, fixture.hostPath}};
  beginBackup(state);
  return backupsFolderOf(state.runFolder) + "/" + state.name + "/" + fixture.dosName;
}

void changeOneByte(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR);
  char byte = 0;
  if (::pread(fd, &byte, 1, 300) == 1) {
    byte = static_cast<char>(byte ^ 1);
    if (::pwrite(fd, &byte, 1, 300) != 1) std::abort();
  }
  ::close(fd);
}

// One command's time, the shell's start included (a few milliseconds).
void timeCommand(benchmark::State& state, const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
  state.SetIterationTime(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void backupOfTheBoard(benchmark::State& state) {
  const Fixture& fixture = fixtureOf(static_cast<Case>(state.range(0)));
  double written = 0;
  for (auto _ : state) {
    removeBackups(fixture);
    BackupState backup;
    auto start = std::chrono::steady_clock::now();
    std::string copy = makeBackup(fixture, backup);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    written = allocatedMiB(copy);
    StopState stop;
    finishBackup(backup, stop);
  }
  removeBackups(fixture);
  state.counters["written_MiB"] = written;
}

void restoreOfTheBoard(benchmark::State& state) {
  const Fixture& fixture = fixtureOf(static_cast<Case>(state.range(0)));
  BoardNow board;
  board.files = {{fixture.dosName, fixture.hostPath}};
  for (auto _ : state) {
    removeBackups(fixture);
    {
      BackupState backup;
      makeBackup(fixture, backup);
      changeOneByte(fixture.hostPath);
      StopState stop;
      finishBackup(backup, stop);
    }
    auto start = std::chrono::steady_clock::now();
    BackupCommand restored = restoreBackup(fixture.folder->path(), board, std::nullopt, false);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (restored.exitCode != 0) state.SkipWithError(restored.err.c_str());
  }
  removeBackups(fixture);
  state.counters["written_MiB"] = allocatedMiB(fixture.hostPath);
}

void cpOfTheBoard(benchmark::State& state) {
  const Fixture& fixture = fixtureOf(static_cast<Case>(state.range(0)));
  const std::string copy = fixture.folder->path() + "/cp-copy";
  for (auto _ : state) {
    fs::remove(copy);
    timeCommand(state,
                "cp --reflink=auto --sparse=always '" + fixture.hostPath + "' '" + copy + "'");
  }
  state.counters["written_MiB"] = allocatedMiB(copy);
  fs::remove(copy);
}

void sha256sumOfTheBoard(benchmark::State& state) {
  const Fixture& fixture = fixtureOf(static_cast<Case>(state.range(0)));
  for (auto _ : state) timeCommand(state, "sha256sum '" + fixture.hostPath + "' > /dev/null");
}

void cases(benchmark::internal::Benchmark* b) {
  b->ArgName("case");  // 0: 32,000 records, 1: 1,000,000 records, 2: the 4 GiB sparse area file
  for (int c : {records32000, records1000000, sparseAreaFile}) b->Arg(c);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK(backupOfTheBoard)->Apply(cases);
BENCHMARK(restoreOfTheBoard)->Apply(cases);
BENCHMARK(cpOfTheBoard)->Apply(cases);
BENCHMARK(sha256sumOfTheBoard)->Apply(cases);

}  // namespace
}  // namespace quelmark::bench
