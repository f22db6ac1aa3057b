// Looking up a message directory that does not exist yet, as every new base
// does, in a message root of N existing directories in mixed case: the
// directory is read once, at the first lookup, and every later lookup is a
// probe of what was read. Beside it, one plain lstat of a name that is
// not there (a new one each time, as the run's are), which each lookup
// also makes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "bench/boards.h"
#include "platform/paths.h"

namespace quelmark::bench {
namespace {

using Clock = std::chrono::steady_clock;

void lookUpNewDirectory(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  BenchFolder folder;
  const std::string root = folder.file("MSGS");
  ::mkdir(root.c_str(), 0777);
  for (std::size_t k = 0; k < entries; ++k) {
    std::string name = root + "/" + (k % 2 == 0 ? "B" : "b") + std::to_string(k);
    if (::mkdir(name.c_str(), 0777) != 0) state.SkipWithError("mkdir failed");
  }
  PathMap paths;
  paths.currentDir = folder.path();

  const std::size_t heapBefore = mallinfo2().uordblks;
  Clock::time_point start = Clock::now();
  resolvePath(paths, "MSGS\\FIRST");
  const double firstSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::size_t heapAfter = mallinfo2().uordblks;

  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(resolvePath(paths, Text("MSGS\\N" + std::to_string(i++))));
  }
  double lstatSeconds = 0;
  for (int k = 0; k < 1000; ++k) {
    struct stat st {};
    const std::string missing = root + "/M" + std::to_string(k);
    Clock::time_point at = Clock::now();
    benchmark::DoNotOptimize(::lstat(missing.c_str(), &st));
    lstatSeconds += std::chrono::duration<double>(Clock::now() - at).count();
  }
  state.counters["first_lookup_ms"] = firstSeconds * 1000;
  state.counters["index_KiB"] = static_cast<double>(heapAfter - heapBefore) / 1024;
  state.counters["lstat_us"] = lstatSeconds / 1000 * 1e6;
}
BENCHMARK(lookUpNewDirectory)
    ->Arg(0)
    ->Arg(32000)
    ->Arg(100000)
    ->ArgName("entries")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quelmark::bench
