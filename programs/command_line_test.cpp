// The three programs as a shell starts them: their options, what a bad
// command line gives, and standard output that cannot take their reports.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::runProgram;

// A folder with a run folder `board` in it: settings, a list of two bases
// and the message root.
void writeRunFolder(const FixtureFolder& folder) {
  // The settings give the message root in lower case while the directory is MSGS; the runs below
  // are expected to make their folders in that one.
  folder.write("board/quelmark.ini", std::string("ECHOMAILPATH=msgs\\\r\n"));
  folder.write("board/base.lst", std::string("GENERAL general General\r\nLOCAL local Local\r\n"));
  folder.makeDirectory("board/MSGS");
  folder.write("board/LIST.NA", std::string("NET_ONE One\r\nNET_TWO Two\r\n"));
}

// For runs that need no special standard output; the others fill in ProcessOptions themselves.
ProcessResult run(const char* program, const std::string& directory,
                  std::vector<std::string> args) {
  return runProgram(program, directory, testing::withArgs(std::move(args)));
}

std::string nameOf(const char* program) {
  std::string path = program;
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  return path.substr(path.rfind('/') + 1);
}

struct Invocation {
  const char* name;
  const char* program;
  std::vector<std::string> args;
};

// Each of these must print something, end with 0 and leave the board unchanged, since the test
// below runs it four times in the same folder: once normally and once for each broken output.
const Invocation kReports[] = {
    {"quelmark --dry-run", QUELMARK_BINARY, {"--dry-run"}},
    {"quelmark --list-backups", QUELMARK_BINARY, {"--list-backups"}},
    {"quelmark --help", QUELMARK_BINARY, {"--help"}},
    {"quelmark --version", QUELMARK_BINARY, {"--version"}},
    {"quelmark-list", QUELMARK_LIST_BINARY, {"--kind", "gecho", "AREAFILE.GE"}},
    {"quelmark-list --help", QUELMARK_LIST_BINARY, {"--help"}},
    {"quelmark-import", QUELMARK_IMPORT_BINARY, {"--no-board", "LIST.NA"}},
    {"quelmark-import --version", QUELMARK_IMPORT_BINARY, {"--version"}},
};

// --help is read on the terminal the programs draw on: below its usage
// line, every line fits 80 columns.
TEST(ProgramOutputTest, EveryHelpFitsEightyColumns) {
  FixtureFolder folder;
  for (const char* program : {QUELMARK_BINARY, QUELMARK_LIST_BINARY, QUELMARK_IMPORT_BINARY}) {
    ProcessResult help = run(program, folder.path(), {"--help"});
    ASSERT_EQ(help.exitCode, 0) << program;
    std::istringstream lines(help.out);
    std::string line;
    // Takes the usage line off first, as it may be longer than 80 columns.
    std::getline(lines, line);
    while (std::getline(lines, line))
      EXPECT_LE(line.size(), 80u) << nameOf(program) << ": " << line;
  }
}

TEST(ProgramOutputTest, AReportThatCannotBeWrittenEndsWith1AndClaimsNothing) {
  FixtureFolder folder;
  writeRunFolder(folder);
  // An area file of just a header, so the listing has a line to write.
  folder.write("board/AREAFILE.GE", std::string("\x06\x00\xf4\x00\x04\x00", 6));
  folder.write("board/backups/.keep", std::string());
  struct Output {
    const char* name;
    ProcessOptions options;
    const char* err;  // what standard error says, besides the importer's notes
  };
  Output outputs[3];
  outputs[0] = {"/dev/full", {}, "standard output: No space left on device\n"};
  outputs[0].options.outputFile = "/dev/full";
  outputs[1] = {"closed", {}, "standard output: Bad file descriptor\n"};
  outputs[1].options.outputClosed = true;
  // A reader that has gone is no error to report, so nothing is expected on standard error and the
  // exit code alone tells of it.
  outputs[2] = {"a pipe its reader closed", {}, ""};
  outputs[2].options.outputReaderGone = true;
  for (const Invocation& report : kReports) {
    // The normal run comes first, to show that the report works and has output. Without that, a
    // failure below could have a cause other than the output, and an empty report would never meet
    // the broken one.
    ProcessResult fine = run(report.program, folder.file("board"), report.args);
    ASSERT_EQ(fine.exitCode, 0) << report.name << ": " << fine.err;
    ASSERT_FALSE(fine.out.empty()) << report.name;
    for (Output& output : outputs) {
      // Only the arguments change from report to report; the way the output is broken stays in the
      // options.
      output.options.args = report.args;
      ProcessResult result = runProgram(report.program, folder.file("board"), output.options);
      const std::string what = std::string(report.name) + " into " + output.name;
      // SIGPIPE would by default kill a program writing to a pipe without a reader. It has to end
      // by its own exit instead.
      EXPECT_EQ(result.signal, 0) << what;
      EXPECT_EQ(result.exitCode, 1) << what << ": " << result.err;
      EXPECT_EQ(result.err.find("written,"), std::string::npos) << what << ": " << result.err;
      std::string err = result.err;
      const std::string program = nameOf(report.program);
      if (program == "quelmark-import" && report.args[0] == "--no-board") {
        // Its notes before the lines; nothing after them.
        std::size_t notes = err.find("quelmark-import: standard output");
        // With no such message left, the text becomes empty. That is right for the closed pipe and
        // fails the comparison below for the other two outputs.
        err = notes == std::string::npos ? "" : err.substr(notes);
        EXPECT_EQ(result.err.find("quelmark-import: --no-board"), 0u) << what;
      }
      // An empty expectation means nothing at all on standard error, not even the program's name.
      EXPECT_EQ(err, *output.err ? program + ": " + output.err : "") << what;
    }
  }
  EXPECT_FALSE(folder.exists("board/MSGS/general"));
}

