#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/stop.h"

namespace quelmark {

namespace {

constexpr std::size_t kTextBuffer = 64 * 1024;
constexpr int kCtrlZ = 0x1A;
constexpr std::int16_t kNotOpen = 103;
constexpr std::int16_t kReadFault = 100;

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Opens an existing regular file at a host path; never creates or truncates.
std::int16_t openHostFile(const std::string& hostPath, int flags, int& fd) {
  int opened = ::open(hostPath.c_str(), flags | O_CLOEXEC);
  if (opened < 0) return hostErrorCode(errno, hostPath);
  struct stat st {};
  if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(opened);
    return 5;
  }
  fd = opened;
  return 0;
}

std::int16_t openExisting(const PathMap& map, const Text& name, int flags, int& fd,
                          std::string& hostPath) {
  HostPath host = resolvePath(map, name);
  if (host.error != 0) return host.error;
  hostPath = withoutTrailingSlash(host.path);
  return openHostFile(hostPath, flags, fd);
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
    default:
      return 101;
  }
}

}  // namespace

TextFile::~TextFile() { close(); }

std::int16_t TextFile::open(const PathMap& map, const Text& name) {
  close();
  std::string hostPath;
  std::int16_t error = openExisting(map, name, O_RDONLY, fd_, hostPath);
  if (error != 0) return error;
  buffer_.resize(kTextBuffer);
  pos_ = filled_ = 0;
  ended_ = false;
  return 0;
}

int TextFile::nextByte(Where where) {
  int c = peekByte(where);
  if (c >= 0) ++pos_;
  return c;
}

int TextFile::peekByte(Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (ended_) return -1;
  if (pos_ == filled_) {
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) raiseStop(kReadFault, where);
    pos_ = 0;
    filled_ = static_cast<std::size_t>(got);
    if (got == 0) {
      ended_ = true;
      return -1;
    }
  }
  int c = static_cast<unsigned char>(buffer_[pos_]);
  if (c == kCtrlZ) {
    ended_ = true;
    return -1;
  }
  return c;
}

bool TextFile::readLine(Text& line, Where where) {
  std::string chars;
  int c = nextByte(where);
  if (c < 0) {
    line = Text();
    return false;
  }
  while (c >= 0 && c != '\r' && c != '\n') {
    if (chars.size() < Text::kMaxLength) chars.push_back(static_cast<char>(c));
    c = nextByte(where);
  }
  if (c == '\r' && peekByte(where) == '\n') nextByte(where);
  line = Text(chars);
  return true;
}

void TextFile::rewind(Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (::lseek(fd_, 0, SEEK_SET) < 0) raiseStop(kReadFault, where);
  pos_ = filled_ = 0;
  ended_ = false;
}

void TextFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

DataFile::DataFile(DataFile&& other) noexcept
    : fd_(other.fd_),
      hostPath_(std::move(other.hostPath_)),
      overlay_(other.overlay_),
      memory_(other.memory_) {
  other.fd_ = -1;
  other.memory_ = nullptr;
}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    hostPath_ = std::move(other.hostPath_);
    overlay_ = other.overlay_;
    memory_ = other.memory_;
    other.fd_ = -1;
    other.memory_ = nullptr;
  }
  return *this;
}

DataFile::~DataFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int16_t DataFile::open(const PathMap& map, const Text& path, Sharing sharing) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = nullptr;
  overlay_ = map.overlay;
  int fd = -1;
  std::int16_t error = openExisting(map, path, overlay_ ? O_RDONLY : O_RDWR, fd, hostPath_);
  if (error != 0) return error;
  if (overlay_ != nullptr && faccessat(AT_FDCWD, hostPath_.c_str(), W_OK, AT_EACCESS) != 0) {
    error = hostErrorCode(errno, hostPath_);
  }
  if (error == 0 && sharing == Sharing::denyWrite) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (overlay_ != nullptr) {
      // A dry run asks whether the lock could be had, and takes none.
      if (fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK) error = 5;
    } else if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      error = errno == EAGAIN || errno == EACCES ? 5 : hostErrorCode(errno, hostPath_);
    }
  }
  if (error != 0) {
    ::close(fd);
    return error;
  }
  fd_ = fd;
  if (overlay_ != nullptr) {
    auto written = overlay_->files.find(hostPath_);
    if (written != overlay_->files.end()) memory_ = &written->second;
  }
  return 0;
}

