/*
 * Keeps numbered copies of the board files in backups/ under the run folder, so that a run can be
 * undone or found to have been cut short. checkBeforeRun locks the folder and refuses if an
 * earlier run or restore did not finish. beginBackup copies the files, opens a journal and writes
 * the manifest last; the note functions then record what the run makes, and finishBackup adds the
 * ending and clears away old folders. All share one BackupState, whose name and journal descriptor
 * show whether a backup is under way.
 */
#include "backup/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/paths.h"
#include "platform/stop.h"
#include "text/glyphs.h"

namespace quelmark {

namespace {

constexpr std::size_t kStampLength = 15;  // 20261224-160937
constexpr const char* kStampFormat = "%Y%m%d-%H%M%S";
constexpr const char* kJournal = "journal";

bool isStamp(std::string_view text) {
  if (text.size() != kStampLength) return false;
  for (std::size_t i = 0; i < kStampLength; ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    // Position 8 must be the dash and the other 14 must be digits; whether they make a real date
    // is not looked at.
    if (i == 8 ? text[i] != '-' : !digit) return false;
  }
  return true;
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "000042-20261224-160937": its sequence number. An older quelmark's
// "20261224-160937" or "20261224-160937-2" is ours without a number (0);
// anything else is not ours.
std::optional<std::uint64_t> sequenceOf(std::string_view name) {
  // A numbered name has digits up to the first dash and a whole stamp after it. The older form
  // starts with digits too, but only the 6 of the time follow, so it falls through to the second
  // test. At most 19 digits are taken, as any such number fits in 64 bits.
  std::size_t dash = name.find('-');
  if (dash != std::string_view::npos && dash <= 19 && allDigits(name.substr(0, dash)) &&
      isStamp(name.substr(dash + 1))) {
    std::uint64_t sequence = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + dash, sequence);
    // A written number of 0 is refused, because 0 is the answer for the older form.
    if (error == std::errc() && end == name.data() + dash && sequence > 0) return sequence;
    return std::nullopt;
  }
  if (name.size() >= kStampLength && isStamp(name.substr(0, kStampLength)) &&
      (name.size() == kStampLength ||
       (name[kStampLength] == '-' && allDigits(name.substr(kStampLength + 1))))) {
    return 0;
  }
  return std::nullopt;
}

// Pads to 6 digits but does not cut: 42 gives 000042, and 1234567 stays whole. The order of
// backups is therefore taken from the parsed number and not from the names as text.
std::string nameFor(std::uint64_t sequence, const std::string& stamp) {
  char number[24];
  std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(sequence));
  return std::string(number) + "-" + stamp;
}

std::string utcTime(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why an entry of backups/ may not be believed: one that another user
// owns or may write could have been put there to be restored.
std::string notTheSysopsAlone(const struct stat& st, const std::string& shown) {
  // Root is let through beside the effective user. An empty result means that there is no
  // objection.
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    return shown + " belongs to another user (uid " + std::to_string(st.st_uid) +
           "); quelmark trusts only backups of its own user";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return shown + " may be written by other users (mode " + modeText(st.st_mode) +
           "); take that away (chmod go-w) before quelmark trusts it";
  }
  return "";
}

// Removes a backup folder and the files in it; a folder or a link in it
// is never followed.
void removeBackupFolder(int backups, const std::string& name) {
  // fdopendir takes the descriptor over and closedir closes it; only if fdopendir fails is it
  // closed by hand. Failures are not reported: a folder inside is not removed by the plain
  // unlinkat, and the backup folder then stays because it is not empty.
  int fd = ::openat(backups, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR* dir = fdopendir(fd)) {
    while (dirent* entry = readdir(dir)) {
      std::string entryName = entry->d_name;
      if (entryName != "." && entryName != "..") unlinkat(dirfd(dir), entryName.c_str(), 0);
    }
    closedir(dir);
  } else {
    ::close(fd);
  }
  unlinkat(backups, name.c_str(), AT_REMOVEDIR);
}

// Both are set to -1 so that a second call, such as the destructor's after finishBackup, closes
// nothing twice. writeNote also reads -1 as having no journal.
void closeBackupFiles(BackupState& state) {
  if (state.journal >= 0) ::close(state.journal);
  if (state.folder >= 0) ::close(state.folder);
  state.journal = -1;
  state.folder = -1;
}

// Stops the run for a backup that could not be made, after taking away
// what there is of it.
[[noreturn]] void failToBegin(BackupState& state, int error, const std::string& path,
                              Where where = Where::current()) {
  // The text is kept in the state because the Stop carries only a code. Then the files are closed,
  // the half-made folder is removed and its name cleared, so that finishBackup finds nothing to
  // finish.
  state.problem = "quelmark: no backup could be made (" + describeFailure(error, path) +
                  "); the run stopped before it changed anything on the board.\n";
  closeBackupFiles(state);
  if (!state.name.empty() && state.backups.present()) {
    removeBackupFolder(state.backups.fd(), state.name);
    ::fsync(state.backups.fd());
  }
  state.name.clear();
  raiseStop(hostErrorCode(error, path), where);
}

// Copies a board file into the backup folder, hashing it on the way.
int copyInto(const std::string& from, int folder, const std::string& name, FileIdentity& before) {
  // O_NONBLOCK keeps the open from waiting if the name turns out to be a pipe. O_EXCL on the
  // target makes a second board file of the same name an error instead of letting it overwrite the
  // first copy.
  int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source < 0) return errno;
  int target =
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (target < 0) {
    int error = errno;
    ::close(source);
    return error;
  }
  int error = copyAndIdentify(source, target, before);
  // The first error is the one returned. close is checked as well, since a failed write may be
  // reported only there.
  if (error == 0 && ::fsync(target) != 0) error = errno;
  if (::close(target) != 0 && error == 0) error = errno;
  ::close(source);
  return error;
}

