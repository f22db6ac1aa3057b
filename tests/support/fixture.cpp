/*
 * Gives tests a temporary folder to fill and read back, a small tmpfs that can be filled up, and a
 * child process whose surroundings the caller picks. FixtureFolder resolves relative names through
 * file(), so reads and writes share the root its constructor made. FullFileSystem mounts inside
 * such a folder once ownMountNamespace has cut the process off from other mounts; test files go in
 * first and fill() comes last. runProgram forks, sets up streams, folder, capabilities, signals
 * and limits in that order, executes the program and reads its output back after it ends.
 */
#include "tests/support/fixture.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quelmark::testing {

namespace fs = std::filesystem;

FixtureFolder::FixtureFolder() {
  std::string pattern = (fs::temp_directory_path() / "quelmark-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

FixtureFolder::~FixtureFolder() {
  std::error_code ignored;
  // Folders a test made read-only must become writable to be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a folder only on the next increment, so the rights are added here before
    // its entries are read.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string FixtureFolder::file(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void FixtureFolder::write(std::string_view relative, std::string_view bytes) const {
  fs::path target = file(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
}

void FixtureFolder::write(std::string_view relative, const std::vector<std::uint8_t>& bytes) const {
  write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string FixtureFolder::read(std::string_view relative) const {
  std::ifstream in(file(relative), std::ios::binary | std::ios::ate);
  // A missing file gives an empty string, as an empty file does; exists() tells the two apart.
  if (!in) return std::string();
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::vector<std::uint8_t> FixtureFolder::readBytes(std::string_view relative) const {
  std::string bytes = read(relative);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool FixtureFolder::exists(std::string_view relative) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(file(relative), ignored));
}

bool FixtureFolder::isDirectory(std::string_view relative) const {
  std::error_code ignored;
  return fs::is_directory(file(relative), ignored);
}

void FixtureFolder::makeDirectory(std::string_view relative) const {
  fs::create_directories(file(relative));
}

std::map<std::string, std::string> FixtureFolder::snapshot(std::string_view skip) const {
  return snapshotOf(path_, skip);
}

PathMap FixtureFolder::paths() const {
  PathMap map;
  map.currentDir = path_;
  return map;
}

// Drops both capabilities from the bounding set, then from the process's own three sets. Both
// steps are needed: when root executes a program, the kernel rebuilds the permitted set from the
// bounding and inheritable sets, so either one left alone would bring them back. The drop cannot
// be undone, which is why runProgram calls this in the child.
bool keepToFileModes() {
  if (geteuid() != 0) return true;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    std::uint32_t bit = 1u << cap;  // both are in the first word
    data[0].effective &= ~bit;
    data[0].permitted &= ~bit;
    data[0].inheritable &= ~bit;
  }
  return syscall(SYS_capset, &header, data) == 0;
}

std::map<std::string, std::string> snapshotOf(const std::string& root, std::string_view skip) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string name = fs::relative(it->path(), root).string();
    if (!skip.empty() && it.depth() == 0 && name == skip) {
      // Without this, continue would pass over the folder's own entry but still list what lies in
      // it.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      entries[name] = "(directory)";
    } else if (it->file_size() >= (std::uint64_t{16} << 20)) {
      // A large file (a sparse one may be gigabytes) by its size and time.
      entries[name] = "(" + std::to_string(it->file_size()) + " bytes of " +
                      std::to_string(it->last_write_time().time_since_epoch().count()) + ")";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      entries[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return entries;
}

namespace {

// This process's own mount namespace, whose mounts propagate nowhere; gives
// why not where it cannot have one.
std::string ownMountNamespace() {
  // The static runs the lambda once per process, so later mounts share the one namespace, and a
  // failure is remembered as well.
  static const std::string reason = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("mounts would propagate: ") + strerror(errno);
    }
    return "";
  }();
  return reason;
}

}  // namespace

FullFileSystem::FullFileSystem(const FixtureFolder& folder, std::string_view relative)
    : path_(folder.file(relative)) {
  fs::create_directories(path_);
  // Set before the mount is tried, since mounted() only asks whether skipReason_ is empty.
  skipReason_ = ownMountNamespace();
  // Sixteen pages: room enough for the small files of a test board.
  if (mounted() && mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    skipReason_ = std::string("cannot mount a tmpfs: ") + strerror(errno);
  }
}

FullFileSystem::~FullFileSystem() {
  if (mounted()) umount2(path_.c_str(), MNT_DETACH);
}

void FullFileSystem::fill() const {
  if (!mounted()) return;
  // FILLER stays in place, as removing it would give its pages back.
  int fd = ::open((path_ + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const std::string page(4096, '\0');
  // Ends when a write fails for want of space. A file of 5000 bytes written earlier holds two
  // pages of 4096 and could still grow by 3192.
  while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {
  }
  // What room is left lies in the last pages of the files already there.
  if (fd >= 0) ::close(fd);
}

namespace {

std::string drain(int fd) {
  std::string out;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(got));
  return out;
}

}  // namespace

void defaultSignals() {
  // Ignored signals and the blocked mask both survive execv, so both are reset. SIGKILL and
  // SIGSTOP refuse the change, but their action is fixed anyway.
  for (int number = 1; number < NSIG; ++number) std::signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

ProcessResult runProgram(const std::string& program, const std::string& directory,
                         const ProcessOptions& options) {
  // Output goes to temporary files, so that a large output cannot block.
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The child leaves through _exit, which neither flushes stdio buffers copied from the parent nor
  // runs its exit handlers. Code 125 means that a stream or the capabilities could not be set up,
  // 126 that the folder could not be entered, 127 that the program could not be started.
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    if (options.outputReaderGone) {
      int ends[2];
      if (pipe(ends) != 0) _exit(125);
      ::close(ends[0]);
      // The read end existed only in this child and is now closed, so a write to standard output
      // raises SIGPIPE.
      dup2(ends[1], 1);
    }
    if (options.outputFile) {
      // Opened before chdir, so a relative name counts from the test process's folder, and without
      // O_CREAT, so the file must exist.
      int file = ::open(options.outputFile->c_str(), O_WRONLY);
      if (file < 0) _exit(125);
      dup2(file, 1);
    }
    if (options.outputClosed) ::close(1);
    if (options.noStandardStreams) {
      for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (options.asSysop && !keepToFileModes()) _exit(125);
    defaultSignals();
    if (options.fileSizeLimit) {
      rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ProcessResult result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // The child wrote through the same open file descriptions, so their shared offset stands at the
  // end of its output; without the rewind, drain would find nothing to read.
  std::rewind(out);
  std::rewind(err);
  result.out = drain(fileno(out));
  result.err = drain(fileno(err));
  std::fclose(out);
  std::fclose(err);
  return result;
}

}  // namespace quelmark::testing
