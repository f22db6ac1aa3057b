// The real program: its command line and its error exit.
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::runQuelmark;
using testing::withArgs;

// Whether anything in the folder (or the folder itself) was opened or read
// since the watch began.
class OpenWatch {
 public:
  // Non-blocking, so that sawAny can read an empty queue and come back at once instead of waiting
  // for an event.
  explicit OpenWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // A watch on a folder also reports its direct entries, which covers quelmark.ini and base.lst,
    // but nothing inside subfolders.
    inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() { ::close(fd_); }
  // The object owns the descriptor: a copy would close the same number a second time.
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  // Reading takes events off the queue, so an answer covers what happened since the last call.
  // With nothing queued, read returns -1 and the answer is false.
  bool sawAny() {
    // The kernel fills this with inotify_event records of varying length, hence the alignment. The
    // size must hold at least one record with its file name, or read fails.
    alignas(inotify_event) char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

TEST(ProgramTest, HelpAndVersionReadNothing) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string("ECHOMAILPATH=msgs\\\r\n"));
  folder.write("base.lst", std::string("A a x\r\n"));
  // Starts after the fixture's files are written, since writing them opens them and would queue
  // events of its own.
  OpenWatch watch(folder.path());
  for (const char* arg : {"--help", "-h"}) {
    auto result = runQuelmark(folder.path(), withArgs({arg}));
    EXPECT_EQ(result.exitCode, 0) << arg;
    EXPECT_NE(result.out.find("base.lst"), std::string::npos) << arg;
  }
  auto version = runQuelmark(folder.path(), withArgs({"--version"}));
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("quelmark [0-9.]+\n")));
  // Has to come before the dry run below, whose reads would queue events.
  EXPECT_FALSE(watch.sawAny());
  // The watch sees what a run reads.
  runQuelmark(folder.path(), withArgs({"--dry-run"}));
  // The control for the check above: a watch that was never set up would see nothing either, and
  // the earlier false would prove nothing.
  EXPECT_TRUE(watch.sawAny());
}

TEST(ProgramTest, AnyOtherArgumentIsRefusedWithoutARun) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string("TOSSER=GECHO\r\n"));
  folder.write("base.lst", std::string("A a x\r\n"));
  // The first element spells out its type because the braced list's element type is deduced from
  // it. The cases cover unknown, stray and empty arguments, repeated flags, flags given a value,
  // and options that exclude or need one another: --force alone lacks --restore, and --restore
  // takes one name at most, so "B" is left over.
  for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"},
                                        {"base.lst"},
                                        {""},
                                        {"--no-pause", "base.lst"},
                                        {"--dry-run", "--dry-run"},
                                        {"--no-pause=false"},
                                        {"--dry-run=yes"},
                                        {"\x1b[2J"},
                                        {"--force"},
                                        {"--dry-run", "--no-backup"},
                                        {"--restore", "A", "B"},
                                        {"--restore", "--no-backup"},
                                        {"--no-backup", "--no-backup"}}) {
    auto result = runQuelmark(folder.path(), withArgs(args));
    EXPECT_EQ(result.exitCode, 64) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_NE(result.err.find("quelmark:"), std::string::npos) << args[0];
    // The message must not pass a raw escape character on to the terminal, which matters for the
    // "\x1b[2J" case.
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << args[0];
  }
  EXPECT_FALSE(folder.exists("A"));  // no message directory made
  EXPECT_FALSE(folder.exists("backups"));
}