std::int16_t DataFile::openReadOnly(const std::string& hostPath) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = nullptr;
  overlay_ = nullptr;
  hostPath_ = hostPath;
  return openHostFile(hostPath_, O_RDONLY, fd_);
}

std::uint64_t DataFile::size(Where where) const {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (memory_ != nullptr) return memory_->size();
  struct stat st {};
  if (fstat(fd_, &st) != 0) raiseStop(kReadFault, where);
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t DataFile::readAt(std::uint64_t offset, Bytes into, Where where) const {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (memory_ != nullptr) {
    if (offset >= memory_->size()) return 0;
    std::size_t count = std::min<std::uint64_t>(into.size(), memory_->size() - offset);
    std::copy_n(memory_->begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
    return count;
  }
  std::size_t done = 0;
  while (done < into.size()) {
    ssize_t got =
        ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) raiseStop(kReadFault, where);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void DataFile::readExactAt(std::uint64_t offset, Bytes into, Where where) const {
  if (readAt(offset, into, where) != into.size()) raiseStop(kReadFault, where);
}

void DataFile::writeAt(std::uint64_t offset, ConstBytes from, Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (overlay_ != nullptr) {
    if (memory_ == nullptr) {
      std::vector<std::uint8_t> content(size(where));
      readExactAt(0, content, where);
      memory_ = &(overlay_->files[hostPath_] = std::move(content));
    }
    if (memory_->size() < offset + from.size()) memory_->resize(offset + from.size());
    std::copy(from.begin(), from.end(), memory_->begin() + static_cast<std::ptrdiff_t>(offset));
    return;
  }
  std::uint64_t sizeBefore = size(where);
  std::size_t done = 0;
  while (done < from.size()) {
    ssize_t put =
        ::pwrite(fd_, from.data() + done, from.size() - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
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

namespace {

// The span of the file mapped at once: memory stays bounded whatever the
// file's size.
constexpr std::uint64_t kMoveWindow = std::uint64_t{1} << 20;

// A window of whole pieces, so that every piece is a whole record of the
// files we move (counted down from `end`): a kill in the middle of a piece
// then tears only a slot whose record is already whole in its new place.
std::uint64_t moveWindow(std::uint64_t distance) {
  return std::max(distance, kMoveWindow / distance * distance);
}

}  // namespace

void DataFile::moveUp(std::uint64_t begin, std::uint64_t end, std::uint64_t distance, Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (begin >= end || distance == 0) return;
  if (end + distance > size(where)) raiseStop(kReadFault, where);
  if (memory_ != nullptr) {
    std::memmove(memory_->data() + begin + distance, memory_->data() + begin, end - begin);
    return;
  }
  // Where the file cannot be mapped, the rest goes in the same order with
  // one positioned write per piece.
  std::uint64_t high = moveUpMapped(begin, end, distance);
  std::vector<std::uint8_t> window(std::min(moveWindow(distance), high - begin));
  while (high > begin) {
    std::uint64_t low = high - std::min<std::uint64_t>(window.size(), high - begin);
    Bytes block(window.data(), high - low);
    readExactAt(low, block, where);
    for (std::uint64_t top = high; top > low;) {
      std::uint64_t piece = std::min(distance, top - low);
      writeAt(top - piece + distance, block.subspan(top - piece - low, piece), where);
      top -= piece;
    }
    high = low;
  }
}

std::uint64_t DataFile::moveUpMapped(std::uint64_t begin, std::uint64_t end,
                                     std::uint64_t distance) {
  static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t window = moveWindow(distance);
  for (std::uint64_t high = end; high > begin;) {
    std::uint64_t low = high - std::min(window, high - begin);
    std::uint64_t mapStart = low / page * page;
    std::size_t mapLength = high + distance - mapStart;
    void* mapped = mmap(nullptr, mapLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                        static_cast<off_t>(mapStart));
    if (mapped == MAP_FAILED) return high;  // nothing below `high` has moved yet
    auto* bytes = static_cast<std::uint8_t*>(mapped) - mapStart;
    for (std::uint64_t top = high; top > low;) {
      std::uint64_t piece = std::min(distance, top - low);
      std::memcpy(bytes + top - piece + distance, bytes + top - piece, piece);
      top -= piece;
    }
    munmap(mapped, mapLength);
    high = low;
  }
  return begin;
}

void DataFile::close(Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  int fd = fd_;
  fd_ = -1;
  memory_ = nullptr;
  if (::close(fd) != 0) raiseStop(162, where);
}

}  // namespace quelmark
