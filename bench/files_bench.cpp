// The data file work of one base: inserting its record into MBASES.DAT or
// MSGAREA.DAT, and appending its area to AREAFILE.GE. Each case times
// plain copies of the same bytes in the same iterations, so that the
// ratio to what the machine can do shows beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bbs/bbs.h"
#include "bbs/insertion.h"
#include "bench/boards.h"
#include "tosser/gecho.h"

namespace quelmark::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times our operation and the plain copies, summed over the iterations.
class Timings {
 public:
  explicit Timings(std::vector<std::string> copies) : names_(std::move(copies)) {
    seconds_.assign(names_.size(), 0);
  }

  template <typename Action>
  void own(benchmark::State& state, Action&& action) {
    Clock::time_point start = Clock::now();
    action();
    double took = secondsOf(Clock::now() - start);
    state.SetIterationTime(took);
    own_ += took;
  }
  template <typename Action>
  void copy(std::size_t which, Action&& action) {
    Clock::time_point start = Clock::now();
    action();
    seconds_[which] += secondsOf(Clock::now() - start);
  }

  void report(benchmark::State& state, std::uint64_t bytesPerIteration) {
    double bytes = static_cast<double>(bytesPerIteration) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["bytes"] = static_cast<double>(bytesPerIteration);
    for (std::size_t i = 0; i < names_.size(); ++i) {
      state.counters[names_[i] + "_MBps"] = bytes / seconds_[i] / 1e6;
      // How many times the plain copy's time ours takes: above 1 is slower.
      state.counters["x_" + names_[i]] = own_ / seconds_[i];
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<double> seconds_;
  double own_ = 0;
};

enum Where { kFirst, kMiddle, kEnd };

// Arguments: BBS kind (1 Renegade, 2 Iniquity), record count, where, and
// the cache state of the file when the first insertion meets it.
void insertOneBase(benchmark::State& state) {
  const auto kind = static_cast<BbsKind>(state.range(0));
  const auto count = static_cast<std::uint64_t>(state.range(1));
  const auto where = static_cast<Where>(state.range(2));
  const auto cache = static_cast<CacheState>(state.range(3));
  const std::uint64_t recordSize = recordSizeOf(kind);
  const std::uint64_t target = where == kFirst ? 0 : where == kMiddle ? count / 2 : count;

  BenchFolder folder;
  const std::string name = kind == BbsKind::iniquity ? kMessageAreasName : kMessageBasesName;
  const std::string data = folder.file(name);
  // The plain copies work on files of their own, written the same way, and
  // grow them by one record as the insertion does.
  const std::string mapped = folder.file("mapped.dat");
  const std::string other = folder.file("other.dat");
  for (const std::string& path : {data, mapped, other}) {
    writeMessageBaseFile(path, kind, count);
    settle(path, cache);
  }
  const int mappedFd = ::open(mapped.c_str(), O_RDWR);
  const int fromFd = ::open(mapped.c_str(), O_RDONLY);
  const int otherFd = ::open(other.c_str(), O_RDWR);

  PathMap paths;
  paths.currentDir = folder.path();
  DataFile file;
  if (file.open(paths, name) != 0) {
    state.SkipWithError("cannot open the data file");
    return;
  }
  BbsState bbs;
  buildRenegadeRecord(bbs, BbsKind::none, "|11New |03base", "NEW", "C:\\RG\\MSGS\\NEW\\");
  buildIniquityRecord(bbs.iniquityTemplate, "|11New |03base", "NEW", "C:\\RG\\MSGS\\NEW\\");
  ConstBytes record = kind == BbsKind::iniquity ? ConstBytes(bbs.iniquityTemplate.bytes)
                                                : ConstBytes(bbs.renegadeTemplate.bytes);

  // Every record from the target on is written once more, and the new one.
  const std::uint64_t moved = (count - target + 1) * recordSize;
  // And the same memmove in memory, as far as the machine goes.
  std::vector<std::uint8_t> memory(moved + recordSize);
  Timings timings({"memmove", "pread_pwrite", "ram_memmove"});
  for (auto _ : state) {
    timings.own(state, [&] { insertRecord(file, record, static_cast<std::int32_t>(target + 1)); });
    state.PauseTiming();
    // The next one finds the same file.
    for (const std::string& path : {data, mapped, other}) truncateFile(path, count * recordSize);
    timings.copy(0, [&] {
      if (::ftruncate(mappedFd, static_cast<off_t>((count + 1) * recordSize)) != 0) {
        state.SkipWithError("ftruncate failed");
      }
      mappedInsert(mappedFd, target * recordSize, count * recordSize, record);
    });
    timings.copy(1, [&] { blockCopy(fromFd, otherFd, target * recordSize, moved); });
    timings.copy(2, [&] {
      std::memmove(memory.data() + recordSize, memory.data(), moved);
      benchmark::ClobberMemory();
    });
    state.ResumeTiming();
  }
  timings.report(state, moved);
  ::close(mappedFd);
  ::close(fromFd);
  ::close(otherFd);
}

void insertionCases(benchmark::internal::Benchmark* b) {
  for (int kind : {1, 2})
    for (int count : {1000, 10000, 32000})
      for (int where : {kFirst, kMiddle, kEnd})
        for (int cache : {0, 1}) b->Args({kind, count, where, cache});
  b->ArgNames({"kind", "records", "where", "on_disk"});
}
BENCHMARK(insertOneBase)->Apply(insertionCases)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Arguments: the Renegade layout (0 the older builds, 2 releases 1.19 to
// 1.40), the records of MBASES.DAT and their cache state. The open of a run
// (the size check and the pass that finds the largest QWK number), beside
// one plain read of the whole file in blocks of 1 MiB.
void openMessageBases(benchmark::State& state) {
  const auto layout = static_cast<RenegadeLayout>(state.range(0));
  const auto count = static_cast<std::size_t>(state.range(1));
  const auto cache = static_cast<CacheState>(state.range(2));
  BenchFolder folder;
  const std::string data = folder.file("DATA/MBASES.DAT");
  writeMessageBaseFile(data, BbsKind::renegade, count, layout);
  const std::uint64_t size = std::filesystem::file_size(data);
  const int fd = ::open(data.c_str(), O_RDONLY);
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  Settings settings;
  settings.paths.currentDir = folder.path();
  settings.run.bbsKind = BbsKind::renegade;
  Timings timings({"pread"});
  for (auto _ : state) {
    BbsState bbs;
    bbs.renegadeConfig = RenegadeConfig(layout);
    bbs.renegadeDataDirectory = "DATA";
    settle(data, cache);
    timings.own(state, [&] { openBbsFiles(bbs, settings); });
    benchmark::DoNotOptimize(bbs.firstQwkNumber);
    bbs.messageBases.close();
    settle(data, cache);
    timings.copy(0, [&] {
      for (std::uint64_t at = 0; at < size; at += block.size()) {
        if (::pread(fd, block.data(), block.size(), static_cast<off_t>(at)) < 0) {
          state.SkipWithError("pread failed");
        }
      }
    });
  }
  timings.report(state, size);
  ::close(fd);
}
BENCHMARK(openMessageBases)
    ->ArgsProduct({{0, 2}, {1000, 32000}, {0, 1}})
    ->ArgNames({"layout", "records", "on_disk"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Arguments: areas already in the file, connection slots.
void appendOneArea(benchmark::State& state) {
  const auto areas = static_cast<std::size_t>(state.range(0));
  const auto slots = static_cast<std::uint16_t>(state.range(1));
  BenchFolder folder;
  writeAreaFiles(folder.path(), areas, slots);
  const std::string areaPath = folder.file(kGechoAreaFileName);
  const std::string indexPath = folder.file(kGechoIndexName);
  const std::string other = folder.file("other.dat");
  const std::string otherIndex = folder.file("other.idx");
  std::filesystem::copy_file(areaPath, other);
  std::filesystem::copy_file(indexPath, otherIndex);
  const std::uint64_t areaSize = std::filesystem::file_size(areaPath);
  const std::uint64_t indexSize = std::filesystem::file_size(indexPath);
  const int otherFd = ::open(other.c_str(), O_RDWR);
  const int otherIndexFd = ::open(otherIndex.c_str(), O_RDWR);

  GechoState gecho;
  PathMap paths;
  paths.currentDir = folder.path();
  openGechoIndex(gecho, paths, "");
  openGechoAreaFile(gecho, paths, "");
  checkGechoHeader(gecho);
  ConnectionList connections;
  connections.entries = {NodeAddress{1, 234, 5, 0}, NodeAddress{1, 234, 7, 0}};
  fillGechoBase(gecho.areaTemplate, "NEW_AREA", "New area", "C:\\MSGS\\NEW\\", 'A');

  const std::uint64_t appended =
      GechoAreaRecord::kSize + std::uint64_t{slots} * GechoConnectionEntry::kSize;
  std::vector<std::uint8_t> area(appended);
  std::vector<std::uint8_t> entry(GechoIndexEntry::kSize);
  Timings timings({"pwrite"});
  for (auto _ : state) {
    timings.own(state, [&] { appendGechoArea(gecho, connections); });
    state.PauseTiming();
    truncateFile(areaPath, areaSize);
    truncateFile(indexPath, indexSize);
    // The same two appends as plain writes.
    timings.copy(0, [&] {
      if (::pwrite(otherIndexFd, entry.data(), entry.size(), static_cast<off_t>(indexSize)) < 0 ||
          ::pwrite(otherFd, area.data(), area.size(), static_cast<off_t>(areaSize)) < 0) {
        state.SkipWithError("pwrite failed");
      }
    });
    truncateFile(other, areaSize);
    truncateFile(otherIndex, indexSize);
    state.ResumeTiming();
  }
  timings.report(state, appended + GechoIndexEntry::kSize);
  closeGechoFiles(gecho);
  ::close(otherFd);
  ::close(otherIndexFd);
}
BENCHMARK(appendOneArea)
    ->Args({10000, 50})
    ->ArgNames({"areas", "slots"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quelmark::bench
