// Test helpers: a temporary run folder that a test fills byte by byte, and
// the real program run in a child process.
#ifndef QUELMARK_TESTS_SUPPORT_FIXTURE_H_
#define QUELMARK_TESTS_SUPPORT_FIXTURE_H_

#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace quelmark::testing {

// A fresh folder under the system's temporary directory, removed with
// everything in it when the fixture goes.
class FixtureFolder {
 public:
  FixtureFolder();
  ~FixtureFolder();
  FixtureFolder(const FixtureFolder&) = delete;
  FixtureFolder& operator=(const FixtureFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view relative) const;
  // Writes the bytes, making the folders on the way.
  void write(std::string_view relative, std::string_view bytes) const;
  void write(std::string_view relative, const std::vector<std::uint8_t>& bytes) const;
  std::string read(std::string_view relative) const;
  std::vector<std::uint8_t> readBytes(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  bool isDirectory(std::string_view relative) const;
  void makeDirectory(std::string_view relative) const;
  // Every entry under the folder by its relative path: a file's bytes, or
  // "(directory)" for a directory, a file of 16 MiB or more by its size and
  // time; entries under the top-level `skip` left out.
  std::map<std::string, std::string> snapshot(std::string_view skip = "") const;
  // A path map whose current directory is this folder.
  PathMap paths() const;

 private:
  std::string path_;
};

// The same of any folder.
std::map<std::string, std::string> snapshotOf(const std::string& root, std::string_view skip = "");

// A tmpfs of a few pages mounted on a new directory of a fixture folder,
// filled up so that no further page fits: a full disk. It is mounted in a
// mount namespace of this process's own (so it shows nowhere else and goes
// with the process) and unmounted with the object. Where this process may
// not mount, nothing is mounted and `skipReason` says why.
class FullFileSystem {
 public:
  // Mounts it on `relative` of `folder`, which must outlive it.
  FullFileSystem(const FixtureFolder& folder, std::string_view relative);
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool mounted() const { return skipReason_.empty(); }
  const std::string& skipReason() const { return skipReason_; }
  // Takes every free page, once the files that belong there are written.
  void fill() const;

 private:
  std::string path_;
  std::string skipReason_;
};

// `count` pseudo-random bytes, the same ones every time, without a Ctrl-Z
// (which would end a text file early and leave the rest unread).
inline std::string noiseBytes(std::size_t count) {
  std::string bytes;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    char c = static_cast<char>(seed >> 24);
    bytes.push_back(c == 0x1A ? 'z' : c);
  }
  return bytes;
}

// Root is not held back by file modes. A child that is to meet them as a
// sysop does gives up the capabilities that pass over them, also for the
// program it then runs. False where that is not allowed.
bool keepToFileModes();

struct ProcessOptions {
  std::vector<std::string> args;
  // RLIMIT_FSIZE for the child (`ulimit -f`), whose SIGXFSZ keeps its
  // default disposition as for every child.
  std::optional<rlim_t> fileSizeLimit;
  // Standard output a pipe whose reader has gone, as when the next program
  // of a pipeline has ended.
  bool outputReaderGone = false;
  // Standard output this file instead (such as /dev/full), or closed.
  std::optional<std::string> outputFile;
  bool outputClosed = false;
  // Standard input, output and error all closed.
  bool noStandardStreams = false;
  // Held back by file modes as a sysop is, also as root (exit code 125
  // where that is not allowed).
  bool asSysop = false;
};

inline ProcessOptions withArgs(std::vector<std::string> args) {
  ProcessOptions options;
  options.args = std::move(args);
  return options;
}

struct ProcessResult {
  int exitCode = -1;  // -1 when the child ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// In a child about to start a program: every signal at its default
// disposition and none blocked, as a shell starts it, whatever the test
// process had set.
void defaultSignals();

// Runs `program` in `directory` with standard output and error captured
// (so not a terminal) and standard input from /dev/null, its signals as a
// shell leaves them (defaultSignals).
ProcessResult runProgram(const std::string& program, const std::string& directory,
                         const ProcessOptions& options = {});

// The real quelmark binary.
inline ProcessResult runQuelmark(const std::string& directory, const ProcessOptions& options = {}) {
  return runProgram(QUELMARK_BINARY, directory, options);
}

}  // namespace quelmark::testing

#endif  // QUELMARK_TESTS_SUPPORT_FIXTURE_H_
