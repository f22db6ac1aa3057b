// quelmark: adds the message bases of base.lst to a BBS and its tosser.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "app/dryrun.h"
#include "app/errorexit.h"
#include "app/run.h"
#include "platform/breaksignal.h"
#include "platform/terminal.h"

namespace {

// Returned for a command line that is not understood; the usage text lists the same number, so the
// two must change together.
constexpr int kUsageExit = 64;

constexpr std::string_view kUsage =
    "Usage: quelmark\n"
    "\n"
    "Adds the message bases listed in base.lst to the BBS message base file\n"
    "(Renegade MBASES.DAT or Iniquity MSGAREA.DAT) and, with GEcho, to its\n"
    "AREAFILE.GE and AREAFILE.GEX, with the settings of quelmark.ini. Both\n"
    "files are read from the current directory. A run takes no arguments.\n"
    "\n"
    "Options:\n"
    "      --dry-run  do everything a run does but change nothing on disk,\n"
    "                 and print what the run would change\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n"
    "\n"
    "Exit codes:\n"
    "  0    every base was added\n"
    "  7    a file could not be opened or read (\"Error reading NAME\")\n"
    "  8    AREAFILE.GE is shorter than its header\n"
    "  9    AREAFILE.GE has an incompatible record size\n"
    "  10   an insert position below 1\n"
    "  11   a BBS data file of an incompatible record size\n"
    "  64   a command line that is not understood\n"
    "  255  the run was broken off with Ctrl-C\n"
    "  any other: the DOS error code of a failed file operation\n";

// Needs argc of at least 2, which main ensures, since argv[1] is read at once. An option counts
// only when it stands alone: "--dry-run" with a second argument ends in the usage error.
int handleArguments(int argc, char** argv) {
  std::string_view arg = argv[1];
  if (argc == 2 && (arg == "--help" || arg == "-h")) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  if (argc == 2 && arg == "--dry-run") {
    using namespace quelmark;
    auto run = std::make_unique<Run>();
    // Set up before the run starts, so that Ctrl-C is noticed during a dry run as well.
    run->screen.watchBreak(installBreakHandler());
    DryRunResult result = dryRun(*run);
    std::fwrite(result.report.data(), 1, result.report.size(), stdout);
    return result.exitCode;
  }
  if (argc == 2 && arg == "--version") {
    std::printf("quelmark %s\n", QUELMARK_VERSION);
    return 0;
  }
  if (argc == 2) {
    // The argument is passed through shownSafely because it may hold control characters that the
    // terminal would obey.
    std::fprintf(stderr, "quelmark: unknown argument '%s' (a run takes none; see --help)\n",
                 quelmark::shownSafely(argv[1]).c_str());
  } else {
    std::fprintf(stderr, "quelmark: too many arguments (a run takes none; see --help)\n");
  }
  return kUsageExit;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quelmark;
  if (argc > 1) return handleArguments(argc, argv);

  auto run = std::make_unique<Run>();
  TerminalWriter terminal(STDOUT_FILENO);
  run->screen.watchBreak(installBreakHandler());
  // Drawing happens here and in finish, so what the run writes to its screen becomes visible at
  // its next wait. The lambda refers to terminal and run, which both live until main returns.
  run->wait = [&](int milliseconds) {
    terminal.draw(run->screen);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  ExitHandler exitStep = chooseExitHandler(errorScreenExit);

  try {
    runBaseList(*run);
  } catch (const Stop& stop) {
    recordStop(run->stop, stop);
  }
  // The exit step comes before finish because it may still write the error to the screen, and
  // finish is what puts the last state on the terminal.
  exitStep(run->screen, run->stop);
  terminal.finish(run->screen);
  // A process can return only one byte, so the code is cut to its low 8 bits.
  return run->stop.code & 0xFF;
}