TEST(ProgramTest, AMissingBaseListEndsTheRunWithCode7) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string(""));
  auto result = runQuelmark(folder.path());
  EXPECT_EQ(result.exitCode, 7);
  std::smatch match;
  // The pattern counts bytes, not characters: the frame glyph before the text can take three in
  // UTF-8. The address is matched by its form alone.
  ASSERT_TRUE(std::regex_search(
      result.out, match,
      std::regex("\n[^\n]{1,4} Error #7: Error reading BASE\\.LST at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
      << result.out;
}

TEST(ProgramTest, ARunWithoutKindsCreatesTheMessageDirectories) {
  FixtureFolder folder;
  folder.write("quelmark.ini", std::string("ECHOMAILPATH=msgs\\\r\n"));
  // Upper case on purpose: the settings say msgs, and the run has to find this folder whatever the
  // case.
  folder.makeDirectory("MSGS");
  folder.write("base.lst", std::string("; two bases\r\nGENERAL general General chat\r\n"
                                       "LOCAL localchat Local chat\r\n"));
  auto result = runQuelmark(folder.path());
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_TRUE(folder.isDirectory("MSGS/general")) << result.out;
  // The name is cut to eight characters: "localchat" has nine and loses its "t".
  EXPECT_TRUE(folder.isDirectory("MSGS/localcha"));
}

// Without a terminal, the summary of a run that changed the board goes to
// standard error, naming the backup the run left.
TEST(ProgramTest, TheSummaryGoesToStandardErrorWithoutATerminal) {
  struct Case {
    const char* name;
    const char* list;
    std::vector<std::string> args;
    const char* err;  // NAME: the backup's folder
  } cases[] = {
      {"two bases",
       "A a x\r\nB b y\r\n",
       {"--no-pause"},
       "2 bases added; backup NAME; quelmark --restore undoes it\n"},
      {"without a backup",
       "A a x\r\n",
       {"--no-pause", "--no-backup"},
       "1 base added; no backup was kept\n"},
      {"nothing changed", "; no base\r\n", {"--no-pause"}, ""},
  };
  for (const Case& c : cases) {
    FixtureFolder folder;
    folder.write("quelmark.ini", std::string("ECHOMAILPATH=msgs\\\r\n"));
    folder.makeDirectory("MSGS");
    folder.write("base.lst", std::string(c.list));
    auto result = runQuelmark(folder.path(), withArgs(c.args));
    EXPECT_EQ(result.exitCode, 0) << c.name;
    std::string expected = c.err;
    // Backup names differ from run to run, so the placeholder is replaced by the folder found on
    // disk. Cases without it are compared as they stand.
    if (std::size_t at = expected.find("NAME"); at != std::string::npos) {
      std::vector<std::string> backups;
      for (const auto& entry : std::filesystem::directory_iterator(folder.file("backups"))) {
        if (entry.is_directory()) backups.push_back(entry.path().filename().string());
      }
      // Must stop the test here, as backups[0] below needs an entry.
      ASSERT_EQ(backups.size(), 1u) << c.name;
      expected.replace(at, 4, backups[0]);
    }
    // Compares the whole stream, so the "nothing changed" case also proves that no summary is
    // printed.
    EXPECT_EQ(result.err, expected) << c.name;
    EXPECT_EQ(result.out.find("added;"), std::string::npos) << c.name;
  }
}

// The console cannot be written: the run's work stays, and the run ends with
// its own stop or, where it had none, the failing write; never a signal.
// The report goes to standard error.
TEST(ProgramTest, AConsoleThatCannotBeWrittenEndsTheRunWithACode) {
  struct Case {
    const char* name;
    const char* list;  // none: no base.lst
    int exitCode;
    const char* report;
    const char* reason;  // the line after it
  } cases[] = {
      {"a run that completes", "GENERAL general General chat\r\n", 101,
       "Error #101: Disk write error at ",
       "1 base added; backup \\S+; quelmark --restore undoes it\n"},
      {"a run that stops", nullptr, 7, "Error #7: Error reading BASE.LST at ",
       "  base\\.lst is /.*/base\\.lst on this system: No such file or directory\\.\n"},
  };
  for (const Case& c : cases) {
    FixtureFolder folder;
    folder.write("quelmark.ini", std::string("ECHOMAILPATH=msgs\\\r\n"));
    folder.makeDirectory("MSGS");
    if (c.list) folder.write("base.lst", std::string(c.list));
    testing::ProcessOptions options;
    options.outputReaderGone = true;
    auto result = runQuelmark(folder.path(), options);
    // A write to a pipe without a reader raises SIGPIPE, which would end the program by signal if
    // it were not ignored.
    EXPECT_EQ(result.signal, 0) << c.name;
    // The write failure supplies the code where the run had no stop: 101 for the completed run,
    // while the missing list keeps its 7.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    // Matches all of standard error, so the order counts: the report line first, then the summary
    // or the reason, and nothing else.
    EXPECT_TRUE(std::regex_match(
        result.err, std::regex(std::string(c.report) + "[0-9A-F]{4}:[0-9A-F]{4}\\.\n" + c.reason)))
        << c.name << ": " << result.err;
    // The failed console undoes no work: the directory is there exactly when a list was given.
    EXPECT_EQ(folder.isDirectory("MSGS/general"), c.list != nullptr) << c.name;
  }
}

}  // namespace
}  // namespace quelmark
