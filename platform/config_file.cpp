/*
 * Reads and replaces files, takes flag files and record locks, and runs other programs, straight
 * on POSIX calls. A replacement is built completely in a temporary file by writeReplacement and
 * appears under its real name through the rename in commitReplacement, so a reader finds the old
 * content or the new, not a mixture. FlagFile and ByteLock remember what they made, and their
 * destructors undo it. File errors travel as errno values, saved before a cleanup call can
 * overwrite them.
 */
#include "platform/config_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/durable.h"

extern char** environ;

namespace quelmark {

namespace {

int errorOr(int result) { return result == 0 ? 0 : errno; }

int writeAll(int fd, std::string_view content) {
  for (std::size_t done = 0; done < content.size();) {
    ssize_t put = ::write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A write may take fewer bytes than asked, hence the loop. One that takes none without an
    // error counts as a full disk, or the loop would never end.
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace

int readWholeFile(const std::string& path, std::string& content) {
  // O_NONBLOCK lets the open of a FIFO return without a writer at the other end, and O_NOCTTY
  // keeps a terminal from becoming the controlling one. The type is then checked on the open
  // descriptor, so it is that of the very file being read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st {};
  int error = errorOr(::fstat(fd, &st));
  if (error == 0 && !S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  content.clear();
  char buffer[65536];
  while (error == 0) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // What was read before the failure stays in content, so a caller must look at the result
    // before using it.
    if (got < 0) error = errno;
    if (got <= 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return error;
}

int replaceFileContent(const std::string& path, std::string_view content,
                       const std::string& temporary) {
  int error = writeReplacement(path, content, temporary);
  return error != 0 ? error : commitReplacement(temporary, path);
}

int canReplaceKeepingOwner(const std::string& path) {
  struct stat old {};
  // Root may give a file to any owner, so it skips these checks. So does a path that cannot be
  // examined, such as a missing one; then the folder decides.
  if (::stat(path.c_str(), &old) == 0 && ::geteuid() != 0) {
    if (old.st_uid != ::geteuid()) return EPERM;
    if (old.st_gid != ::getegid()) {
      // The first call asks how many supplementary groups there are, the second fetches them. The
      // file's group must be the effective one or among these, since an ordinary owner can hand a
      // file to no other.
      std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
      int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
      if (count < 0 ||
          std::find(groups.begin(), groups.begin() + count, old.st_gid) == groups.begin() + count) {
        return EPERM;
      }
    }
  }
  return ::access(parentOf(path).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

std::string replacementProblem(const std::string& path) {
  int error = canReplaceKeepingOwner(path);
  if (error == 0) return "";
  if (error == EPERM) {
    return "it is another user's or of a group this user is not in, and it is replaced by a new "
           "file that could not keep them: make it the sysop's (chown) or run as its owner";
  }
  return "its folder " + parentOf(path) + " cannot be written: " + std::strerror(error);
}

int writeReplacement(const std::string& path, std::string_view content,
                     const std::string& temporary) {
  struct stat old {};
  bool replacing = ::stat(path.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) return errno;
  // A rename would put a file in the place of a device, a FIFO or a folder.
  if (replacing && !S_ISREG(old.st_mode)) return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
  // The name is ours: one left by a run that was killed goes first.
  ::unlink(temporary.c_str());
  // The copy of an existing file starts as 0600, so nobody else can open it before its owner and
  // mode are set. O_EXCL refuses a name that has reappeared since the unlink.
  int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0644);
  if (fd < 0) return errno;
  int error = writeAll(fd, content);
  if (replacing) {
    // The owner first: a change of owner may clear the set-id bits of the mode.
    if (error == 0 && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
      error = errorOr(::fchown(fd, old.st_uid, old.st_gid));
    }
    // 07777 keeps the permission, set-id and sticky bits and drops the file type. fchmod ignores
    // the umask, so the old mode carries over exactly.
    if (error == 0) error = errorOr(::fchmod(fd, old.st_mode & 07777));
  }
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // empty or partial file.
  if (error == 0) error = errorOr(::fsync(fd));
  // Close can report a late write error. It counts unless an earlier error is already kept, and
  // the descriptor is closed either way.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

int commitReplacement(const std::string& temporary, const std::string& path) {
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return error;
  }
  // The rename is a change to the folder, so the folder is flushed for the new name to outlast a
  // crash.
  return syncPath(parentOf(path));
}

FlagFile::~FlagFile() { release(); }

int FlagFile::take(const std::string& path) {
  // An object holds one flag at a time: taking another removes the first, even if the new one then
  // fails.
  release();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  // The path is stored only once the file has been created here, so release cannot remove another
  // program's flag.
  path_ = path;
  return 0;
}

void FlagFile::release() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

ByteLock::~ByteLock() { release(); }

int ByteLock::take(const std::string& path) {
  release();
  bool existed = ::access(path.c_str(), F_OK) == 0;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  // F_SETLK does not wait. A held lock may show as EACCES or EAGAIN, and callers get EAGAIN for
  // both.
  if (::fcntl(fd, F_SETLK, &lock) != 0) {
    int error = errno == EACCES ? EAGAIN : errno;
    ::close(fd);
    if (!existed) ::unlink(path.c_str());
    return error;
  }
  // The descriptor stays open for as long as the lock is wanted, because closing it gives the lock
  // up.
  fd_ = fd;
  if (!existed) made_ = path;
  return 0;
}

void ByteLock::release() {
  if (fd_ < 0) return;
  // The name goes while the lock is still held; the close after it drops the lock.
  if (!made_.empty()) ::unlink(made_.c_str());
  ::close(fd_);
  fd_ = -1;
  made_.clear();
}

bool byteLockHeld(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  // F_GETLK takes no lock: it overwrites the struct with a lock that would conflict, or sets
  // l_type to F_UNLCK when there is none. Locks of this same process do not conflict and are not
  // reported.
  bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

std::string shownPath(const std::string& path) {
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof folder) == nullptr) return path;
  std::string prefix = std::string(folder) + "/";
  // In /srv/box, "/srv/box/a.cfg" becomes "a.cfg", while "/srv/boxes/a.cfg" stays whole because
  // the prefix ends in a slash. In the root folder the prefix would be "//", so paths are left
  // alone.
  if (prefix != "//" && path.starts_with(prefix) && path.size() > prefix.size()) {
    return path.substr(prefix.size());
  }
  return path;
}

void sleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string findProgram(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // An empty entry in PATH means the current folder: "/usr/bin::/bin" tries /usr/bin, then ".",
    // then /bin.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + std::string(program);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

ProgramOutput runAndCapture(const std::string& program, const std::vector<std::string>& args) {
  ProgramOutput result;
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child, apart from the copies dup2 makes as its
  // descriptors 1 and 2.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The program starts as a shell starts it, whatever this one ignores or blocks.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // The signal set and mask above take effect only with these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned == 0) {
    char buffer[4096];
    // Reading goes on until every copy of the write end is closed, ours included, which is why
    // that was closed first. Waiting for the child before reading could hang both once its output
    // filled the pipe.
    for (;;) {
      ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return result;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code, so exitCode keeps its -1, but the output gathered
  // so far is still returned.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace quelmark
