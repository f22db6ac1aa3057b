/*
 * Opens regular files that already exist on the host and turns failures into stop codes, with a
 * reason in words beside them. openExisting resolves a DOS name through the path map, hands the
 * host path to openHostFile and notes a failure of either step in the map. Zero means success, and
 * only then is the caller's `fd` set.
 */
#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace quelmark {

namespace {

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// What an entry that is not a regular file is, in words; empty for a file.
std::string kindOfEntry(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "it is a directory, not a file";
  if (S_ISFIFO(mode)) return "it is a FIFO (named pipe), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

}  // namespace

std::int16_t openHostFile(const std::string& hostPath, int flags, int& fd, std::string* reason) {
  int opened = ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) {
    if (reason != nullptr) *reason = std::strerror(errno);
    return hostErrorCode(errno, hostPath);
  }
  struct stat st {};
  // O_NONBLOCK served only the open; it is cleared once the entry is known to be a regular file.
  if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
    if (reason != nullptr) *reason = kindOfEntry(st.st_mode);
    ::close(opened);
    return 5;
  }
  fd = opened;
  return 0;
}

std::int16_t openExisting(const PathMap& map, const Text& name, int flags, int& fd,
                          std::string& hostPath) {
  HostPath host = resolvePath(map, name);
  if (host.error != 0) {
    noteFailure(map, name, host.unreadable, unmappedReason(name, host));
    return host.error;
  }
  // Set before the open, so the caller has the path even when the open fails.
  hostPath = withoutTrailingSlash(host.path);
  std::string reason;
  std::int16_t error = openHostFile(hostPath, flags, fd, &reason);
  if (error != 0) noteFailure(map, name, hostPath, reason);
  return error;
}

std::int16_t writeErrorCode(int error) {
  switch (error) {
    case EBADF:
      return 6;
    case EROFS:
      return 150;
    case EACCES:
    case EPERM:
      return 5;
    // EIO lands here and gives 101, where hostErrorCode gives 100.
    default:
      return 101;
  }
}

std::string notAFile(const std::string& hostPath) {
  // A failed stat gives the same empty string as a regular file does.
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0 ? kindOfEntry(st.st_mode) : "";
}

}  // namespace quelmark
