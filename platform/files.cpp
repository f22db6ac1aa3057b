#include "platform/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include "platform/stop.h"

namespace quelmark {

namespace {

constexpr std::size_t kTextBuffer = 64 * 1024;
constexpr int kCtrlZ = 0x1A;
constexpr std::int16_t kNotOpen = 103;
constexpr std::int16_t kReadFault = 100;
constexpr std::int16_t kWriteFault = 101;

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

// Opens an existing regular file at a host path; never creates or truncates.
// The open does not wait, so that a named pipe or a device in the file's
// place is refused at once rather than blocking the run for ever. A failure
// leaves its reason in words in `reason` when one is given.
std::int16_t openHostFile(const std::string& hostPath, int flags, int& fd,
                          std::string* reason = nullptr) {
  int opened = ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (opened < 0) {
    if (reason != nullptr) *reason = std::strerror(errno);
    return hostErrorCode(errno, hostPath);
  }
  struct stat st {};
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
    default:
      return 101;
  }
}

}  // namespace

std::string notAFile(const std::string& hostPath) {
  struct stat st {};
  return stat(hostPath.c_str(), &st) == 0 ? kindOfEntry(st.st_mode) : "";
}

TextFile::~TextFile() { close(); }

std::int16_t TextFile::open(const PathMap& map, const Text& name) {
  close();
  std::string hostPath;
  std::int16_t error = openExisting(map, name, O_RDONLY, fd_, hostPath);
  if (error == 0) startReading();
  return error;
}

std::int16_t TextFile::openReadOnly(const std::string& hostPath) {
  close();
  std::int16_t error = openHostFile(hostPath, O_RDONLY, fd_);
  if (error == 0) startReading();
  return error;
}

void TextFile::startReading() {
  buffer_.resize(kTextBuffer);
  rewind();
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
  // Editors on other systems start a file with a UTF-8 byte order mark,
  // which would otherwise be read as the first line's first characters.
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  char start[3];
  off_t text = ::pread(fd_, start, 3, 0) == 3 && std::memcmp(start, kByteOrderMark, 3) == 0 ? 3 : 0;
  if (::lseek(fd_, text, SEEK_SET) < 0) raiseStop(kReadFault, where);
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
      written_(other.written_),
      settled_(other.settled_) {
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
    settled_ = other.settled_;
    other.fd_ = -1;
    other.written_ = nullptr;
  }
  return *this;
}

DataFile::~DataFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int16_t DataFile::open(const PathMap& map, const Text& path, Sharing sharing) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  written_ = nullptr;
  settled_ = false;
  overlay_ = map.overlay;
  int fd = -1;
  std::int16_t error = openExisting(map, path, overlay_ ? O_RDONLY : O_RDWR, fd, hostPath_);
  if (error != 0) return error;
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
    lock.l_len = 0;
    if (overlay_ != nullptr) {
      // A dry run asks whether the lock could be had, and takes none.
      if (fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK) {
        error = 5;
        noteFailure(map, path, hostPath_, "another program holds a lock on it");
      }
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
    if (written != overlay_->files.end()) written_ = &written->second;
  }
  return 0;
}

std::int16_t DataFile::openReadOnly(const std::string& hostPath) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  written_ = nullptr;
  settled_ = false;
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
  off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return std::max(offset, static_cast<std::uint64_t>(data));
  return errno == ENXIO ? std::max(offset, size(where)) : offset;
}

void DataFile::readExactAt(std::uint64_t offset, Bytes into, Where where) const {
  if (readAt(offset, into, where) != into.size()) raiseStop(kReadFault, where);
}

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

// The span of the file moved under one map: memory stays bounded whatever
// the file's size. It is a huge page: windows start at its multiples in the
// file (rounded to whole pieces) and are mapped as far from a huge-page
// boundary as their file offsets, so that a large folio of the page cache
// is mapped and made writable at one stroke instead of 4 KiB at a time.
constexpr std::uint64_t kMoveWindow = std::uint64_t{2} << 20;

// A move this long gains more from large folios than writing the file out
// once costs it.
constexpr std::uint64_t kSettleSpan = std::uint64_t{64} << 10;

// A window of whole pieces, so that every piece is a whole record of the
// files we move (counted down from `end`): a kill in the middle of a piece
// then tears only a slot whose record is already whole in its new place.
std::uint64_t moveWindow(std::uint64_t distance) {
  return std::max(distance, kMoveWindow / distance * distance);
}