// A path the run made, from the root as the settings reach it: links on
// the way kept, so that it lies under the drive or the folder it was made in.
std::string pathFromRoot(const std::string& path) {
  if (path.starts_with("/")) return path;
  // In the folder /bbs, "./RG/MSGS" becomes "/bbs/RG/MSGS". here[1] ends the string only when the
  // folder is "/" itself, where another slash would be one too many.
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return absolutePath(path);
  std::string rest = path;
  while (rest.starts_with("./")) rest.erase(0, 2);
  return std::string(here) + (here[1] == '\0' ? "" : "/") + rest;
}

std::string endingOf(const StopState& stop) {
  if (stop.code == 0) return "normal end";
  if (!stop.address) return "broken off with Ctrl-C, SIGTERM or SIGHUP";
  return errorReportLine(stop);
}

// baseInHand finds a note by the key at the start of its line, so a line end inside a name could
// make the rest of it pass for a note of its own.
std::string escapedLine(std::string_view key, std::string text) {
  for (char& c : text) {
    // One line per note; a name with a line end in it is cut there.
    if (c == '\n') c = '?';
  }
  return std::string(key) + " " + text + "\n";
}

// Without a journal, as in a run without a backup, this does nothing. A write that fails or falls
// short stops the run, since a change would otherwise go on without its note.
void writeNote(BackupState& state, const std::string& line) {
  if (state.journal < 0) return;
  if (::write(state.journal, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    raiseStop(hostErrorCode(errno, backupsFolderOf(state.runFolder)));
  }
}

// The base an interrupted run had in hand, from its journal: "" for none.
std::string baseInHand(const BackupsFolder& backups, const std::string& name) {
  int folder =
      ::openat(backups.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return "";
  int fd = ::openat(folder, kJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  ::close(folder);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
    // Reading ends once more than 16 MiB have been taken in.
    if (text.size() > (1u << 24)) break;
  }
  ::close(fd);
  // The last "base" note counts, as earlier bases were followed by another. In "directory /b/x",
  // then "base 3 (TAG)", the line end is found at 14, the note starts at 15, and skipping the 5
  // characters of "base " leaves "3 (TAG)". A note on the very first line has no line end before
  // it and is tested for separately.
  std::size_t at = text.rfind("\nbase ");
  if (at == std::string::npos && text.starts_with("base ")) at = 0;
  if (at == std::string::npos) return "";
  if (text[at] == '\n') ++at;
  std::size_t end = text.find('\n', at);
  return text.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

}  // namespace

BackupState::~BackupState() { closeBackupFiles(*this); }

BackupsFolder::~BackupsFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// Returns an empty text both for an opened folder and, without create, for one that is not there;
// callers ask present() to tell these apart. Any other text is the reason for a failure, with
// error_ set. A descriptor from an earlier call is closed first, so one object can be opened
// again.
std::string BackupsFolder::open(const std::string& runFolder, bool create) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  error_ = 0;
  path_ = backupsFolderOf(runFolder);
  const std::string shown = shownSafely(path_);
  int run = ::open(runFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (run < 0) {
    error_ = errno;
    return "the run folder cannot be opened (" + describeFailure(error_, runFolder) + ")";
  }
  auto fail = [&](int error, std::string message) {
    ::close(run);
    error_ = error;
    return message;
  };
  // Works relative to the descriptor of the run folder, so the open, the mkdirat and the look at a
  // link all concern the same folder even if its path is renamed meanwhile.
  int fd = ::openat(run, "backups", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    // EEXIST means that something made the entry after the first open; the second open then
    // decides whether it can be used.
    if (::mkdirat(run, "backups", 0700) != 0 && errno != EEXIST) {
      return fail(errno, "backups/ cannot be made (" + describeFailure(errno, path_) + ")");
    }
    ::fsync(run);
    fd = ::openat(run, "backups", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) return fail(0, "");
    // A link and a plain file can fail the open with the same error, so the entry itself is
    // examined to name the right reason.
    struct stat st {};
    if (::fstatat(run, "backups", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return fail(ELOOP, shown +
                             " is a symbolic link; quelmark keeps its backups in a folder of its "
                             "own and never follows a link there. Remove the link");
    }
    if (error == ENOTDIR) return fail(error, shown + " is not a folder, so no backup can be made");
    return fail(error, "the backups cannot be read (" + describeFailure(error, path_) + ")");
  }
  ::close(run);
  struct stat st {};
  // Owner and mode are read from the open descriptor, so they belong to the very folder used from
  // here on.
  if (::fstat(fd, &st) != 0) {
    error_ = errno;
    ::close(fd);
    return "the backups cannot be read (" + describeFailure(error_, path_) + ")";
  }
  if (std::string wrong = notTheSysopsAlone(st, shown); !wrong.empty()) {
    ::close(fd);
    error_ = EPERM;
    return wrong;
  }
  fd_ = fd;
  return "";
}

std::string describeFailure(int error, const std::string& path) {
  return shownSafely(path) + ": " + std::strerror(error);
}

std::string backupsFolderOf(const std::string& runFolder) { return runFolder + "/backups"; }

// Device and inode number, which stay the same when the folder is renamed within its file system.
// Empty if the folder cannot be examined.
std::string folderIdOf(const std::string& runFolder) {
  struct stat st {};
  if (::stat(runFolder.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Gives the numbered folders in ascending order, so the last entry is the newest; the next number
// and the clearing of old backups both rely on this. Other names are passed over, while backups
// whose place cannot be told go into problem, which checkBeforeRun turns into a refusal.
BackupList listBackupFolders(const BackupsFolder& backups) {
  BackupList list;
  if (!backups.present()) return list;
  // closedir closes the descriptor it is given, so it gets a duplicate and the one in backups
  // stays open.
  int fd = ::dup(backups.fd());
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    list.error = errno;
    if (fd >= 0) ::close(fd);
    return list;
  }
  // The copy shares its place in the listing with every other listing.
  rewinddir(dir);
  std::map<std::uint64_t, std::string> seen;
  while (dirent* entry = readdir(dir)) {
    std::optional<std::uint64_t> sequence = sequenceOf(entry->d_name);
    if (!sequence) continue;
    const std::string name = entry->d_name;
    if (*sequence == 0) {
      list.problem += "  backups/" + shownSafely(name) +
                      " has no sequence number (an older quelmark made it, or it was renamed)\n";
      continue;
    }
    // The first folder met with a number stays in the list; a later one with the same number is
    // only named in problem.
    if (auto [at, fresh] = seen.emplace(*sequence, name); !fresh) {
      list.problem += "  backups/" + shownSafely(at->second) + " and backups/" + shownSafely(name) +
                      " have the same sequence number " + std::to_string(*sequence) + "\n";
      continue;
    }
    list.entries.push_back({name, *sequence});
  }
  closedir(dir);
  std::sort(list.entries.begin(), list.entries.end(),
            [](const BackupEntry& a, const BackupEntry& b) { return a.sequence < b.sequence; });
  return list;
}

// The names run from oldest to newest. A failure to open is reported before one to list, and a
// missing backups/ folder gives no names and no error.
std::vector<std::string> backupNames(const std::string& runFolder, int& error) {
  BackupsFolder backups;
  backups.open(runFolder, false);
  error = backups.error();
  BackupList list = listBackupFolders(backups);
  if (error == 0) error = list.error;
  std::vector<std::string> names;
  for (const BackupEntry& entry : list.entries) names.push_back(entry.name);
  return names;
}

// Returns an empty text with the manifest filled in, or the reason why not. An error of ENOENT
// says that the manifest or its folder is not there. An error of 0 beside a reason means that the
// text was read but does not decode, or does not fit the folder's name.
std::string readManifest(const BackupsFolder& backups, const std::string& name, Manifest& manifest,
                         int& error) {
  error = 0;
  const std::string shown = "backups/" + shownSafely(name);
  int folder =
      ::openat(backups.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (folder < 0) {
    error = errno;
    if (::fstatat(backups.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      error = ELOOP;
      return shown + " is a symbolic link, which quelmark never follows";
    }
    return "it cannot be read (" + describeFailure(error, backups.path() + "/" + name) + ")";
  }
  std::string wrong;
  if (::fstat(folder, &st) == 0) wrong = notTheSysopsAlone(st, shown);
  const std::string path = backups.path() + "/" + name + "/manifest";
  // Once the folder has been turned down for its owner or mode, the manifest is not opened and the
  // reason is returned below.
  int fd = wrong.empty()
               ? ::openat(folder, "manifest", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
               : -1;
  if (wrong.empty() && fd < 0) {
    error = errno;
    if (error == ELOOP) {
      wrong = shown + "/manifest is a symbolic link, which quelmark never follows";
    } else {
      wrong = "its manifest cannot be read (" + describeFailure(error, path) + ")";
    }
  }
  ::close(folder);
  if (!wrong.empty()) {
    // A refusal for owner or mode has no errno of its own. EPERM keeps checkBeforeRun from taking
    // it for a missing manifest and stepping over it.
    if (error == 0) error = EPERM;
    return wrong;
  }
  std::string text;
  // Anything but a regular file, such as a pipe that O_NONBLOCK let through, is turned down before
  // it is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    wrong = shown + "/manifest is not a file";
  } else if (wrong = notTheSysopsAlone(st, shown + "/manifest"); wrong.empty()) {
    char buffer[8192];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (64u << 20)) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    if (got < 0) wrong = "its manifest cannot be read (" + describeFailure(errno, path) + ")";
  }
  ::close(fd);
  if (!wrong.empty()) {
    error = EPERM;
    return wrong;
  }
  wrong = decodeManifest(text, manifest);
  if (!wrong.empty()) return "its manifest cannot be used: " + wrong;
  // Catches a folder renamed to another number, which would change its place in the order of
  // backups.
  if (sequenceOf(name) != manifest.sequence) {
    return "its manifest gives the sequence number " + std::to_string(manifest.sequence) +
           ", its folder's name another";
  }
  return "";
}

std::string readManifest(const std::string& runFolder, const std::string& name, Manifest& manifest,
                         int& error) {
  BackupsFolder backups;
  if (std::string wrong = backups.open(runFolder, false); !wrong.empty() || !backups.present()) {
    error = backups.present() ? backups.error() : ENOENT;
    return wrong.empty() ? "there is no backups/ folder" : wrong;
  }
  return readManifest(backups, name, manifest, error);
}

std::string timeNow() { return utcTime("%Y-%m-%d %H:%M:%S UTC"); }

// Returns no value when the run may start. The lock comes first and stays in the state, so that
// another run cannot change what the later checks read. Without backups the lock is the only
// check.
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
  if (std::string wrong = state.backups.open(state.runFolder, false); !wrong.empty()) {
    if (state.backups.error() == ENOTDIR) {
      wrong += "; move it away, or run with --no-backup";
    }
    return Refusal{"quelmark: " + wrong + ".\n", backupexit::kFailed};
  }
  // If backups/ is there it must be writable itself; if not, the run folder must be, since
  // backups/ would be made in it.
  const std::string& writable = state.backups.present() ? folder : state.runFolder;
  if (faccessat(AT_FDCWD, writable.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return Refusal{"quelmark: no backup can be made in " + describeFailure(errno, writable) +
                       "; run with --no-backup to run without one.\n",
                   backupexit::kFailed};
  }
  if (!state.backups.present()) return std::nullopt;
  struct stat st {};
  // The mere presence of the entry counts, whatever it is; a link is not followed.
  if (::fstatat(state.backups.fd(), "restoring", &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return Refusal{"quelmark: a restore was interrupted (" + shownSafely(folder) +
                       "/restoring is there), so the board files may be half put back.\n"
                       "  To finish it: quelmark --restore\n"
                       "Nothing was read or changed.\n",
                   backupexit::kRefused};
  }
  BackupList list = listBackupFolders(state.backups);
  if (list.error != 0) {
    return Refusal{
        "quelmark: the backups cannot be read (" + describeFailure(list.error, folder) + ").\n",
        backupexit::kFailed};
  }
  if (!list.problem.empty()) {
    return Refusal{"quelmark: backups in " + shownSafely(folder) + " cannot be put in order:\n" +
                       list.problem +
                       "Remove or rename them; nothing is guessed. Nothing was read or changed.\n",
                   backupexit::kFailed};
  }
  // A folder without a manifest is a run that ended before it changed anything.
  for (auto entry = list.entries.rbegin(); entry != list.entries.rend(); ++entry) {
    const std::string shown = "backups/" + entry->name;
    Manifest manifest;
    int error = 0;
    std::string wrong = readManifest(state.backups, entry->name, manifest, error);
    // The walk goes from the newest backup back to the first whose run did something. If 000005
    // has no manifest, 000004 is marked unchanged and 000003 has ended, then 000003 decides and
    // older ones are not read.
    if (error == ENOENT) continue;
    if (!wrong.empty()) {
      return Refusal{"quelmark: the newest backup, " + shown + ", cannot tell how its run ended: " +
                         wrong + ". Look at it, or remove that folder, before the next run.\n",
                     backupexit::kRefused};
    }
    if (manifest.unchanged) continue;
    // A backup that has been restored counts as settled although its run has no ending, so the
    // refusal below does not come back after a restore.
    if (manifest.ended || !manifest.restored.empty()) return std::nullopt;
    std::string base = baseInHand(state.backups, entry->name);
    std::string inHand =
        base.empty() ? "It had not begun its first base, so the board files are most likely as "
                       "they were.\n"
                     : "It had base " + shownSafely(base) +
                           " in hand: that base may be there in part, and if the kill fell while "
                           "records were being moved up for it, one old record may be on the "
                           "board twice.\n";
    return Refusal{
        "quelmark: the run of " + manifest.begun + " did not end: its backup " + shown +
            " says it began and never how it ended (the program was killed or the machine lost "
            "power), so the board files may hold half a run.\n" +
            inHand +
            "  To put them back as they were before that run (best): quelmark --restore\n"
            "  To keep them as they are, at your own risk: remove the folder " +
            shown +
            "\n"
            "Nothing was read or changed.\n",
        backupexit::kRefused};
  }
  return std::nullopt;
}

// Numbers like beginBackup but makes no folder. The stamp is the time of this call, so a real run
// started later gets another one. Empty if the backups cannot be opened or listed.
std::string nextBackupName(const std::string& runFolder) {
  BackupsFolder backups;
  if (!backups.open(runFolder, false).empty()) return "";
  BackupList list = listBackupFolders(backups);
  if (list.error != 0) return "";
  std::uint64_t next = list.entries.empty() ? 1 : list.entries.back().sequence + 1;
  return nameFor(next, utcTime(kStampFormat));
}

// Needs state.files to be set. From the mkdirat on, state.name is filled, which lets failToBegin
// take the folder away after any later error. The manifest goes in last because checkBeforeRun
// reads a folder without one as a run that had not changed anything.
void beginBackup(BackupState& state) {
  const std::string backups = backupsFolderOf(state.runFolder);
  if (std::string wrong = state.backups.open(state.runFolder, true); !wrong.empty()) {
    failToBegin(state, state.backups.error() != 0 ? state.backups.error() : EPERM, backups);
  }
  BackupList list = listBackupFolders(state.backups);
  if (list.error != 0) failToBegin(state, list.error, backups);
  std::uint64_t sequence = list.entries.empty() ? 1 : list.entries.back().sequence + 1;
  const std::string stamp = utcTime(kStampFormat);
  for (;; ++sequence) {
    std::string name = nameFor(sequence, stamp);
    // mkdirat tests and claims the name in one step. If the name is taken, the next number is
    // tried, and the manifest gets the number that was used in the end.
    if (::mkdirat(state.backups.fd(), name.c_str(), 0700) == 0) {
      state.name = name;
      break;
    }
    if (errno != EEXIST) failToBegin(state, errno, backups + "/" + name);
  }
  const std::string folder = backups + "/" + state.name;
  state.folder = ::openat(state.backups.fd(), state.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (state.folder < 0) failToBegin(state, errno, folder);
  Manifest& manifest = state.manifest;
  manifest = Manifest();
  manifest.sequence = sequence;
  manifest.runFolder = absolutePath(state.runFolder);
  manifest.folderId = folderIdOf(state.runFolder);
  manifest.begun = timeNow();
  for (const BoardFile& file : *state.files) {
    // copyInto fills in before from the bytes as they are copied; after stays without a value
    // until finishBackup.
    ManifestFile entry{file.dosName, absolutePath(file.hostPath), {}, std::nullopt};
    if (int error = copyInto(entry.hostPath, state.folder, file.dosName, entry.before);
        error != 0) {
      failToBegin(state, error, folder + "/" + file.dosName);
    }
    manifest.files.push_back(entry);
  }
  // Made ahead of the manifest, so that a run the manifest shows as begun also has a journal to
  // tell which base it had in hand.
  state.journal = ::openat(state.folder, kJournal,
                           O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (state.journal < 0) failToBegin(state, errno, folder + "/" + kJournal);
  if (::fsync(state.journal) != 0) failToBegin(state, errno, folder + "/" + kJournal);
  // The manifest last: its rename and the flush of the folder after it
  // also put the copies' names on disk.
  if (int error = writeFileAt(state.folder, "manifest", encodeManifest(manifest)); error != 0) {
    failToBegin(state, error, folder + "/manifest");
  }
  // The name of the new folder is an entry of backups/, which needs a flush of its own.
  if (::fsync(state.backups.fd()) != 0) failToBegin(state, errno, backups);
}

// Goes into the journal at once, so the note outlives a killed process. noteDirectoryMade adds the
// path to the manifest in memory, which reaches the disk only in finishBackup.
void noteNewDirectory(BackupState& state, const std::string& hostPath) {
  writeNote(state, escapedLine("directory", pathFromRoot(hostPath)));
}

void noteNewFile(BackupState& state, const std::string& hostPath) {
  writeNote(state, escapedLine("file", pathFromRoot(hostPath)));
}

// Kept only while a backup is under way, which a name that is not empty shows. One entry here is
// enough for finishBackup to count the run as having changed something.
void noteDirectoryMade(BackupState& state, const std::string& hostPath) {
  if (!state.name.empty()) state.manifest.directories.push_back(pathFromRoot(hostPath));
}

void noteFileMade(BackupState& state, const std::string& hostPath) {
  if (!state.name.empty()) state.manifest.madeFiles.push_back(pathFromRoot(hostPath));
}

// After a kill, baseInHand gives back the number and tag from the last of these lines.
void noteBaseInHand(BackupState& state, std::uint64_t number, std::string_view tag) {
  writeNote(state, escapedLine("base", std::to_string(number) + " (" + std::string(tag) + ")"));
}

// Does nothing without a backup under way. Otherwise it flushes and identifies the board files,
// writes the ending into the manifest, and only then removes folders.
void finishBackup(BackupState& state, const StopState& stop) {
  if (state.name.empty()) return;
  const std::string folder = backupsFolderOf(state.runFolder) + "/" + state.name;
  Manifest& manifest = state.manifest;
  auto fail = [&](int error, const std::string& path) {
    state.problem = "quelmark: the end of the run could not be written into " +
                    shownSafely(folder) + "/manifest (" + describeFailure(error, path) +
                    "); the next run will take this run for an interrupted one.\n";
    // With the name cleared, a second call returns at once. The folder stays with the manifest it
    // has, for checkBeforeRun to find before the next run.
    state.name.clear();
    closeBackupFiles(state);
    raiseStop(hostErrorCode(error, path));
  };
  bool unchanged = manifest.directories.empty() && manifest.madeFiles.empty();
  for (ManifestFile& file : manifest.files) {
    FileIdentity after;
    // Flushed before it is identified, so that the manifest does not record an ending while board
    // data may still be in memory only.
    if (int error = syncPath(file.hostPath); error != 0) fail(error, file.hostPath);
    if (int error = identifyFile(file.hostPath, after); error != 0) fail(error, file.hostPath);
    file.after = after;
    // Size and SHA-256 decide, not the time of writing: a file rewritten with the same bytes
    // counts as unchanged.
    unchanged = unchanged && after.size == file.before.size && after.sha256 == file.before.sha256;
  }
  manifest.ended = true;
  manifest.exitCode = stop.code & 0xFF;
  manifest.ending = endingOf(stop);
  manifest.unchanged = unchanged;
  // Written even if the folder is removed just below: should the removal be cut short with the
  // manifest still there, checkBeforeRun finds it marked unchanged and steps over it.
  if (int error = writeFileAt(state.folder, "manifest", encodeManifest(manifest)); error != 0) {
    fail(error, folder + "/manifest");
  }
  closeBackupFiles(state);
  const std::string name = state.name;
  state.name.clear();
  if (unchanged) {
    // Nothing to undo: a restore is always of a run that did something.
    removeBackupFolder(state.backups.fd(), name);
    ::fsync(state.backups.fd());
    return;
  }
  state.leftName = name;
  // After a run that ended with an error, no older backup is given up.
  if (stop.code != 0) return;
  BackupList list = listBackupFolders(state.backups);
  // The oldest go first. The sum on the left avoids taking a larger number from an unsigned size:
  // with 12 folders and 10 to keep, 0 and 1 are removed; with 8, the loop does not start.
  for (std::size_t i = 0; i + kBackupsKept < list.entries.size(); ++i) {
    removeBackupFolder(state.backups.fd(), list.entries[i].name);
  }
}

}  // namespace quelmark
