#include "backup/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/stop.h"
#include "text/glyphs.h"

namespace quelmark {

namespace {

constexpr std::size_t kStampLength = 15;  // 20261224-160937
constexpr const char* kStampFormat = "%Y%m%d-%H%M%S";

// "20261224-160937" or "20261224-160937-N" with N from 2: its order among
// the backups (the stamp, then N), or nothing for a name that is not ours.
std::optional<std::pair<std::string, unsigned long>> orderOf(std::string_view name) {
  if (name.size() < kStampLength) return std::nullopt;
  for (std::size_t i = 0; i < kStampLength; ++i) {
    bool digit = name[i] >= '0' && name[i] <= '9';
    if (i == 8 ? name[i] != '-' : !digit) return std::nullopt;
  }
  unsigned long counter = 1;
  if (name.size() > kStampLength) {
    std::string_view rest = name.substr(kStampLength + 1);
    if (name[kStampLength] != '-' || rest.empty() || rest.size() > 6 || rest[0] == '0' ||
        !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    counter = std::stoul(std::string(rest));
    if (counter < 2) return std::nullopt;
  }
  return std::make_pair(std::string(name.substr(0, kStampLength)), counter);
}

// The n-th name of a stamp, from 1.
std::string numbered(const std::string& stamp, int n) {
  return n == 1 ? stamp : stamp + "-" + std::to_string(n);
}

std::string utcTime(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// Removes a backup folder and the files in it; a folder in it stays.
void removeBackupFolder(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
  }
  rmdir(folder.c_str());
}

// Stops the run for a backup that could not be made, after taking away
// what there is of it.
[[noreturn]] void failToBegin(BackupState& state, int error, const std::string& path,
                              Where where = Where::current()) {
  state.problem = "quelmark: no backup could be made (" + describeFailure(error, path) +
                  "); the run stopped before it changed anything on the board.\n";
  if (state.journal >= 0) ::close(state.journal);
  state.journal = -1;
  if (!state.name.empty()) {
    removeBackupFolder(backupsFolderOf(state.runFolder) + "/" + state.name);
    syncPath(backupsFolderOf(state.runFolder));
  }
  state.name.clear();
  raiseStop(hostErrorCode(error, path), where);
}

int copyInto(const std::string& from, const std::string& to) {
  int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return errno;
  int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (target < 0) {
    int error = errno;
    ::close(source);
    return error;
  }
  int error = copyFileData(source, target);
  if (error == 0 && ::fsync(target) != 0) error = errno;
  if (::close(target) != 0 && error == 0) error = errno;
  ::close(source);
  return error;
}

std::string endingOf(const StopState& stop) {
  if (stop.code == 0) return "normal end";
  if (!stop.address) return "broken off with Ctrl-C, SIGTERM or SIGHUP";
  return errorReportLine(stop);
}

}  // namespace

BackupState::~BackupState() {
  if (journal >= 0) ::close(journal);
}

std::string describeFailure(int error, const std::string& path) {
  return shownSafely(path) + ": " + std::strerror(error);
}

std::string backupsFolderOf(const std::string& runFolder) { return runFolder + "/backups"; }

std::vector<std::string> backupNames(const std::string& runFolder, int& error) {
  error = 0;
  std::vector<std::string> names;
  DIR* dir = opendir(backupsFolderOf(runFolder).c_str());
  if (dir == nullptr) {
    if (errno != ENOENT) error = errno;
    return names;
  }
  while (dirent* entry = readdir(dir)) {
    if (orderOf(entry->d_name)) names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return *orderOf(a) < *orderOf(b); });
  return names;
}

std::string readManifest(const std::string& folder, Manifest& manifest, int& error) {
  error = 0;
  const std::string path = folder + "/manifest";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = errno;
    return "its manifest cannot be read (" + describeFailure(error, path) + ")";
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string wrong = decodeManifest(text.str(), manifest);
  return wrong.empty() ? "" : "its manifest cannot be used: " + wrong;
}

std::string timeNow() { return utcTime("%Y-%m-%d %H:%M:%S UTC"); }

std::optional<Refusal> checkBeforeRun(BackupState& state, bool backups) {
  if (int error = state.runLock.take(state.runFolder); error != 0) {
    if (error == EWOULDBLOCK) {
      return Refusal{
          "quelmark: a run is in progress in this folder (another quelmark has it); "
          "wait until it ends.\n",
          backupexit::kRefused};
    }
    return Refusal{"quelmark: the run folder cannot be locked (" +
                       describeFailure(error, state.runFolder) + ").\n",
                   backupexit::kFailed};
  }
  if (!backups) return std::nullopt;
  const std::string folder = backupsFolderOf(state.runFolder);
  struct stat st {};
  const bool present = ::lstat(folder.c_str(), &st) == 0;
  if (present && !S_ISDIR(st.st_mode)) {
    return Refusal{"quelmark: " + shownSafely(folder) +
                       " is not a folder, so no backup can be made; move it away, or run "
                       "with --no-backup.\n",
                   backupexit::kFailed};
  }
  const std::string& writable = present ? folder : state.runFolder;
  if (faccessat(AT_FDCWD, writable.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return Refusal{"quelmark: no backup can be made in " + describeFailure(errno, writable) +
                       "; run with --no-backup to run without one.\n",
                   backupexit::kFailed};
  }
  int error = 0;
  std::vector<std::string> names = backupNames(state.runFolder, error);
  if (error != 0) {
    return Refusal{
        "quelmark: the backups cannot be read (" + describeFailure(error, folder) + ").\n",
        backupexit::kFailed};
  }
  // A folder without a manifest is a run that ended before it changed anything.
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    const std::string shown = "backups/" + *name;
    Manifest manifest;
    std::string wrong = readManifest(folder + "/" + *name, manifest, error);
    if (error == ENOENT) continue;
    if (!wrong.empty()) {
      return Refusal{"quelmark: the newest backup, " + shown + ", cannot tell how its run ended: " +
                         wrong + ". Look at it, or remove that folder, before the next run.\n",
                     backupexit::kRefused};
    }
    if (manifest.ended || !manifest.restored.empty()) return std::nullopt;
    return Refusal{
        "quelmark: the run of " + manifest.begun + " did not end: its backup " + shown +
            " says it began and never how it ended (the program was killed or the machine lost "
            "power), so the board files may hold half a run.\n"
            "  To put them back as they were before that run: quelmark --restore\n"
            "  To keep them as they are: remove the folder " +
            shown +
            "\n"
            "Nothing was read or changed.\n",
        backupexit::kRefused};
  }
  return std::nullopt;
}

std::string nextBackupName(const std::string& runFolder) {
  const std::string stamp = utcTime(kStampFormat);
  struct stat st {};
  int n = 1;
  while (::lstat((backupsFolderOf(runFolder) + "/" + numbered(stamp, n)).c_str(), &st) == 0) ++n;
  return numbered(stamp, n);
}

void beginBackup(BackupState& state) {
  const std::string backups = backupsFolderOf(state.runFolder);
  if (int error = makeFolderDurably(backups); error != 0) failToBegin(state, error, backups);
  const std::string stamp = utcTime(kStampFormat);
  std::string folder;
  for (int n = 1;; ++n) {
    std::string name = numbered(stamp, n);
    folder = backups + "/" + name;
    if (::mkdir(folder.c_str(), 0777) == 0) {
      state.name = name;
      break;
    }
    if (errno != EEXIST) failToBegin(state, errno, folder);
  }
  Manifest& manifest = state.manifest;
  manifest = Manifest();
  manifest.begun = timeNow();
  for (const BoardFile& file : *state.files) {
    ManifestFile entry{file.dosName, absolutePath(file.hostPath), {}, std::nullopt};
    const std::string copy = folder + "/" + file.dosName;
    if (int error = copyInto(entry.hostPath, copy); error != 0) failToBegin(state, error, copy);
    if (int error = identifyFile(entry.hostPath, entry.before); error != 0) {
      failToBegin(state, error, entry.hostPath);
    }
    manifest.files.push_back(entry);
  }
  const std::string journal = folder + "/directories";
  state.journal = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
  if (state.journal < 0) failToBegin(state, errno, journal);
  if (::fsync(state.journal) != 0) failToBegin(state, errno, journal);
  // The manifest last: its rename and the flush of the folder after it
  // also put the copies' names on disk.
  if (int error = writeFileDurably(folder + "/manifest", encodeManifest(manifest)); error != 0) {
    failToBegin(state, error, folder + "/manifest");
  }
  if (int error = syncPath(backups); error != 0) failToBegin(state, error, backups);
}

void noteNewDirectory(BackupState& state, const std::string& hostPath) {
  if (state.journal < 0) return;
  std::string line = absolutePath(hostPath);
  for (char& c : line) {
    // One line per directory; a name with a line end in it is cut there.
    if (c == '\n') c = '?';
  }
  line += '\n';
  if (::write(state.journal, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    raiseStop(hostErrorCode(errno, backupsFolderOf(state.runFolder)));
  }
}

void noteDirectoryMade(BackupState& state, const std::string& hostPath) {
  if (!state.name.empty()) state.manifest.directories.push_back(absolutePath(hostPath));
}

void finishBackup(BackupState& state, const StopState& stop) {
  if (state.name.empty()) return;
  const std::string folder = backupsFolderOf(state.runFolder) + "/" + state.name;
  Manifest& manifest = state.manifest;
  auto fail = [&](int error, const std::string& path) {
    state.problem = "quelmark: the end of the run could not be written into " +
                    shownSafely(folder) + "/manifest (" + describeFailure(error, path) +
                    "); the next run will take this run for an interrupted one.\n";
    state.name.clear();
    raiseStop(hostErrorCode(error, path));
  };
  for (ManifestFile& file : manifest.files) {
    FileIdentity after;
    if (int error = syncPath(file.hostPath); error != 0) fail(error, file.hostPath);
    if (int error = identifyFile(file.hostPath, after); error != 0) fail(error, file.hostPath);
    file.after = after;
  }
  if (state.journal >= 0) ::close(state.journal);
  state.journal = -1;
  manifest.ended = true;
  manifest.exitCode = stop.code & 0xFF;
  manifest.ending = endingOf(stop);
  if (int error = writeFileDurably(folder + "/manifest", encodeManifest(manifest)); error != 0) {
    fail(error, folder + "/manifest");
  }
  state.name.clear();
  if (stop.code != 0) return;
  int error = 0;
  std::vector<std::string> names = backupNames(state.runFolder, error);
  for (std::size_t i = 0; i + kBackupsKept < names.size(); ++i) {
    removeBackupFolder(backupsFolderOf(state.runFolder) + "/" + names[i]);
  }
}

}  // namespace quelmark
