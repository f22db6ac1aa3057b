// quelmark-import: writes the base.lst lines of a network's echolists.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "import/import.h"
#include "platform/command_line.h"
#include "platform/stop.h"
#include "text/glyphs.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: quelmark-import [--format na|areas-bbs] [--settings FILE] [--no-board] LIST...\n"
    "\n"
    "Writes one base.lst line (TAG FILENAME Description) for each message area\n"
    "of the echolists to standard output, in the order of the lists, and a\n"
    "summary to standard error: the areas written, each area skipped and why,\n"
    "each line that is not an area. Each area gets a DOS file name made from\n"
    "its tag that no other area, record of the BBS file or entry of the\n"
    "message directory has. It writes no file and changes nothing:\n"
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
    "  -h, --help           show this text\n"
    "      --version        show the version\n"
    "\n"
    "Exit codes:\n"
    "  0    the lines were written (the summary tells how many)\n"
    "  1    a list that cannot be read, or one refused (a file-echo list,\n"
    "       a file without an area line); nothing is written\n"
    "  64   a command line that is not understood\n"
    "  any other: the board cannot be read; the code a run would end with\n";

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> format;
  std::optional<std::string> settingsFile;
  bool noBoard = false;
  std::vector<std::string> lists;
};

std::optional<std::string> parseArguments(int argc, char** argv, Options& options) {
  using namespace quelmark;
  CLI::App app("quelmark-import", "quelmark-import");
  prepareCommandLine(app);
  CLI::Option* help = addOnceFlag(app, "-h,--help", options.help);
  CLI::Option* version = addOnceFlag(app, "--version", options.version);
  CLI::Option* format =
      app.add_option("--format", options.format)->check(CLI::IsMember({"na", "areas-bbs"}));
  CLI::Option* settings = app.add_option("--settings", options.settingsFile);
  CLI::Option* noBoard = addOnceFlag(app, "--no-board", options.noBoard);
  CLI::Option* lists = app.add_option("LIST", options.lists);
  standsAlone(help, {version, format, settings, noBoard, lists});
  standsAlone(version, {format, settings, noBoard, lists});
  standsAlone(settings, {noBoard});
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<std::string> error = parseCommandLine(app, args)) return error;
  if (!options.help && !options.version && options.lists.empty()) return "no list given";
  return std::nullopt;
}

// One line: for a file its bytes as they are; on a terminal shown safely,
// so that no byte of a list can make a control sequence there.
bool writeLine(const std::string& line, bool terminal) {
  std::string shown = (terminal ? quelmark::shownSafely(line) : line) + "\n";
  return std::fwrite(shown.data(), 1, shown.size(), stdout) == shown.size();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quelmark;
  // A list opened while standard output is closed would take its number.
  reserveStandardStreams();
  Options options;
  if (std::optional<std::string> error = parseArguments(argc, argv, options)) {
    std::fprintf(stderr, "quelmark-import: %s (nothing was read; see --help)\n", error->c_str());
    return kUsageExit;
  }
  if (options.help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("quelmark-import %s\n", QUELMARK_VERSION);
    return 0;
  }

  ImportRequest request;
  if (options.format) request.format = listFormatOfWord(*options.format);
  request.lists = options.lists;
  request.settingsFile = options.settingsFile;
  request.useBoard = !options.noBoard;
  ImportResult result = importLists(request, ".", std::cerr);
  if (result.exitCode != 0) return result.exitCode;

  const bool terminal = isatty(STDOUT_FILENO) == 1;
  bool written = true;
  for (const ImportedArea& area : result.areas) {
    written = written && writeLine(baseListLine(area), terminal);
  }
  if (!written || std::fflush(stdout) != 0) {
    std::cerr << "quelmark-import: the lines could not all be written to standard output\n";
    return kImportListFailed;
  }
  return 0;
}
