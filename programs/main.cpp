// quelmark: adds the message bases of base.lst to a BBS and its tosser.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backup/backup.h"
#include "console/echo.h"
#include "console/terminal.h"
#include "dryrun/dryrun.h"
#include "platform/breaksignal.h"
#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/standard_output.h"
#include "run/errorexit.h"
#include "run/run.h"
#include "run/summary.h"
#include "text/glyphs.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: quelmark [-C DIR] [--no-pause] "
    "[-n | --no-backup | --list-backups | --restore [NAME] [--force]]\n"
    "\n"
    "Adds the message bases listed in base.lst to the BBS message base file\n"
    "(Renegade MBASES.DAT or Iniquity MSGAREA.DAT) and, with GEcho, to its\n"
    "AREAFILE.GE and AREAFILE.GEX, with the settings of quelmark.ini. Both\n"
    "files are read from the current directory (or DIR). Before it changes\n"
    "anything a run copies the files it writes into backups/ there (the\n"
    "newest ten kept).\n"
    "\n"
    "Options:\n"
    "  -C DIR              work in DIR, as if quelmark were started there: its\n"
    "                      quelmark.ini, base.lst and backups/\n"
    "  -n, --dry-run       do everything a run does but change nothing on disk,\n"
    "                      and print what the run would change\n"
    "      --no-pause      the same run without its pauses\n"
    "      --no-backup     run without a backup (and without its checks)\n"
    "      --list-backups  show the backups, newest last\n"
    "      --restore       put back the files of the newest backup not restored\n"
    "                      (or of backup NAME and every later run)\n"
    "      --force         restore even over board files changed since the run\n"
    "  -h, --help          show this text (whatever else is given)\n"
    "  -V, --version       show the version (whatever else is given)\n"
    "\n"
    "--no-pause goes with --no-backup and with --dry-run, --force with\n"
    "--restore, -C with any of them; no other options go together.\n"
    "\n"
    "Exit codes:\n"
    "  0    every base was added\n"
    "  1    --dry-run, --list-backups, --help or --version could not write\n"
    "       to standard output\n"
    "  7    a file could not be opened or read (\"Error reading NAME\")\n"
    "  8    AREAFILE.GE is shorter than its header\n"
    "  9    AREAFILE.GE has an incompatible record size\n"
    "  10   an insert position below 1\n"
    "  11   a BBS or tosser file of an incompatible record size\n"
    "  13   the run did not start: the last run was interrupted, or a run is\n"
    "       in progress in this folder\n"
    "  14   no backup could be made, listed or restored (the message says why)\n"
    "  19   hpt's or CrashMail's configuration refuses the new areas (the message\n"
    "       names the tag or address, the file and line)\n"
    "  20   hpt or CrashMail is running: its lock or .busy file is there\n"
    "  64   a command line that is not understood\n"
    "  255  the run was broken off with Ctrl-C, SIGTERM or SIGHUP\n"
    "  any other: the DOS error code of a failed file operation (-C DIR that\n"
    "       cannot be entered: 2, 3 or 5)\n";

// Every option of a run. A new option is a member here, one line in
// parseArguments and its effect in main.
struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> directory;  // -C
  bool dryRun = false;
  bool noPause = false;
  bool noBackup = false;
  bool listBackups = false;
  bool restore = false;
  std::string restoreName;  // empty: the newest backup not restored
  bool force = false;
};

std::optional<std::string> parseArguments(int argc, char** argv, Options& options) {
  using namespace quelmark;
  std::vector<std::string> args(argv + 1, argv + argc);
  options.help = asksFor(args, {"-h", "--help"});
  options.version = asksFor(args, {"-V", "--version"});
  if (options.help || options.version) return std::nullopt;
  CLI::App app("quelmark", "quelmark");
  prepareCommandLine(app);
  addOnceFlag(app, "-h,--help", options.help);
  addOnceFlag(app, "-V,--version", options.version);
  app.add_option("-C", options.directory)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  CLI::Option* dryRun = addOnceFlag(app, "-n,--dry-run", options.dryRun);
  CLI::Option* noPause = addOnceFlag(app, "--no-pause", options.noPause);
  CLI::Option* noBackup = addOnceFlag(app, "--no-backup", options.noBackup);
  CLI::Option* listBackups = addOnceFlag(app, "--list-backups", options.listBackups);
  CLI::Option* restore = app.add_option("--restore", options.restoreName)
                             ->expected(0, 1)
                             ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  CLI::Option* force = addOnceFlag(app, "--force", options.force);
  standsAlone(dryRun, {noBackup, listBackups, restore, force});
  standsAlone(listBackups, {noPause, noBackup, restore, force});
  standsAlone(restore, {noPause, noBackup});
  force->needs(restore);
  std::optional<std::string> error = parseCommandLine(app, args);
  options.restore = restore->count() > 0;
  if (!error && options.directory && options.directory->empty()) error = "-C names no folder";
  return error;
}

int printCommand(const quelmark::BackupCommand& command) {
  std::fwrite(command.out.data(), 1, command.out.size(), stdout);
  std::fwrite(command.err.data(), 1, command.err.size(), stderr);
  return command.exitCode;
}

