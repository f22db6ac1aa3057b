/*
 * Builds new content beside its target and flushes it before a rename makes it visible, so that a
 * crash leaves the old file or the new one. Folder flushes follow, since a rename or a new folder
 * lasts only once its parent is on disk. Errors travel as errno values through the steps, and the
 * first one wins over those of later cleanup. prepareReplacement stops before the rename and
 * leaves that, with the folder flush, to the caller.
 */
#include "platform/durable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/sha256.h"

namespace quelmark {

namespace {

// What one call copies, and the read buffer where the data passes through
// the process.
constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kReadBuffer = 256 << 10;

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
  // Forgets the descriptor before closing it, so the destructor cannot close a number that may by
  // then belong to another file.
  int close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int errorOr(int result) { return result == 0 ? 0 : errno; }

// Uses the same offset in both files, starting at `start`, so bytes already copied are not redone.
int copyByReads(int from, int to, off_t start) {
  std::vector<char> buffer(kReadBuffer);
  for (off_t at = start;;) {
    ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      ssize_t put =
          ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets no errno and could loop for ever, so it counts as a full disk.
      if (put <= 0) return put < 0 ? errno : ENOSPC;
      done += put;
    }
    at += got;
  }
}

}  // namespace

int copyFileData(int from, int to) {
  if (::ioctl(to, FICLONE, from) == 0) return 0;
  off_t in = 0, out = 0;
  for (;;) {
    ssize_t copied = ::copy_file_range(from, &in, to, &out, kBlock, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied == 0) return 0;
    if (copied < 0) {
      // Kernels and file systems that cannot copy between these files.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        // Both offsets started at 0 and moved together, so one serves for source and target.
        return copyByReads(from, to, in);
      }
      return errno;
    }
  }
}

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

int writeFileDurably(const std::string& path, std::string_view content) {
  const std::string temporary = path + ".new";
  Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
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
  if (error == 0) error = errorOr(::rename(temporary.c_str(), path.c_str()));
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  // The rename has happened by now, so an error from here means that the new content is in place
  // but perhaps not yet lasting.
  return syncPath(parentOf(path));
}

int makeFolderDurably(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) {
    if (errno != EEXIST) return errno;
    struct stat st {};
    // lstat does not follow links, so a link to a folder gives ENOTDIR.
    if (::lstat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  }
  return syncPath(parentOf(path));
}

int identifyFile(const std::string& path, FileIdentity& identity) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EISDIR;
  Sha256 hash;
  std::vector<std::uint8_t> buffer(kReadBuffer);
  std::uint64_t size = 0;
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    hash.update(ConstBytes(buffer.data(), static_cast<std::size_t>(got)));
    size += static_cast<std::uint64_t>(got);
  }
  // Filled in only after the whole file was read; the size counts the bytes hashed, not what fstat
  // reported.
  identity.size = size;
  identity.sha256 = hash.finishHex();
  identity.mode = st.st_mode & 07777;
  identity.owner = st.st_uid;
  identity.group = st.st_gid;
  return fd.close();
}

int prepareReplacement(const std::string& source, const std::string& temporary,
                       const FileIdentity& as) {
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) return errno;
  // An existing file of this name fails with EEXIST and is not removed, as the return comes before
  // the unlink below. Mode 0600 holds until the owner and the final mode are set.
  Descriptor to(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (to.get() < 0) return errno;
  int error = copyFileData(from.get(), to.get());
  // The owner first: a change of owner may clear the set-id bits of the mode.
  if (error == 0) error = errorOr(::fchown(to.get(), as.owner, as.group));
  if (error == 0) error = errorOr(::fchmod(to.get(), as.mode));
  if (error == 0) error = errorOr(::fsync(to.get()));
  int closed = to.close();
  if (error == 0) error = closed;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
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
