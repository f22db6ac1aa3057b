#include "tests/support/fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

std::map<std::string, std::string> FixtureFolder::snapshot() const {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_)) {
    std::string relative = fs::relative(entry.path(), path_).string();
    entries[relative] = entry.is_directory() ? "(directory)" : read(relative);
  }
  return entries;
}

PathMap FixtureFolder::paths() const {
  PathMap map;
  map.currentDir = path_;
  return map;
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

ProcessResult runProgram(const std::string& program, const std::string& directory,
                         const ProcessOptions& options) {
  // Output goes to temporary files, so that a large output cannot block.
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    if (options.outputReaderGone) {
      int ends[2];
      if (pipe(ends) != 0) _exit(125);
      ::close(ends[0]);
      dup2(ends[1], 1);
    }
    if (options.noStandardStreams) {
      for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (options.fileSizeLimit) {
      signal(SIGXFSZ, SIG_IGN);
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
  std::rewind(out);
  std::rewind(err);
  result.out = drain(fileno(out));
  result.err = drain(fileno(err));
  std::fclose(out);
  std::fclose(err);
  return result;
}

}  // namespace quelmark::testing