// A report for standard output: the program's code once all of it is
// there, else kOutputFailed.
int printReport(std::string_view report, int exitCode) {
  quelmark::writeOut(report);
  return quelmark::finishOutput("quelmark", exitCode);
}

// The exit step, then the final screen. A console that fails now makes the
// run's stop unless one is under way. Where no one may see the report on
// the screen (standard output is not a terminal, or the terminal cannot
// show it), it goes to standard error too, with the reason in the host's
// words: the stop's own, or that of `failure`, the open or new directory
// that failed. Then the summary of a run that changed the board: below the
// screen on a terminal, else on standard error.
int endRun(quelmark::Run& run, quelmark::TerminalWriter& terminal, quelmark::ExitHandler exitStep,
           std::optional<quelmark::PathFailure> failure) {
  using namespace quelmark;
  std::string report = run.stop.address ? errorReportLine(run.stop) : std::string();
  exitStep(run.screen, run.stop);
  const std::string summary = summaryLine(summaryOf(run));
  try {
    terminal.finish(run.screen);
    if (!summary.empty()) terminal.putBelowScreen(summary);
  } catch (const Stop& stop) {
    if (run.stop.code == 0) {
      recordStop(run.stop, stop);
      report = errorReportLine(run.stop);
      failure.reset();
    }
  }
  int lastColumn =
      std::min<int>(Screen::kColumns, kReportColumn - 1 + static_cast<int>(report.size()));
  if (!report.empty() && (isatty(STDOUT_FILENO) != 1 || !terminal.shows(lastColumn, kReportRow))) {
    report += '\n';
    if (std::string reason = stopReasonLine(run.stop, failure); !reason.empty()) {
      report += reason + '\n';
    }
    std::fwrite(report.data(), 1, report.size(), stderr);
  }
  if (!summary.empty() && !terminal.drawing()) std::fprintf(stderr, "%s\n", summary.c_str());
  return run.stop.code & 0xFF;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quelmark;
  // A file-size limit (ulimit -f) is a full disk: the write past it fails
  // (101, cut back to whole records) instead of killing the run inside it.
  std::signal(SIGXFSZ, SIG_IGN);
  // A report or a console that cannot be written is an error, not the end.
  ignoreBrokenPipe();
  reserveStandardStreams();
  Options options;
  if (std::optional<std::string> error = parseArguments(argc, argv, options)) {
    return refuseCommandLine("quelmark", *error, "nothing was read or written", firstLine(kUsage));
  }
  if (options.help) return printReport(kUsage, 0);
  if (options.version) return printReport("quelmark " QUELMARK_VERSION "\n", 0);
  if (options.directory && ::chdir(options.directory->c_str()) != 0) {
    const int error = errno;
    std::fprintf(stderr, "quelmark: -C %s: %s (nothing was read or written)\n",
                 shownSafely(*options.directory).c_str(), std::strerror(error));
    return hostErrorCode(error, *options.directory);
  }

  auto run = std::make_unique<Run>();
  run->backup.runFolder = run->settings.paths.currentDir;
  if (options.listBackups) {
    BackupCommand listed = listBackups(run->backup.runFolder);
    std::fwrite(listed.err.data(), 1, listed.err.size(), stderr);
    return printReport(listed.out, listed.exitCode);
  }
  if (options.restore) {
    std::optional<std::string> name;
    if (!options.restoreName.empty()) name = options.restoreName;
    BoardNow board = boardNowOf(run->settings);
    return printCommand(restoreBackup(run->backup.runFolder, board, name, options.force));
  }
  watchBreak(run->screen, installBreakHandler());
  if (options.dryRun) {
    DryRunResult result = dryRun(*run);
    return printReport(result.report, result.exitCode);
  }

  // The check comes before anything else is read.
  run->backup.wanted = !options.noBackup;
  if (std::optional<Refusal> refusal = checkBeforeRun(run->backup, run->backup.wanted)) {
    std::fwrite(refusal->message.data(), 1, refusal->message.size(), stderr);
    return refusal->exitCode;
  }
  TerminalWriter terminal(STDOUT_FILENO);
  ControlEchoOff quiet(STDOUT_FILENO);
  const bool paced = !options.noPause;
  run->wait = [&](int milliseconds) {
    terminal.draw(run->screen);
    if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  ExitHandler exitStep = chooseExitHandler(errorScreenExit);

  try {
    runBaseList(*run);
  } catch (const Stop& stop) {
    recordStop(run->stop, stop);
  }
  // Why the run stopped, before the backup's own work can note anything.
  std::optional<PathFailure> failure;
  if (run->stop.code != 0) failure = run->settings.paths.failure;
  try {
    finishBackup(run->backup, run->stop);
  } catch (const Stop& stop) {
    // A stop under way keeps its code.
    if (run->stop.code == 0) recordStop(run->stop, stop);
  }
  int code = endRun(*run, terminal, exitStep, failure);
  std::fwrite(run->backup.problem.data(), 1, run->backup.problem.size(), stderr);
  return code;
}
