#include "platform/standard_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace quelmark {

namespace {

// The reason of the first failed write; stdio keeps only that one failed.
int firstWriteError = 0;

void noteWriteError() {
  if (firstWriteError == 0) firstWriteError = errno != 0 ? errno : EIO;
}

// A pipe or socket whose reader has gone polls as an error.
bool readerGone() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

}  // namespace

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool writeOut(std::string_view bytes) {
  if (std::ferror(stdout)) return false;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    noteWriteError();
    return false;
  }
  return true;
}

int finishOutput(std::string_view program, int exitCode) {
  errno = 0;
  if (std::fflush(stdout) != 0) noteWriteError();
  if (!std::ferror(stdout)) return exitCode;
  // A failure met by std::cout's writes left no reason of ours.
  int error = firstWriteError;
  if (error == 0) error = readerGone() ? EPIPE : EIO;
  if (error != EPIPE) {
    std::string line = std::string(program) + ": standard output: " + std::strerror(error) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  return kOutputFailed;
}

}  // namespace quelmark
