// The dry run on the largest files a board may have: a 2,000,000-record
// MBASES.DAT and an AREAFILE.GE of nearly 4 GiB, both sparse past a few
// real records, with the new bases at position 1. What it takes, and its
// peak memory beside the real run's 16 MiB. A binary of its own, run one
// case at a time (--benchmark_filter), so that each peak is that case's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

#include "bench/boards.h"
#include "dryrun/dryrun.h"

namespace quelmark::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kSlots = 50;
constexpr std::uint64_t kAreaSize = 244 + 9 * kSlots;

// Arguments: records in MBASES.DAT, whether AREAFILE.GE is grown to nearly
// 4 GiB (with room for every new area below the 32-bit offset limit), and
// the number of bases.
void dryRunOnTheLargestFiles(benchmark::State& state) {
  const auto records = static_cast<std::uint64_t>(state.range(0));
  const bool fullAreaFile = state.range(1) != 0;
  const auto bases = static_cast<std::size_t>(state.range(2));
  const std::uint64_t areas =
      fullAreaFile ? (std::uint64_t{0xFFFFFFFF} - 6) / kAreaSize - bases - 1 : 1000;
  int exitCode = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<BenchFolder> folder(std::in_place);
    writeRenegadeBoard(folder->path(), 1000, bases, 1000, kSlots, CacheState::justWritten);
    truncateFile(folder->file("RG/DATA/MBASES.DAT"), records * 272);
    truncateFile(folder->file("GECHO/AREAFILE.GE"), 6 + areas * kAreaSize);
    auto run = std::make_unique<Run>();
    run->settings.paths.currentDir = folder->path();
    state.ResumeTiming();

    Clock::time_point start = Clock::now();
    DryRunResult result = dryRun(*run);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    exitCode = result.exitCode;

    state.PauseTiming();
    run.reset();
    folder.reset();
    state.ResumeTiming();
  }
  if (exitCode != 0) state.SkipWithError(("exit code " + std::to_string(exitCode)).c_str());
  state.counters["area_file_MiB"] = static_cast<double>(6 + areas * kAreaSize) / (1024.0 * 1024.0);
  state.counters["peak_KiB"] = static_cast<double>(peakMemoryKiB());
}
BENCHMARK(dryRunOnTheLargestFiles)
    ->Args({32000, 0, 200})
    ->Args({2000000, 0, 200})
    ->Args({1000, 1, 200})
    ->Args({2000000, 1, 200})
    ->ArgNames({"records", "full_area_file", "bases"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quelmark::bench
