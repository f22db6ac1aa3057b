// Drawing one base screen: the panel of the next base and the progress of
// the last, as the run leaves them before its pause, brought onto an 80x25
// pseudo-terminal by the terminal writer. The plain copy beside it is one
// write of the same number of bytes to the same terminal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "bench/boards.h"
#include "console/terminal.h"
#include "run/screens.h"
#include "tosser/gecho.h"

namespace quelmark::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBases = 200;

struct Templates {
  BbsState bbs;
  GechoAreaRecord area;

  Templates() { bbs.renegadeConfig.setAddress(0, NodeAddress{1, 234, 5, 0}); }

  // The templates as the run fills them for base `k`.
  void fill(std::uint32_t k) {
    BaseSettings settings;
    settings.acs = "s20";
    settings.originLine = "quelmark benchmark board";
    fillRenegadeTemplate(bbs.renegadeTemplate, settings);
    fillGechoTemplate(area, settings);
    std::string n = std::to_string(k);
    Text path = buildMessagePath("C:\\RG\\MSGS\\", "N" + n);
    Text description = "|11New |03base number " + n;
    buildRenegadeRecord(bbs, BbsKind::none, description, "N" + n, path);
    fillGechoBase(area, "NEW_" + n, description, path, 'A');
  }
};

// One base after another: the progress line of base k and the panel of
// base k + 1, then one draw. `argument 0`: 1 draws on a pseudo-terminal
// through the writer, 0 only renders the bytes into a string.
void drawOneBaseScreen(benchmark::State& state) {
  const bool onTerminal = state.range(0) != 0;
  Screen screen;
  Templates templates;
  screen.clearScreen();
  showTitleScreen(screen);
  templates.fill(0);
  showBaseScreen(screen, templates.bbs.renegadeTemplate, templates.area, BbsKind::renegade,
                 templates.bbs.renegadeConfig);

  PseudoTerminal terminal;
  TerminalWriter writer(terminal.fd(), "xterm");
  writer.draw(screen);
  // A mirror of what the writer knows, for the count of bytes it sends.
  TerminalState mirror;
  const TerminalSize size;
  const std::size_t fullFrame = renderAnsi(screen, mirror, size).size();

  std::uint32_t k = 0;
  std::uint64_t bytes = 0;
  double copySeconds = 0;
  double ownSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++k;
    showProgress(screen, k % kBases, kBases);
    templates.fill(k);
    showBaseScreen(screen, templates.bbs.renegadeTemplate, templates.area, BbsKind::renegade,
                   templates.bbs.renegadeConfig);
    TerminalState shown = mirror;  // what the terminal shows before this draw
    std::string sent = renderAnsi(screen, mirror, size);
    bytes += sent.size();
    state.ResumeTiming();

    Clock::time_point start = Clock::now();
    if (onTerminal) {
      writer.draw(screen);
    } else {
      benchmark::DoNotOptimize(renderAnsi(screen, shown, size));
    }
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    ownSeconds += took;

    state.PauseTiming();
    start = Clock::now();
    if (onTerminal && ::write(terminal.fd(), sent.data(), sent.size()) < 0) {
      state.SkipWithError("write failed");
    }
    copySeconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.ResumeTiming();
  }
  const double draws = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["bytes_per_draw"] = static_cast<double>(bytes) / draws;
  state.counters["full_frame_bytes"] = static_cast<double>(fullFrame);
  if (onTerminal) state.counters["x_write"] = ownSeconds / copySeconds;
  // What reached the terminal: the writer's draws and the plain writes.
  std::uint64_t received = terminal.close();
  if (onTerminal) {
    state.counters["terminal_bytes_per_draw"] =
        static_cast<double>(received - fullFrame) / draws / 2;
  }
}
BENCHMARK(drawOneBaseScreen)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("terminal")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A pause that finds nothing changed sends nothing.
void drawUnchanged(benchmark::State& state) {
  Screen screen;
  Templates templates;
  screen.clearScreen();
  templates.fill(1);
  showBaseScreen(screen, templates.bbs.renegadeTemplate, templates.area, BbsKind::renegade,
                 templates.bbs.renegadeConfig);
  PseudoTerminal terminal;
  TerminalWriter writer(terminal.fd(), "xterm");
  writer.draw(screen);
  const std::uint64_t afterFirst = [&] {
    TerminalState mirror;
    return renderAnsi(screen, mirror, TerminalSize{}).size();
  }();
  for (auto _ : state) writer.draw(screen);
  state.counters["bytes_per_draw"] =
      static_cast<double>(terminal.close() - afterFirst) / static_cast<double>(state.iterations());
}
BENCHMARK(drawUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quelmark::bench
