// The moves of a network import: a batch of bases that go in one after
// another at one place of a large MBASES.DAT, as the run inserts them (one
// shift of the tail for the whole batch, each record into its slot), beside
// one plain in-place shift of the same tail by the same number of records
// with positioned reads and writes: the least any way of making the room
// can cost. A binary of its own: each case holds files of up to 272 MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "bbs/insertion.h"
#include "bench/boards.h"

namespace quelmark::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The tail [begin, end) of the file moved up by `distance` in place, in
// blocks of 1 MiB from the top down, and the records written into the gap.
void plainShift(int fd, std::uint64_t begin, std::uint64_t end, std::uint64_t distance,
                ConstBytes record, std::vector<std::uint8_t>& block) {
  for (std::uint64_t high = end; high > begin;) {
    const std::uint64_t low = high - std::min<std::uint64_t>(block.size(), high - begin);
    const auto length = static_cast<std::size_t>(high - low);
    if (::pread(fd, block.data(), length, static_cast<off_t>(low)) !=
            static_cast<ssize_t>(length) ||
        ::pwrite(fd, block.data(), length, static_cast<off_t>(low + distance)) !=
            static_cast<ssize_t>(length)) {
      throw std::runtime_error("plain shift failed");
    }
    high = low;
  }
  for (std::uint64_t at = begin; at < begin + distance; at += record.size()) {
    if (::pwrite(fd, record.data(), record.size(), static_cast<off_t>(at)) !=
        static_cast<ssize_t>(record.size())) {
      throw std::runtime_error("plain write failed");
    }
  }
}

enum Where { kFirst, kMiddle };

// Arguments: records of MBASES.DAT (272-byte records), bases in the batch,
// where they go (position 1 or the middle), the cache state of the file,
// and whether the same bases are also inserted one by one (the insertion
// before batches, far too slow for the largest cases).
void insertABatch(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const auto bases = static_cast<std::uint32_t>(state.range(1));
  const auto where = static_cast<Where>(state.range(2));
  const auto cache = static_cast<CacheState>(state.range(3));
  const bool oneByOne = state.range(4) != 0;
  const std::uint64_t size = RenegadeAreaRecord::kSize;
  const std::uint64_t target = where == kFirst ? 0 : count / 2;

  BenchFolder folder;
  const std::string data = folder.file("MBASES.DAT");
  const std::string plain = folder.file("plain.dat");
  PathMap paths;
  paths.currentDir = folder.path();
  BbsState bbs;
  buildRenegadeRecord(bbs, BbsKind::none, "|11New |03base", "NEW", "C:\\RG\\MSGS\\NEW\\");
  ConstBytes record(bbs.renegadeTemplate.bytes);
  std::vector<std::uint8_t> block(std::size_t{1} << 20);

  double batched = 0, limit = 0, single = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& path : {data, plain}) {
      writeMessageBaseFile(path, BbsKind::renegade, count);
      settle(path, cache);
    }
    state.ResumeTiming();
    DataFile file;
    if (file.open(paths, "MBASES.DAT") != 0) {
      state.SkipWithError("cannot open MBASES.DAT");
      return;
    }
    RecordGap gap;
    Clock::time_point start = Clock::now();
    for (std::uint32_t n = 0; n < bases; ++n) {
      insertRecord(file, record, static_cast<std::int32_t>(target + 1 + n), gap,
                   n == 0 ? bases : 0);
    }
    double took = secondsOf(Clock::now() - start);
    state.SetIterationTime(took);
    batched += took;
    state.PauseTiming();
    file.close();

    const int fd = ::open(plain.c_str(), O_RDWR);
    start = Clock::now();
    plainShift(fd, target * size, count * size, bases * size, record, block);
    limit += secondsOf(Clock::now() - start);
    ::close(fd);

    if (oneByOne) {
      writeMessageBaseFile(data, BbsKind::renegade, count);
      settle(data, cache);
      DataFile reference;
      if (reference.open(paths, "MBASES.DAT") != 0) state.SkipWithError("cannot reopen");
      start = Clock::now();
      for (std::uint32_t n = 0; n < bases; ++n) {
        insertRecord(reference, record, static_cast<std::int32_t>(target + 1 + n));
      }
      single += secondsOf(Clock::now() - start);
      reference.close();
    }
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["moves_ms"] = batched / iterations * 1e3;
  state.counters["plain_shift_ms"] = limit / iterations * 1e3;
  state.counters["x_plain_shift"] = batched / limit;
  if (oneByOne) {
    state.counters["one_by_one_ms"] = single / iterations * 1e3;
    state.counters["x_one_by_one"] = single / batched;
  }
  // Every base's pauses, as the floor of a paced run of them.
  state.counters["of_floor_pct"] = batched / iterations / (bases * 4 * 0.1) * 100;
}

void batchCases(benchmark::internal::Benchmark* b) {
  for (int count : {32000, 1000000})
    for (int bases : {200, 2000})
      for (int where : {kFirst, kMiddle})
        for (int cache : {0, 1}) b->Args({count, bases, where, cache, count == 32000 ? 1 : 0});
  b->ArgNames({"records", "bases", "where", "on_disk", "one_by_one"});
}
BENCHMARK(insertABatch)
    ->Apply(batchCases)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quelmark::bench
