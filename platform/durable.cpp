#include "platform/durable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/sha256.h"

namespace quelmark {

namespace {

// The buffer where the data passes through the process.
constexpr std::size_t kReadBuffer = 1 << 20;

// Closes on every way out; gives the close's errno where nothing failed before.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int errorOr(int result) { return result == 0 ? 0 : errno; }

// The data ranges of a file up to `size`, in order, and the holes between
// them. A file system without SEEK_DATA gives the whole file as data.
template <typename Data, typename Hole>
int forEachRange(int fd, std::uint64_t size, Data data, Hole hole) {
  auto end = static_cast<off_t>(size);
  for (off_t at = 0; at < end;) {
    off_t start = ::lseek(fd, at, SEEK_DATA);
    if (start < 0 && errno == ENXIO) start = end;  // only a hole is left
    if (start < 0 && errno == EINVAL) start = at;  // no holes known here
    if (start < 0) return errno;
    start = std::min(start, end);
    if (start > at) {
      if (int error = hole(at, static_cast<std::uint64_t>(start - at)); error != 0) return error;
    }
    if (start == end) break;
    off_t stop = ::lseek(fd, start, SEEK_HOLE);
    if (stop < 0) {
      if (errno != EINVAL) return errno;
      stop = end;
    }
    stop = std::min(stop, end);
    if (int error = data(start, stop); error != 0) return error;
    at = stop;
  }
  return 0;
}

// Makes a range of `to` read as zeros: punched where the file system can,
// else written.
int clearRange(int to, off_t at, std::uint64_t length, std::vector<char>& buffer) {
  auto size = static_cast<off_t>(length);
  if (::fallocate(to, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, size) == 0) return 0;
  std::fill(buffer.begin(), buffer.end(), '\0');
  for (off_t done = 0; done < size;) {
    auto want = static_cast<std::size_t>(std::min<off_t>(size - done, buffer.size()));
    ssize_t put = ::pwrite(to, buffer.data(), want, at + done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    done += put;
  }
  return 0;
}

// Reads [start, stop) of `from` into the hash and, with `to` open, writes
// it there at the same place.
int passData(int from, int to, off_t start, off_t stop, Sha256& hash, std::vector<char>& buffer) {
  for (off_t at = start; at < stop;) {
    auto want = static_cast<std::size_t>(std::min<off_t>(stop - at, buffer.size()));
    ssize_t got = ::pread(from, buffer.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;  // shorter than it was a moment ago
    hash.update(ConstBytes(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                           static_cast<std::size_t>(got)));
    for (ssize_t done = 0; to >= 0 && done < got;) {
      ssize_t put =
          ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? errno : ENOSPC;
      done += put;
    }
    at += got;
  }
  return 0;
}

// Hashes `from` and, with `to` open, copies its data ranges there; `inPlace`
// clears what `to` held where `from` has its holes.
int passFile(int from, int to, FileIdentity& identity, bool inPlace = false) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EISDIR;
  Sha256 hash;
  std::vector<char> buffer(kReadBuffer);
  auto size = static_cast<std::uint64_t>(st.st_size);
  int error = forEachRange(
      from, size,
      [&](off_t start, off_t stop) { return passData(from, to, start, stop, hash, buffer); },
      [&](off_t at, std::uint64_t length) {
        hash.updateZeros(length);
        return inPlace ? clearRange(to, at, length, buffer) : 0;
      });
  if (error != 0) return error;
  // The length, with the hole at the end that no write reached.
  if (to >= 0 && ::ftruncate(to, st.st_size) != 0) return errno;
  identity.size = size;
  identity.sha256 = hash.finishHex();
  identity.mode = st.st_mode & 07777;
  identity.owner = st.st_uid;
  identity.group = st.st_gid;
  return 0;
}

}  // namespace

int copyAndIdentify(int from, int to, FileIdentity& identity) {
  // A reflink shares the blocks; the hash still reads the data once.
  if (::ioctl(to, FICLONE, from) == 0) return passFile(from, -1, identity);
  return passFile(from, to, identity);
}

int identifyOpenFile(int fd, FileIdentity& identity) { return passFile(fd, -1, identity); }

int syncPath(const std::string& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  if (::fsync(fd.get()) != 0) return errno;
  return fd.close();
}

std::string absolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  if (path.starts_with("/")) return path;
  if (getcwd(resolved, sizeof resolved) == nullptr) return path;
  std::string rest = path;
  while (rest.starts_with("./")) rest.erase(0, 2);
  // In /home, "./a" gives /home/a; in the root the separator is left out, giving /a and not //a. A
  // ".." part stays in the result.
  return std::string(resolved) + (resolved[1] == '\0' ? "" : "/") + rest;
}

std::string parentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int identifyFile(const std::string& path, FileIdentity& identity) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errno;
  if (int error = passFile(fd.get(), -1, identity); error != 0) return error;
  return fd.close();
}

int overwriteInPlace(int from, int to, FileIdentity& written) {
  if (int error = passFile(from, to, written, true); error != 0) return error;
  return errorOr(::fsync(to));
}

int prepareReplacement(int source, int dir, const std::string& name, const FileIdentity& as,
                       bool withOwner, FileIdentity& written, int& fd) {
  fd = -1;
  Descriptor to(
      ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (to.get() < 0) return errno;
  int error = copyAndIdentify(source, to.get(), written);
  // The owner first: a change of owner may clear the set-id bits of the mode.
  if (error == 0 && withOwner) error = errorOr(::fchown(to.get(), as.owner, as.group));
  if (error == 0) error = errorOr(::fchmod(to.get(), as.mode));
  if (error == 0) error = errorOr(::fsync(to.get()));
  if (error != 0) {
    ::unlinkat(dir, name.c_str(), 0);
    return error;
  }
  fd = to.release();
  return 0;
}

int writeFileAt(int dir, const std::string& name, std::string_view content) {
  const std::string temporary = name + ".new";
  if (::unlinkat(dir, temporary.c_str(), 0) != 0 && errno != ENOENT) return errno;
  Descriptor fd(
      ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return errno;
  int error = 0;
  for (std::size_t done = 0; error == 0 && done < content.size();) {
    ssize_t put = ::write(fd.get(), content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0)
      error = put < 0 ? errno : ENOSPC;
    else
      done += static_cast<std::size_t>(put);
  }
  if (error == 0) error = errorOr(::fsync(fd.get()));
  int closed = fd.close();
  if (error == 0) error = closed;
  if (error == 0) error = errorOr(::renameat(dir, temporary.c_str(), dir, name.c_str()));
  if (error != 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return error;
  }
  return errorOr(::fsync(dir));
}

int lockWholeFile(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

FolderLock::~FolderLock() { release(); }

// Drops any lock held before, so a failed call leaves none. The lock belongs to the open folder,
// which is why the descriptor is kept and why closing it releases the lock.
int FolderLock::take(const std::string& folder) {
  release();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

void FolderLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace quelmark