// A file system in memory keeps a file only in its pages: there is nothing
// to write out, and none of them can be dropped to be read anew.
bool heldInMemory(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// The low end of the window below `high`: `begin` when it lies in the
// aligned block that holds the byte below `high`, else the lowest piece
// boundary (a whole number of pieces below `end`) in that block; at least
// one piece below `high`.
std::uint64_t windowLow(std::uint64_t begin, std::uint64_t end, std::uint64_t high,
                        std::uint64_t distance) {
  std::uint64_t blockStart = (high - 1) / kMoveWindow * kMoveWindow;
  if (blockStart <= begin) return begin;
  std::uint64_t low = end - (end - blockStart) / distance * distance;
  return low < high ? low : high - std::min(distance, high - begin);
}

// Maps [start, start + length) of the file at an address that lies as far
// from a block boundary as `start` does, as the kernel needs to map a large
// folio whole. Gives nullptr where that cannot be had.
std::uint8_t* mapAligned(int fd, std::uint64_t start, std::size_t length) {
  // Only a map that holds a whole huge page needs the alignment.
  if (length < kMoveWindow) {
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
    return mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
  }
  const std::size_t reserved = length + kMoveWindow;
  void* area =
      mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(area);
  std::uintptr_t at = base + (start - base) % kMoveWindow;
  void* mapped = mmap(reinterpret_cast<void*>(at), length, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(start));
  if (mapped == MAP_FAILED) {
    munmap(area, reserved);
    return nullptr;
  }
  // The reservation around the map goes back.
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (at > base) munmap(area, at - base);
  std::uintptr_t mapEnd = (at + length + page - 1) / page * page;
  if (base + reserved > mapEnd) munmap(reinterpret_cast<void*>(mapEnd), base + reserved - mapEnd);
  return static_cast<std::uint8_t*>(mapped);
}

// Takes the room of [offset, offset + length); file systems that cannot
// allocate ahead are left to the writes.
void allocate(int fd, int mode, std::uint64_t offset, std::uint64_t length, Where where) {
  int result;
  do {
    result = ::fallocate(fd, mode, static_cast<off_t>(offset), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    raiseStop(writeErrorCode(errno), where);
  }
}

// Writing into a hole of a sparse file takes room on the disk, and through
// a map a disk that has none answers with SIGBUS. So the holes of the range
// are allocated first, and a full disk stops the move before anything has
// moved.
void allocateHoles(int fd, std::uint64_t from, std::uint64_t to, Where where) {
  off_t hole = ::lseek(fd, static_cast<off_t>(from), SEEK_HOLE);
  if (hole < 0 || static_cast<std::uint64_t>(hole) >= to) return;
  allocate(fd, 0, static_cast<std::uint64_t>(hole), to - static_cast<std::uint64_t>(hole), where);
}

// A page the file system cannot read or place during a copy through a map
// (an I/O error, a full disk under a copy-on-write file system) arrives as
// SIGBUS. While a copy runs, the handler takes the thread back out of it
// with the address that faulted; the copy is then where a kill would have
// left it.
struct MappedCopy {
  sigjmp_buf jump;
  const std::uint8_t* mapStart = nullptr;
  const std::uint8_t* mapEnd = nullptr;
  const std::uint8_t* volatile pieceFrom = nullptr;  // the piece under way
  volatile std::uint64_t pieceLength = 0;
  const void* volatile faultAt = nullptr;
};

thread_local MappedCopy* activeCopy = nullptr;
struct sigaction previousBusAction {};

extern "C" void onBusFault(int, siginfo_t* info, void*) {
  MappedCopy* copy = activeCopy;
  auto at = static_cast<const std::uint8_t*>(info->si_addr);
  if (copy != nullptr && at >= copy->mapStart && at < copy->mapEnd) {
    copy->faultAt = at;
    siglongjmp(copy->jump, 1);
  }
  // Not a fault of ours: the disposition before us takes it again.
  sigaction(SIGBUS, &previousBusAction, nullptr);
}

// Holds the handler for the time of one move, and restores the one before.
class BusFaultHandler {
 public:
  BusFaultHandler() {
    struct sigaction action {};
    action.sa_sigaction = onBusFault;
    sigemptyset(&action.sa_mask);
    // Not blocked in the handler, so that nothing is left blocked after
    // the jump out of it.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &action, &previousBusAction);
  }
  ~BusFaultHandler() { sigaction(SIGBUS, &previousBusAction, nullptr); }
  BusFaultHandler(const BusFaultHandler&) = delete;
  BusFaultHandler& operator=(const BusFaultHandler&) = delete;
};

// The copy itself, apart from the jump's landing place, so that nothing it
// changes is live across sigsetjmp.
[[gnu::noinline]] void copyPieces(MappedCopy& copy, std::uint8_t* bytes, std::uint64_t low,
                                  std::uint64_t high, std::uint64_t distance) {
  for (std::uint64_t top = high; top > low;) {
    std::uint64_t piece = std::min(distance, top - low);
    copy.pieceFrom = bytes + top - piece;
    copy.pieceLength = piece;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(bytes + top - piece + distance, bytes + top - piece, piece);
    top -= piece;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Copies [low, high) of the file mapped at `bytes` (whose map spans
// [mapStart, mapEnd)) up by `distance`, in pieces from the top down. Gives
// 0, or the code of a fault: 100 for a piece that could not be read, 101
// for one that could not be written.
std::int16_t copyPiecesUp(std::uint8_t* bytes, const std::uint8_t* mapStart,
                          const std::uint8_t* mapEnd, std::uint64_t low, std::uint64_t high,
                          std::uint64_t distance) {
  MappedCopy copy;
  copy.mapStart = mapStart;
  copy.mapEnd = mapEnd;
  if (sigsetjmp(copy.jump, 0) != 0) {
    activeCopy = nullptr;
    auto at = static_cast<const std::uint8_t*>(copy.faultAt);
    bool read = at >= copy.pieceFrom && at < copy.pieceFrom + copy.pieceLength;
    return read ? kReadFault : kWriteFault;
  }
  activeCopy = &copy;
  copyPieces(copy, bytes, low, high, distance);
  activeCopy = nullptr;
  return 0;
}

}  // namespace

void DataFile::reserve(std::uint64_t from, std::uint64_t to, Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (overlay_ != nullptr || from >= to) return;
  const std::uint64_t fileSize = size(where);
  if (from < fileSize) allocateHoles(fd_, from, std::min(to, fileSize), where);
  if (to > fileSize) {
    const std::uint64_t start = std::max(from, fileSize);
    allocate(fd_, FALLOC_FL_KEEP_SIZE, start, to - start, where);
  }
}

void DataFile::moveUp(std::uint64_t begin, std::uint64_t end, std::uint64_t distance, Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (begin >= end || distance == 0) return;
  const std::uint64_t fileSize = size(where);
  if (end + distance > fileSize) raiseStop(kReadFault, where);
  if (overlay_ != nullptr) {
    written(where).copyUp(begin, end, distance);
    return;
  }
  // A file just written in small pieces sits in the page cache in 4 KiB
  // folios, and each of them costs the move a fault of its own. So before
  // the first long move of an open file its data is written out (which only
  // brings the write-back forward) and dropped from the cache: the maps
  // below read it anew in large folios.
  if (!settled_ && end - begin >= kSettleSpan) {
    settled_ = true;
    if (!heldInMemory(fd_) && fdatasync(fd_) == 0) posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  }
  allocateHoles(fd_, begin + distance, end + distance, where);
  // Where the file cannot be mapped, the rest goes in the same order with
  // one positioned write per piece.
  std::uint64_t high = moveUpMapped(begin, end, distance, fileSize, where);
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

std::uint64_t DataFile::moveUpMapped(std::uint64_t begin, std::uint64_t end, std::uint64_t distance,
                                     std::uint64_t fileSize, Where where) {
  static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  BusFaultHandler handler;
  const std::uint64_t fileEnd = (fileSize + page - 1) / page * page;
  for (std::uint64_t high = end; high > begin;) {
    std::uint64_t low = windowLow(begin, end, high, distance);
    // The map spans the whole blocks around the window, which it touches
    // only from `low` on.
    std::uint64_t mapStart = low / kMoveWindow * kMoveWindow;
    std::uint64_t mapEnd =
        std::min((high + distance + kMoveWindow - 1) / kMoveWindow * kMoveWindow, fileEnd);
    std::uint8_t* mapped = mapAligned(fd_, mapStart, mapEnd - mapStart);
    if (mapped == nullptr) return high;  // nothing below `high` has moved yet
    std::uint8_t* bytes = mapped - mapStart;
    // Pages not in the cache come in as large folios, and every page the
    // move writes is made writable in one call, not one fault each. Where
    // the kernel has neither, the copy below takes the faults.
    madvise(mapped, mapEnd - mapStart, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    std::uint64_t writeStart = (low + distance) / page * page;
    std::uint64_t writeEnd = std::min(mapEnd, (high + distance + page - 1) / page * page);
    madvise(bytes + writeStart, writeEnd - writeStart, MADV_POPULATE_WRITE);
#endif
    std::int16_t fault =
        copyPiecesUp(bytes, mapped, mapped + (mapEnd - mapStart), low, high, distance);
    munmap(mapped, mapEnd - mapStart);
    if (fault != 0) raiseStop(fault, where);
    high = low;
  }
  return begin;
}

void DataFile::close(Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  int fd = fd_;
  fd_ = -1;
  written_ = nullptr;
  // A close that fails for a full disk is a write that was deferred till now.
  if (::close(fd) != 0) raiseStop(errno == ENOSPC || errno == EDQUOT ? 101 : 162, where);
}

}  // namespace quelmark
