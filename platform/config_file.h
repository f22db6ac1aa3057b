// The configuration files of other programs on the host (the Linux
// tossers'): read whole, replaced whole through a file of our own and a
// rename, and the flag files and locks those programs keep out of each
// other's way with. Every call gives 0 or the errno of the failure.
#ifndef QUELMARK_PLATFORM_CONFIG_FILE_H_
#define QUELMARK_PLATFORM_CONFIG_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace quelmark {

// The whole of a regular file; opening a FIFO or a device never blocks and
// gives EINVAL (a directory EISDIR).
int readWholeFile(const std::string& path, std::string& content);

// Makes `path` hold `content`: written to `temporary` (which must not
// exist), given the mode and owner of the file it replaces (a new file
// gets 0644 less the umask), flushed, renamed over `path`, the folder
// flushed. On a failure `temporary` is gone and `path` as it was. A
// `path` that is not a regular file is never replaced: EINVAL (a
// directory EISDIR).
int replaceFileContent(const std::string& path, std::string_view content,
                       const std::string& temporary);
// Whether a replacement of `path` can keep its owner and group and be
// renamed into its folder: 0, EPERM (the file is another user's, or of a
// group this user is not in) or the errno of the folder's access check. A
// missing `path` is 0 when its folder may be written.
int canReplaceKeepingOwner(const std::string& path);
// The same, as words for a refusal ("" where it can).
std::string replacementProblem(const std::string& path);
// Its two halves, for a check between them: the new file beside the old
// one, then the rename.
int writeReplacement(const std::string& path, std::string_view content,
                     const std::string& temporary);
int commitReplacement(const std::string& temporary, const std::string& path);

// A flag file that says "busy" to other programs: made with O_EXCL, so
// that it is ours alone, and removed when released (never one we did not
// make).
class FlagFile {
 public:
  FlagFile() = default;
  FlagFile(const FlagFile&) = delete;
  FlagFile& operator=(const FlagFile&) = delete;
  ~FlagFile();
  // 0, EEXIST while the file exists, or the open's errno.
  int take(const std::string& path);
  void release();
  bool held() const { return !path_.empty(); }

 private:
  std::string path_;
};

// A write lock on the first byte of a file (an fcntl record lock, the
// kind hpt's AdvisoryLock waits for); the file is made when missing and
// removed again on release when we made it.
class ByteLock {
 public:
  ByteLock() = default;
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;
  ~ByteLock();
  // 0, EAGAIN while another process holds it, or the errno.
  int take(const std::string& path);
  void release();

 private:
  int fd_ = -1;
  std::string made_;
};

// Whether another process holds a write lock on the file's first byte;
// false when the file is missing.
bool byteLockHeld(const std::string& path);

// The path as a message shows it: from the current folder where it lies
// under it (a run's own folder), else whole.
std::string shownPath(const std::string& path);

// Sleeps, for a writer that waits for another program's lock.
void sleepMilliseconds(int milliseconds);

// The path of `program` found on PATH as an executable, empty when none.
std::string findProgram(std::string_view program);

struct ProgramOutput {
  int exitCode = -1;   // -1 when it could not be run or ended by a signal
  std::string output;  // standard output and error together
};
// Runs the program with `args` (no shell), standard input from /dev/null.
ProgramOutput runAndCapture(const std::string& program, const std::vector<std::string>& args);

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_CONFIG_FILE_H_