// As `| head -c 100` does it: the reader takes the start of a report far
// larger than the pipe holds, then goes.
TEST(ProgramOutputTest, APipeItsReaderClosesMidwayEndsQuietlyWith1) {
  FixtureFolder folder;
  folder.write("MBASES.DAT", std::string(4000 * 272, '\0'));
  std::string list;
  // The 8000 lines have 20 to 23 bytes each, 182,890 in all, where a Linux pipe holds 65,536 by
  // default. A report that fitted into the pipe could be written whole before the reader left, and
  // the program might then end with 0.
  for (int i = 0; i < 8000; ++i) list += "NET_AREA_" + std::to_string(i) + " An area\r\n";
  folder.write("BIG.NA", list);
  const Invocation cases[] = {
      {"quelmark-list", QUELMARK_LIST_BINARY, {"MBASES.DAT"}},
      {"quelmark-import", QUELMARK_IMPORT_BINARY, {"--no-board", "BIG.NA"}},
  };
  for (const Invocation& c : cases) {
    // Only the program's path is quoted, so the arguments in the cases must hold no spaces or
    // shell characters.
    std::string pipeline = "'" + std::string(c.program) + "'";
    for (const std::string& arg : c.args) pipeline += " " + arg;
    // The status of a pipeline is that of its last command, here head. PIPESTATUS, which needs
    // bash, gives the program's own.
    pipeline += " 2>err | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}";
    ProcessResult result = run("/bin/bash", folder.path(), {"-c", pipeline});
    EXPECT_EQ(result.exitCode, 1) << c.name;
    const std::string err = folder.read("err");
    EXPECT_EQ(err.find("standard output"), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(err.find("written,"), std::string::npos) << c.name << ": " << err;
  }
}

// The cases share one board and run in order: --list-backups comes after the dry runs, so its
// answer also shows that they left no backup behind.
TEST(ProgramOptionsTest, ShortAndLongOptionsAndTheirCombinations) {
  FixtureFolder folder;
  writeRunFolder(folder);
  const std::string board = folder.file("board");
  struct Case {
    std::vector<std::string> args;
    const char* out;  // the start of standard output
  } cases[] = {
      {{"-h"}, "Usage: quelmark "},
      {{"--help"}, "Usage: quelmark "},
      {{"-V"}, "quelmark " QUELMARK_VERSION "\n"},
      {{"--version"}, "quelmark " QUELMARK_VERSION "\n"},
      // --help and --version go with anything and win; --help before --version.
      {{"--version", "--help"}, "Usage: quelmark "},
      {{"-n", "--list-backups", "-V"}, "quelmark " QUELMARK_VERSION "\n"},
      {{"--bogus", "-h"}, "Usage: quelmark "},
      {{"-n"}, "quelmark dry run: nothing on disk has been changed.\n"},
      {{"--dry-run", "--no-pause"}, "quelmark dry run: nothing on disk has been changed.\n"},
      {{"--list-backups"}, "No backups in ./backups.\n"},
  };
  for (const Case& c : cases) {
    ProcessResult result = run(QUELMARK_BINARY, board, c.args);
    EXPECT_EQ(result.exitCode, 0) << ::testing::PrintToString(c.args) << result.err;
    // Compares only as much of the output as the case gives; output shorter than that fails too.
    EXPECT_EQ(result.out.substr(0, std::string(c.out).size()), c.out)
        << ::testing::PrintToString(c.args);
  }

  // -C DIR: as if started there, its relative paths and backups/ too.
  ProcessResult dry = run(QUELMARK_BINARY, folder.path(), {"-C", "board", "-n"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_NE(dry.out.find("Base 2: LOCAL"), std::string::npos) << dry.out;
  // The one real run of this test. The listing and the restore after it work on the backup it
  // makes.
  ProcessResult done = run(QUELMARK_BINARY, folder.path(), {"--no-pause", "-C", "board"});
  EXPECT_EQ(done.exitCode, 0) << done.out;
  EXPECT_TRUE(folder.isDirectory("board/MSGS/general"));
  // The backup belongs in the folder given to -C, not in the one the program was started from.
  EXPECT_FALSE(folder.exists("backups"));
  ProcessResult listed = run(QUELMARK_BINARY, folder.path(), {"-C", "board", "--list-backups"});
  EXPECT_NE(listed.out.find("ended     normal end"), std::string::npos) << listed.out;
  // Started from the root directory with an absolute path, so the restore cannot depend on where
  // the shell stood.
  ProcessResult restored = run(QUELMARK_BINARY, "/", {"-C", board, "--restore"});
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_FALSE(folder.exists("board/MSGS/general"));
  ProcessResult missing = run(QUELMARK_BINARY, folder.path(), {"-C", "nowhere", "-n"});
  // A well-formed command line naming a missing folder gives 2, apart from the 64 of a wrong
  // command line.
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "quelmark: -C nowhere: No such file or directory (nothing was read or written)\n");
}

TEST(ProgramOptionsTest, ABadCommandLineEndsWith64AndOneLineOfUsage) {
  FixtureFolder folder;
  writeRunFolder(folder);
  const Invocation cases[] = {
      {"an unknown option", QUELMARK_BINARY, {"--bogus"}},
      {"an operand", QUELMARK_BINARY, {"base.lst"}},
      {"-n with --no-backup", QUELMARK_BINARY, {"-n", "--no-backup"}},
      {"-C without its folder", QUELMARK_BINARY, {"-C"}},
      {"-C twice", QUELMARK_BINARY, {"-C", "board", "-C", "board"}},
      {"-C empty", QUELMARK_BINARY, {"-C", ""}},
      {"a value to a flag", QUELMARK_BINARY, {"-n=yes"}},
      {"--force without --restore", QUELMARK_BINARY, {"--force"}},
      {"list: no file", QUELMARK_LIST_BINARY, {}},
      {"list: an unknown option", QUELMARK_LIST_BINARY, {"-x", "MBASES.DAT"}},
      {"list: two files", QUELMARK_LIST_BINARY, {"a", "b"}},
      {"import: no list", QUELMARK_IMPORT_BINARY, {}},
      {"import: an unknown format", QUELMARK_IMPORT_BINARY, {"--format", "x", "LIST.NA"}},
      {"import: --settings with --no-board",
       QUELMARK_IMPORT_BINARY,
       {"--settings", "quelmark.ini", "--no-board", "LIST.NA"}},
  };
  for (const Invocation& c : cases) {
    // The runs start inside board, which has no board folder of its own. "-C board -C board" must
    // still give 64 and not 2, so the options are judged before the folder is looked for.
    ProcessResult result = run(c.program, folder.file("board"), c.args);
    const std::string program = nameOf(c.program);
    // 64 is EX_USAGE in sysexits.h.
    EXPECT_EQ(result.exitCode, 64) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    std::size_t end = result.err.find('\n');
    // Must stop the test: npos + 1 is 0, and the complaint itself would then be taken for the
    // usage line.
    ASSERT_NE(end, std::string::npos) << c.name;
    EXPECT_TRUE(result.err.starts_with(program + ": ")) << c.name << ": " << result.err;
    std::string usage = result.err.substr(end + 1);
    EXPECT_TRUE(usage.starts_with("Usage: " + program + " ")) << c.name << ": " << result.err;
    // The first line feed is also the last character, so the usage is a single line with nothing
    // after it.
    EXPECT_EQ(usage.find('\n'), usage.size() - 1) << c.name << ": " << result.err;
  }
  // Checked once after all the cases: none of them may have begun a run, which would have left a
  // base's directory or a backup.
  EXPECT_FALSE(folder.exists("board/MSGS/general"));
  EXPECT_FALSE(folder.exists("board/backups"));
}

}  // namespace
}  // namespace quelmark
