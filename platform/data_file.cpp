/*
 * Gives positioned access to one host file, either straight through its descriptor or, in a dry
 * run, through an overlay that takes the changes while the disk file is only read. Opening settles
 * which: overlay_ comes from the path map, and written_ points at the overlay's entry for this
 * path once there is one. Reads and sizes go by written_, changes go by overlay_, and the first
 * change makes the entry. The open calls return an error code, whereas the other operations raise
 * a stop, also when nothing is open.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host_file.h"
#include "platform/stop.h"

namespace quelmark {

DataFile::DataFile(DataFile&& other) noexcept
    : fd_(other.fd_),
      hostPath_(std::move(other.hostPath_)),
      overlay_(other.overlay_),
      written_(other.written_),
      longMoves_(other.longMoves_) {
  // The descriptor has one owner: left in `other`, it would be closed by that object's destructor
  // while still in use here.
  other.fd_ = -1;
  other.written_ = nullptr;
}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    hostPath_ = std::move(other.hostPath_);
    overlay_ = other.overlay_;
    written_ = other.written_;
    longMoves_ = other.longMoves_;
    other.fd_ = -1;
    other.written_ = nullptr;
  }
  return *this;
}

// A failing close goes unnoticed here; only close() reports it.
DataFile::~DataFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int16_t DataFile::open(const PathMap& map, const Text& path, Sharing sharing) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  written_ = nullptr;
  longMoves_ = 0;
  overlay_ = map.overlay;
  // The new descriptor stays in a local until every check has passed, so a refused open leaves fd_
  // at -1.
  int fd = -1;
  std::int16_t error = openExisting(map, path, overlay_ ? O_RDONLY : O_RDWR, fd, hostPath_);
  if (error != 0) return error;
  // The dry run's read-only open proves nothing about writing, so that right is asked for
  // separately, by the effective user as a real open would.
  if (overlay_ != nullptr && faccessat(AT_FDCWD, hostPath_.c_str(), W_OK, AT_EACCESS) != 0) {
    error = hostErrorCode(errno, hostPath_);
    noteFailure(map, path, hostPath_,
                std::string("it may not be written: ") + std::strerror(errno));
  }
  if (error == 0 && sharing == Sharing::denyWrite) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 reaches to the end of the file however far it grows.
    lock.l_len = 0;
    if (overlay_ != nullptr) {
      // A dry run asks whether the lock could be had, and takes none.
      if (fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK) {
        error = 5;
        noteFailure(map, path, hostPath_, "another program holds a lock on it");
      }
    } else if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const bool held = errno == EAGAIN || errno == EACCES;
      error = held ? 5 : hostErrorCode(errno, hostPath_);
      noteFailure(map, path, hostPath_,
                  held ? std::string("another program holds a lock on it") : std::strerror(errno));
    }
  }
  if (error != 0) {
    ::close(fd);
    return error;
  }
  fd_ = fd;
  if (overlay_ != nullptr) {
    // Changes made through an earlier open in the same dry run are picked up again here.
    auto written = overlay_->files.find(hostPath_);
    if (written != overlay_->files.end()) written_ = &written->second;
  }
  return 0;
}

std::int16_t DataFile::openReadOnly(const std::string& hostPath) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  written_ = nullptr;
  longMoves_ = 0;
  // With no overlay the reads show the disk's bytes, even in a dry run.
  overlay_ = nullptr;
  hostPath_ = hostPath;
  return openHostFile(hostPath_, O_RDONLY, fd_);
}

std::uint64_t DataFile::size(Where where) const {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (written_ != nullptr) return written_->size();
  struct stat st {};
  if (fstat(fd_, &st) != 0) raiseStop(kReadFault, where);
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {

// Up to into.size() bytes of the file at `offset`; fewer only at its end.
std::size_t readHost(int fd, std::uint64_t offset, Bytes into, Where where) {
  std::size_t done = 0;
  while (done < into.size()) {
    ssize_t got =
        ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raiseStop(kReadFault, where);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

std::size_t DataFile::readAt(std::uint64_t offset, Bytes into, Where where) const {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (written_ == nullptr) return readHost(fd_, offset, into, where);
  return written_->read(offset, into, [&](std::uint64_t diskOffset, Bytes part) {
    // Short only when the file on disk has shrunk under the run.
    if (readHost(fd_, diskOffset, part, where) != part.size()) raiseStop(kReadFault, where);
  });
}

std::uint64_t DataFile::dataFrom(std::uint64_t offset, Where where) const {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (written_ != nullptr) return offset;
  // This moves the descriptor's own offset, which is harmless because the reads and writes here
  // pass theirs explicitly.
  off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return std::max(offset, static_cast<std::uint64_t>(data));
  // ENXIO means no data follows: with 10000 bytes and a hole from 8192 on, offset 8500 gives
  // 10000, while 12000, past the end, gives 12000. After another error `offset` itself is given,
  // so data is never skipped.
  return errno == ENXIO ? std::max(offset, size(where)) : offset;
}

void DataFile::readExactAt(std::uint64_t offset, Bytes into, Where where) const {
  if (readAt(offset, into, where) != into.size()) raiseStop(kReadFault, where);
}

// Call only with an overlay set. While written_ is null, size() gives the disk's length, which a
// new entry starts from; an entry already there for the path is kept.
OverlayFile& DataFile::written(Where where) {
  if (written_ == nullptr) {
    written_ = &overlay_->files.try_emplace(hostPath_, size(where)).first->second;
  }
  return *written_;
}

void DataFile::writeAt(std::uint64_t offset, ConstBytes from, Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (overlay_ != nullptr) {
    written(where).write(offset, from);
    return;
  }
  std::uint64_t sizeBefore = size(where);
  std::size_t done = 0;
  while (done < from.size()) {
    ssize_t put =
        ::pwrite(fd_, from.data() + done, from.size() - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of 0 bytes sets no errno, so it is counted as a full disk instead of being tried
      // for ever.
      int error = put < 0 ? errno : ENOSPC;
      if (offset + done > sizeBefore) {
        // Only the new tail is cut; bytes the file had before stay as they are.
        if (::ftruncate(fd_, static_cast<off_t>(std::max(sizeBefore, offset))) != 0) {
          // The stop below reports the write; the file keeps the partial tail.
        }
      }
      raiseStop(writeErrorCode(error), where);
    }
    done += static_cast<std::size_t>(put);
  }
}

// Moves [begin, end) towards the start and leaves the file's length alone: with 100, 300 and 50,
// bytes 100 to 299 land at 50 to 249, and 250 to 299 keep their old content until the caller cuts
// or overwrites them.
void DataFile::moveDown(std::uint64_t begin, std::uint64_t end, std::uint64_t distance,
                        Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (begin >= end || distance == 0) return;
  // A larger distance would take `low - distance` below zero and wrap round.
  if (distance > begin || end > size(where)) raiseStop(kReadFault, where);
  if (overlay_ != nullptr) {
    written(where).copyDown(begin, end, distance);
    return;
  }
  // A window of a few blocks keeps memory bounded whatever the file's size.
  constexpr std::uint64_t kWindow = std::uint64_t{1} << 20;
  std::vector<std::uint8_t> window(std::min(kWindow, end - begin));
  // Going upwards matters where the ranges overlap: each block is written below where it was read,
  // so it covers only bytes already read. A stop midway leaves the lower blocks moved and the rest
  // not.
  for (std::uint64_t low = begin; low < end;) {
    Bytes block(window.data(), std::min<std::uint64_t>(window.size(), end - low));
    readExactAt(low, block, where);
    writeAt(low - distance, block, where);
    low += block.size();
  }
}

void DataFile::truncate(std::uint64_t size, Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (overlay_ != nullptr) {
    written(where).truncate(size);
    return;
  }
  int result;
  // On the disk file, a size beyond the present end lengthens it with zeros.
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) raiseStop(writeErrorCode(errno), where);
}

void DataFile::close(Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  int fd = fd_;
  // Forgotten before the close, so that after a failure the destructor cannot close the same
  // number again.
  fd_ = -1;
  written_ = nullptr;
  // A close that fails for a full disk is a write that was deferred till now.
  if (::close(fd) != 0) raiseStop(errno == ENOSPC || errno == EDQUOT ? 101 : 162, where);
}

}  // namespace quelmark
