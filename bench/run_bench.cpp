// A whole run of the program's own work, runBaseList, with the pauses
// taken out: 200 bases into a Renegade board of 32,000 records at position
// 1, with GEcho, its message root empty or holding the directories of the
// existing bases. What it takes is the overhead beside the pacing floor that
// the pauses alone make. A binary of its own, so that its peak memory is
// the run's and not that of other benchmarks' files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

#include "bench/boards.h"
#include "console/terminal.h"
#include "platform/stop.h"
#include "run/run.h"

namespace quelmark::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kAreas = 10000;
constexpr std::uint16_t kSlots = 50;

// Arguments: bases, records in MBASES.DAT, whether each pause draws the
// screen on a terminal as the real one does (1) or does nothing (0), the
// cache state of the data files when the run begins, whether the run
// keeps its backup as the program's does (1) or runs without (0), and the
// directories in the message root.
void wholeRun(benchmark::State& state) {
  const auto bases = static_cast<std::size_t>(state.range(0));
  const auto records = static_cast<std::size_t>(state.range(1));
  const bool drawn = state.range(2) != 0;
  const auto cache = static_cast<CacheState>(state.range(3));
  const bool backup = state.range(4) != 0;
  const auto directories = static_cast<std::size_t>(state.range(5));
  const long startKiB = peakMemoryKiB();
  double overheadSeconds = 0;
  double floorSeconds = 0;
  std::uint64_t terminalBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<BenchFolder> folder(std::in_place);
    writeRenegadeBoard(folder->path(), records, bases, kAreas, kSlots, cache, directories);
    auto run = std::make_unique<Run>();
    run->settings.paths.currentDir = folder->path();
    run->backup.wanted = backup;
    run->backup.runFolder = folder->path();
    std::optional<PseudoTerminal> terminal;
    std::optional<TerminalWriter> writer;
    if (drawn) {
      terminal.emplace();
      writer.emplace(terminal->fd(), "xterm");  // drawn whatever TERM the bench sees
    }
    int pausedMilliseconds = 0;
    run->wait = [&](int milliseconds) {
      pausedMilliseconds += milliseconds;
      if (writer) writer->draw(run->screen);
    };
    state.ResumeTiming();

    Clock::time_point start = Clock::now();
    try {
      if (checkBeforeRun(run->backup, backup)) state.SkipWithError("the backups refuse the run");
      runBaseList(*run);
      finishBackup(run->backup, run->stop);
    } catch (const Stop& stop) {
      state.SkipWithError(("the run stopped with code " + std::to_string(stop.code)).c_str());
    }
    if (writer) writer->finish(run->screen);
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);

    state.PauseTiming();
    overheadSeconds += took;
    floorSeconds += pausedMilliseconds / 1000.0;
    if (terminal) terminalBytes += terminal->close();
    run.reset();
    folder.reset();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["floor_s"] = floorSeconds / runs;
  state.counters["overhead_ms"] = overheadSeconds / runs * 1000;
  state.counters["overhead_pct"] = overheadSeconds / floorSeconds * 100;
  state.counters["per_base_us"] = overheadSeconds / runs / static_cast<double>(bases) * 1e6;
  state.counters["peak_KiB"] = static_cast<double>(peakMemoryKiB());
  state.counters["start_KiB"] = static_cast<double>(startKiB);
  if (drawn) state.counters["terminal_bytes"] = static_cast<double>(terminalBytes) / runs;
}
BENCHMARK(wholeRun)
    ->Args({200, 0, 0, 0, 0, 0})
    ->Args({200, 32000, 0, 0, 0, 0})
    ->Args({200, 32000, 1, 0, 0, 0})
    ->Args({200, 32000, 0, 1, 0, 0})
    ->Args({200, 32000, 1, 1, 0, 0})
    ->Args({200, 0, 0, 0, 1, 0})
    ->Args({200, 32000, 0, 0, 1, 0})
    ->Args({200, 32000, 1, 0, 1, 0})
    ->Args({200, 32000, 0, 1, 1, 0})
    ->Args({200, 32000, 1, 1, 1, 0})
    ->Args({200, 32000, 0, 0, 0, 32000})
    ->Args({200, 32000, 0, 1, 0, 32000})
    ->Args({200, 32000, 1, 1, 0, 32000})
    ->Args({200, 32000, 0, 0, 0, 100000})
    ->Args({200, 32000, 0, 1, 0, 100000})
    ->ArgNames({"bases", "records", "drawn", "on_disk", "backup", "directories"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quelmark::bench
