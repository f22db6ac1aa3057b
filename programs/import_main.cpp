// quelmark-import: writes the base.lst lines of a network's echolists.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "board/linux_tossers.h"
#include "console/terminal.h"
#include "import/import.h"
#include "platform/command_line.h"
#include "platform/config_file.h"
#include "platform/standard_output.h"
#include "platform/stop.h"
#include "run/errorexit.h"
#include "text/glyphs.h"

namespace {

// --help prints this text whole, while a refused command line passes on its first line alone, so
// the synopsis has to stay at the top. The FORMAT words listed here must match the set that
// parseArguments accepts.
constexpr std::string_view kUsage =
    "Usage: quelmark-import [--format na|areas-bbs] [--settings FILE] [--no-board]\n"
    "                       [--areafix FILE] LIST...\n"
    "\n"
    "Writes one base.lst line (TAG FILENAME Description) for each message area\n"
    "of the echolists to standard output, in the order of the lists, and a\n"
    "summary to standard error: the areas written, each area skipped and why,\n"
    "each line that is not an area. Each area gets a DOS file name made from\n"
    "its tag that no other area, record of the BBS file or entry of the\n"
    "message directory has. It writes no file and changes nothing (but the\n"
    "file --areafix names):\n"
    "\n"
    "    quelmark-import FSXNET.NA > base.lst\n"
    "\n"
    "Options:\n"
    "      --format FORMAT  read every LIST as na (a .NA echolist: TAG\n"
    "                       Description) or areas-bbs (an AREAS.BBS: PATH TAG);\n"
    "                       without it, each list's content tells\n"
    "      --settings FILE  the run folder's settings file (default: quelmark.ini\n"
    "                       of the current directory), whose board is read\n"
    "      --no-board       work on the lists alone, without reading a board\n"
    "      --areafix FILE   also write FILE: a +TAG line for each area written, to\n"
    "                       paste into a netmail to the uplink's areafix\n"
    "  -h, --help           show this text (whatever else is given)\n"
    "  -V, --version        show the version (whatever else is given)\n"
    "\n"
    "Exit codes:\n"
    "  0    the lines were written (the summary tells how many)\n"
    "  1    a list that cannot be read, or one refused (a file-echo list,\n"
    "       a file without an area line): nothing is written; or standard\n"
    "       output or the --areafix file that could not take the lines\n"
    "  64   a command line that is not understood\n"
    "  any other: the board cannot be read; the code a run would end with\n";

// The parser in parseArguments is bound to these fields and fills them in place. An empty optional
// means the option was not given, which main tells apart from a given value.
struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> format;
  std::optional<std::string> settingsFile;
  bool noBoard = false;
  std::optional<std::string> areafixFile;
  std::vector<std::string> lists;
};

// Returns the text of the error, or nullopt when there is none. A request for help or the version
// also gives nullopt, with lists still empty, so the caller must look at those two flags before it
// uses the lists.
std::optional<std::string> parseArguments(int argc, char** argv, Options& options) {
  using namespace quelmark;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Asked before the parser is even built, so "--help --format bogus" shows the help and is not
  // refused for the bad word.
  options.help = asksFor(args, {"-h", "--help"});
  options.version = asksFor(args, {"-V", "--version"});
  if (options.help || options.version) return std::nullopt;
  CLI::App app("quelmark-import", "quelmark-import");
  prepareCommandLine(app);
  addOnceFlag(app, "-h,--help", options.help);
  addOnceFlag(app, "-V,--version", options.version);
  // Any other word fails the parse, so main hands listFormatOfWord one of these two or does not
  // call it.
  app.add_option("--format", options.format)->check(CLI::IsMember({"na", "areas-bbs"}));
  CLI::Option* settings = app.add_option("--settings", options.settingsFile);
  CLI::Option* noBoard = addOnceFlag(app, "--no-board", options.noBoard);
  app.add_option("--areafix", options.areafixFile);
  app.add_option("LIST", options.lists);
  // The two contradict each other: one names the settings whose board is read, the other reads no
  // board.
  standsAlone(settings, {noBoard});
  if (std::optional<std::string> error = parseCommandLine(app, args)) return error;
  if (options.lists.empty()) return "no list given";
  return std::nullopt;
}

// One line: for a file its bytes as they are; on a terminal shown safely,
// so that no byte of a list can make a control sequence there.
bool writeLine(const std::string& line, bool terminal) {
  // The newline is added after shownSafely, so it stays a real line end on a terminal too.
  return quelmark::writeOut((terminal ? quelmark::shownSafely(line) : line) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quelmark;
  // A reader such as head may close the pipe early; the write should then fail and be reported
  // through the exit code, not end the process by a signal.
  ignoreBrokenPipe();
  // A list opened while standard output is closed would take its number.
  reserveStandardStreams();
  Options options;
  if (std::optional<std::string> error = parseArguments(argc, argv, options)) {
    return refuseCommandLine("quelmark-import", *error, "nothing was read", firstLine(kUsage));
  }
  // Help is tested first, so "-h -V" prints the usage text alone.
  if (options.help) {
    writeOut(kUsage);
    return finishOutput("quelmark-import", 0);
  }
  if (options.version) {
    writeOut("quelmark-import " QUELMARK_VERSION "\n");
    return finishOutput("quelmark-import", 0);
  }

  ImportRequest request;
  // Left unset without --format, so that each list's content decides.
  if (options.format) request.format = listFormatOfWord(*options.format);
  request.lists = options.lists;
  request.settingsFile = options.settingsFile;
  request.useBoard = !options.noBoard;
  // All lists are worked through before the first line is printed, so a refusal of the second list
  // still leaves standard output empty.
  ImportResult result = importLists(request, ".", std::cerr);
  if (result.exitCode != 0) {
    // An empty reason adds no line here; the exit code is returned either way.
    if (std::string reason = stopReasonLine(result.boardStop, result.boardFailure);
        !reason.empty()) {
      std::cerr << reason << '\n';
    }
    return result.exitCode;
  }

  const bool terminal = isatty(STDOUT_FILENO) == 1;
  // After a failed write the remaining lines are not tried; the finishOutput check below decides
  // the exit code.
  for (const ImportedArea& area : result.areas) {
    if (!writeLine(baseListLine(area), terminal)) break;
  }
  // The totals say "written" only of lines that were.
  if (finishOutput("quelmark-import", 0) != 0) return kOutputFailed;
  // Comes after standard output is finished, so a failure there leaves this file untouched. If
  // this file fails instead, the lines are already out, yet the exit code is kOutputFailed and no
  // totals appear.
  if (options.areafixFile) {
    std::vector<std::string> tags;
    for (const ImportedArea& area : result.areas) tags.push_back(area.tag.str());
    const std::string& file = *options.areafixFile;
    // The third argument is a name beside the target: "fsx.txt" goes with "fsx.txt.new". The
    // result is 0 or an errno value, and EINVAL gets its own wording because "Invalid argument"
    // would tell the user little.
    if (int error = replaceFileContent(file, areafixText(tags), file + ".new"); error != 0) {
      std::cerr << "quelmark-import: cannot write " << shownSafely(file) << ": "
                << (error == EINVAL ? "it is not a regular file" : std::strerror(error)) << "\n";
      return kOutputFailed;
    }
  }
  std::cerr << result.totals;
  return 0;
}
