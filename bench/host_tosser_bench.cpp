// One base's area for the tossers on the host, hpt and CrashMail II, on
// configurations that already hold many areas: each write reads the file
// again and replaces it whole, under the tosser's lock, and CrashMail's is
// checked by crashmail itself. What one area costs is set beside the 400 ms
// of pauses every base takes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/boards.h"
#include "crashmail/crashmail.h"
#include "hpt/hpt.h"
#include "platform/config_file.h"

namespace quelmark::bench {
namespace {

std::string hptConfig(const BenchFolder& folder, std::size_t areas) {
  std::string config =
      "Address 21:1/999\nLink Hub\nAka 21:1/100\nLockFile " + folder.file("hpt.lock") + "\n";
  for (std::size_t i = 0; i < areas; ++i) {
    config += "EchoArea OLD" + std::to_string(i) + " /fido/msg/old" + std::to_string(i) +
              " -b Msg -a 21:1/999 -d \"An old area\" 21:1/100 -def\n";
  }
  return config;
}

std::string crashmailConfig(std::size_t areas) {
  std::string config =
      "SYSOP \"Sysop\"\nLOGFILE \"/dev/null\"\nAKA 21:1/999\nNODE 21:1/100 \"\" \"\"\n";
  for (std::size_t i = 0; i < areas; ++i) {
    config += "AREA \"OLD" + std::to_string(i) + "\" 21:1/999 MSG \"/fido/msg/old" +
              std::to_string(i) + "\"\nEXPORT %21:1/100\nDESCRIPTION \"An old area\"\n";
  }
  return config;
}

// Argument: the areas already in the configuration.
void hptArea(benchmark::State& state) {
  const auto areas = static_cast<std::size_t>(state.range(0));
  BenchFolder folder;
  std::ofstream(folder.file("fido/config")) << hptConfig(folder, areas);
  HptWriter writer;
  openHptWriter(writer, folder.file("fido/config"), folder.file("fido/quelmark.areas"), false);
  std::size_t n = 0;
  for (auto _ : state) {
    HptNewArea area;
    area.tag = "NEW" + std::to_string(n);
    area.path = "/fido/msg/new" + std::to_string(n++);
    area.aka = {21, 1, 999, 0};
    area.links = {{21, 1, 100, 0}};
    area.description = "A new area";
    appendHptArea(writer, area);
  }
}
BENCHMARK(hptArea)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Arguments: the areas already in the configuration; whether crashmail
// checks each new file (1, where it is installed) or none is found (0).
void crashmailArea(benchmark::State& state) {
  const auto areas = static_cast<std::size_t>(state.range(0));
  const bool checked = state.range(1) != 0;
  BenchFolder folder;
  std::ofstream(folder.file("cm.prefs")) << crashmailConfig(areas);
  CrashmailWriter writer;
  openCrashmailWriter(writer, folder.file("cm.prefs"), false);
  if (!checked) writer.checker.clear();
  if (checked && writer.checker.empty()) {
    state.SkipWithError("crashmail is not installed");
    return;
  }
  std::size_t n = 0;
  for (auto _ : state) {
    CrashmailNewArea area;
    area.tag = "NEW" + std::to_string(n);
    area.path = "/fido/msg/new" + std::to_string(n++);
    area.aka = {21, 1, 999, 0};
    area.exports = {{21, 1, 100, 0}};
    area.description = "A new area";
    appendCrashmailArea(writer, area);
  }
}
BENCHMARK(crashmailArea)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quelmark::bench
