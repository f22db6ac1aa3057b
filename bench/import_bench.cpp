// quelmark-import on the largest board: an echolist of 400 areas checked
// against a Renegade board of 32,000 records (each with its message
// directory) and an AREAFILE.GE of 10,000 areas. Its time is set beside the
// pauses of the run that adds those 400 areas (160 s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>

#include "bench/boards.h"
#include "import/import.h"
#include "run/run.h"

namespace quelmark::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Arguments: areas in the list, records of MBASES.DAT, and how the tags
// collide: 0, all of them on one 8-character name (NET_AREA_1 ...); 1, each
// on a record's file name (B1, B2 ...), numbered past thousands of records.
void importOnABoard(benchmark::State& state) {
  const auto areas = static_cast<std::size_t>(state.range(0));
  const auto records = static_cast<std::size_t>(state.range(1));
  const bool onRecords = state.range(2) == 1;
  const bool distinct = state.range(2) == 2;
  BenchFolder folder;
  writeRenegadeBoard(folder.path(), records, 0, 10000, 50, CacheState::justWritten);
  for (std::size_t k = 0; k < records; ++k) {
    std::filesystem::create_directory(folder.path() + "/RG/MSGS/B" + std::to_string(k));
  }
  std::ofstream list(folder.file("NET.NA"), std::ios::binary);
  for (std::size_t k = 1; k <= areas; ++k) {
    if (distinct) {
      // Distinct in their first 8 characters: each its own name.
      list << "N" << std::setw(7) << std::setfill('0') << k << " Area number " << k << "\r\n";
    } else {
      list << (onRecords ? "B" : "NET_AREA_") << k << " Area number " << k << "\r\n";
    }
  }
  list.close();

  ImportRequest request;
  request.lists = {folder.file("NET.NA")};
  double seconds = 0;
  for (auto _ : state) {
    std::ostringstream summary;
    Clock::time_point start = Clock::now();
    ImportResult result = importLists(request, folder.path(), summary);
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    if (result.exitCode != 0 || result.areas.size() != areas) {
      state.SkipWithError(summary.str().c_str());
    }
  }
  const double floorSeconds = static_cast<double>(areas) * 4 * kBasePause / 1000.0;
  state.counters["floor_s"] = floorSeconds;
  state.counters["import_ms"] = seconds / static_cast<double>(state.iterations()) * 1000;
  state.counters["import_pct"] =
      seconds / static_cast<double>(state.iterations()) / floorSeconds * 100;
}
BENCHMARK(importOnABoard)
    ->Args({400, 32000, 0})
    ->Args({400, 32000, 1})
    ->Args({2000, 32000, 0})
    ->Args({2000, 32000, 2})
    ->Args({20000, 32000, 0})
    ->Args({20000, 32000, 2})
    ->ArgNames({"areas", "records", "on_records"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quelmark::bench
