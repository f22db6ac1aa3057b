/*
 * Claims disk blocks for a byte range before it is written. DataFile::reserve splits the range at
 * the current end of file: the part inside goes through allocateHoles, the part beyond straight to
 * allocate, which hands a real failure to raiseStop.
 */
#include "platform/allocation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/host_file.h"

namespace quelmark {

void allocate(int fd, int mode, std::uint64_t offset, std::uint64_t length, Where where) {
  int result;
  do {
    result = ::fallocate(fd, mode, static_cast<off_t>(offset), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    raiseStop(writeErrorCode(errno), where);
  }
}

void allocateHoles(int fd, std::uint64_t from, std::uint64_t to, Where where) {
  // With from 0, to 100 and the first hole at 40, [40, 100) is allocated; mode 0 keeps the data
  // already there. A file without holes reports its end here, which ends the call.
  off_t hole = ::lseek(fd, static_cast<off_t>(from), SEEK_HOLE);
  if (hole < 0 || static_cast<std::uint64_t>(hole) >= to) return;
  allocate(fd, 0, static_cast<std::uint64_t>(hole), to - static_cast<std::uint64_t>(hole), where);
}

void DataFile::reserve(std::uint64_t from, std::uint64_t to, Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (overlay_ != nullptr || from >= to) return;
  const std::uint64_t fileSize = size(where);
  if (from < fileSize) allocateHoles(fd_, from, std::min(to, fileSize), where);
  if (to > fileSize) {
    const std::uint64_t start = std::max(from, fileSize);
    // KEEP_SIZE takes blocks past the end without moving it, so the file's size stays the same
    // until something is written there.
    allocate(fd_, FALLOC_FL_KEEP_SIZE, start, to - start, where);
  }
}

}  // namespace quelmark
