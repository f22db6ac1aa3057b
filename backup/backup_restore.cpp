// quelmark --list-backups and --restore. A restore first reads and checks
// everything it needs (the manifests against the board this folder's
// settings name now, the copies), takes the board's locks and notes itself
// in backups/restoring; then it makes each file ready anew beside the old
// one, checking the copy's hash as it writes, while another thread hashes
// the board files as they are now against what the runs left. Only when
// every file is ready and nothing stands against it does it rename them
// over the old ones; a file that cannot be replaced with its owner kept (a
// shared board) is written back in place. A restore that is cut off
// anywhere is finished by the next --restore.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "backup/backup.h"
#include "text/glyphs.h"

namespace quelmark {

namespace {

constexpr const char* kRestoring = "restoring";
constexpr std::string_view kRestoringFirstLine = "quelmark restore 1";

struct Loaded {
  std::string name;
  Manifest manifest;
};

// Descriptors closed on every way out.
class Descriptors {
 public:
  Descriptors() = default;
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;
  ~Descriptors() {
    for (int fd : fds_) ::close(fd);
  }
  int keep(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

 private:
  std::vector<int> fds_;
};

std::string fileList(const Manifest& manifest) {
  std::string list;
  for (const ManifestFile& file : manifest.files) list += (list.empty() ? "" : ", ") + file.dosName;
  return list.empty() ? "none" : list;
}

std::string endingOf(const Manifest& manifest) {
  if (!manifest.ended) return "never ended (interrupted)";
  return shownSafely(manifest.ending) + " (exit code " + std::to_string(manifest.exitCode) + ")";
}

BackupCommand failed(const std::string& message) {
  return BackupCommand{"", "quelmark: " + message + "\n", backupexit::kFailed};
}

bool sameContent(const FileIdentity& a, const FileIdentity& b) {
  return a.size == b.size && a.sha256 == b.sha256;
}

// Whether an absolute path lies under one of the roots, by its text: no
// "." or ".." on the way, no doubled slash.
bool lexicallyUnder(const std::string& path, const std::vector<std::string>& roots) {
  if (path.empty() || path.front() != '/' || path.find("//") != std::string::npos ||
      path.find("/./") != std::string::npos || path.find("/../") != std::string::npos ||
      path.ends_with("/.") || path.ends_with("/..")) {
    return false;
  }
  for (const std::string& root : roots) {
    std::string prefix = root.ends_with("/") ? root : root + "/";
    if (path.starts_with(prefix) && path.size() > prefix.size()) return true;
  }
  return false;
}

// The directories and files a run made: from its manifest once it ended,
// else from the note it made before each.
void madeBy(const BackupsFolder& backups, const Loaded& backup, std::vector<std::string>& dirs,
            std::vector<std::string>& files) {
  if (backup.manifest.ended) {
    dirs = backup.manifest.directories;
    files = backup.manifest.madeFiles;
    return;
  }
  int folder =
      ::openat(backups.fd(), backup.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int fd =
      folder < 0 ? -1 : ::openat(folder, "journal", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (folder >= 0) ::close(folder);
  if (fd < 0) return;
  std::string text;
  char buffer[8192];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a note cut off by the kill
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("directory /")) dirs.push_back(line.substr(10));
    if (line.starts_with("file /")) files.push_back(line.substr(5));
  }
}

// What the restore does with one board file.
struct Item {
  std::string dosName;
  std::string hostPath;  // the board file, as the settings name it now
  std::string copyOf;    // the backup whose copy goes back: the oldest of the range
  FileIdentity before;
  std::optional<FileIdentity> expected;  // what the newest run left, if it ended
  std::string expectedBy;                // that backup's name
  int copy = -1;                         // the copy, open
  int board = -1;                        // the board file, open and locked; -1 when missing
  int folder = -1;                       // the folder that holds it
  std::string temporary;                 // its name there
  bool temporaryMade = false;
  bool already = false;  // already as it was before
  bool inPlace = false;  // written back in place: the owner cannot be kept otherwise
};

std::string temporaryName(const Item& item) { return "." + item.dosName + ".quelmark-restore"; }

// Checks a manifest against the board this folder's settings name now.
std::string checkAgainstBoard(const Loaded& backup, const BoardNow& board,
                              const std::string& runFolder, const std::vector<std::string>& roots,
                              const BackupsFolder& backups) {
  const std::string who = "backup " + backup.name;
  const Manifest& manifest = backup.manifest;
  const std::string here = absolutePath(runFolder);
  if (manifest.folderId != folderIdOf(runFolder)) {
    return who + " was made in the run folder " + shownSafely(manifest.runFolder) + "; this is " +
           shownSafely(here) + " (a copy, or another folder), and a backup goes back only from " +
           "the folder that made it";
  }
  for (const ManifestFile& file : manifest.files) {
    auto now = std::find_if(board.files.begin(), board.files.end(),
                            [&](const BoardFile& f) { return f.dosName == file.dosName; });
    if (now == board.files.end()) {
      return who + " is of " + shownSafely(file.hostPath) + "; this folder's settings name no " +
             file.dosName;
    }
    if (absolutePath(now->hostPath) != file.hostPath) {
      return who + " is of " + shownSafely(file.hostPath) + "; this folder's settings name " +
             shownSafely(absolutePath(now->hostPath));
    }
    if ((file.before.mode & 07000) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.before.mode & 07777));
      return who + " asks for " + file.dosName + " to have the mode " + mode +
             ", with set-user-ID, set-group-ID or sticky bits, which a board file never has";
    }
    struct stat st {};
    if (::stat(file.hostPath.c_str(), &st) == 0 &&
        (st.st_uid != file.before.owner || st.st_gid != file.before.group)) {
      return who + " asks for " + file.dosName + " to belong to " +
             std::to_string(file.before.owner) + ":" + std::to_string(file.before.group) +
             "; it belongs to " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) +
             " now, and a restore never gives a file away";
    }
  }
  std::vector<std::string> dirs, files;
  madeBy(backups, backup, dirs, files);
  for (const auto* list : {&dirs, &files}) {
    for (const std::string& path : *list) {
      if (!lexicallyUnder(path, roots)) {
        return who + " names " + shownSafely(path) +
               " as made by its run, outside the board's drives and this folder";
      }
    }
  }
  return "";
}

// The note of a restore under way: the backups it puts back, and whether
// it has begun to put them back ("putting back") or is still making its
// new files ready ("preparing", when a cut leaves nothing to finish but
// those files to take away).
std::string encodeRestoring(const std::vector<Loaded>& range, bool puttingBack) {
  std::string text = std::string(kRestoringFirstLine) + "\n";
  text += puttingBack ? "putting back\n" : "preparing\n";
  for (const Loaded& backup : range) text += "backup " + backup.name + "\n";
  return text + "end\n";
}

struct Restoring {
  bool puttingBack = false;
  std::vector<std::string> names;  // newest first
};

// The note an interrupted restore left; nothing for one that was never
// written whole or cannot be trusted.
std::optional<Restoring> readRestoring(int backups) {
  int fd = ::openat(backups, kRestoring, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1u << 20);) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  struct stat st {};
  bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & 022) == 0;
  ::close(fd);
  if (!trusted || !text.starts_with(std::string(kRestoringFirstLine) + "\n") ||
      !text.ends_with("\nend\n")) {
    return std::nullopt;
  }
  Restoring restoring;
  std::size_t at = kRestoringFirstLine.size() + 1;
  for (int lineNumber = 2; at < text.size(); ++lineNumber) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (lineNumber == 2) {
      if (line != "preparing" && line != "putting back") return std::nullopt;
      restoring.puttingBack = line == "putting back";
      continue;
    }
    if (line == "end") break;
    std::string name = line.starts_with("backup ") ? line.substr(7) : "";
    // A backup's name is digits and dashes, never a way out of backups/.
    if (name.empty() || name.find_first_not_of("0123456789-") != std::string::npos) {
      return std::nullopt;
    }
    restoring.names.push_back(name);
  }
  return restoring;
}

}  // namespace

BackupCommand listBackups(const std::string& runFolder) {
  BackupsFolder backups;
  if (std::string wrong = backups.open(runFolder, false); !wrong.empty())
    return failed(wrong + ".");
  BackupList list = listBackupFolders(backups);
  if (list.error != 0) {
    return failed("the backups cannot be read (" +
                  describeFailure(list.error, backupsFolderOf(runFolder)) + ")");
  }
  BackupCommand result;
  if (list.entries.empty() && list.problem.empty()) {
    result.out = "No backups in " + shownSafely(backupsFolderOf(runFolder)) + ".\n";
  }
  for (const BackupEntry& entry : list.entries) {
    Manifest manifest;
    int error = 0;
    std::string wrong = readManifest(backups, entry.name, manifest, error);
    result.out += entry.name + "\n";
    if (error == ENOENT) {
      result.out += "  no manifest: its run ended before it changed anything\n";
      continue;
    }
    if (!wrong.empty()) {
      result.out += "  " + wrong + "\n";
      result.exitCode = backupexit::kFailed;
      continue;
    }
    result.out += "  begun     " + shownSafely(manifest.begun) + "\n";
    result.out += "  files     " + fileList(manifest) + "\n";
    result.out += "  ended     " + endingOf(manifest) + "\n";
    result.out += "  restored  " +
                  (manifest.restored.empty() ? std::string("no") : shownSafely(manifest.restored)) +
                  "\n";
  }
  if (!list.problem.empty()) {
    result.err = "quelmark: backups that cannot be put in order:\n" + list.problem +
                 "Remove or rename them.\n";
    result.exitCode = backupexit::kFailed;
  }
  struct stat st {};
  if (backups.present() && ::fstatat(backups.fd(), kRestoring, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    result.out += "A restore was interrupted; quelmark --restore finishes it.\n";
  }
  return result;
}

BoardNow boardNowOf(Settings& settings) {
  BoardNow now;
  try {
    readSettingsFile(settings);
    Board board = boardOf(settings);
    auto bbs = std::make_unique<BbsState>();
    now.files = boardFilePaths(board, *bbs, settings);
  } catch (const Stop& stop) {
    StopState state;
    recordStop(state, stop);
    now.problem = errorReportLine(state);
  }
  now.drives = driveFolders(settings);
  return now;
}

BackupCommand restoreBackup(const std::string& runFolder, const BoardNow& board,
                            const std::optional<std::string>& name, bool force) {
  BackupState lockHolder;
  lockHolder.runFolder = runFolder;
  if (std::optional<Refusal> refusal = checkBeforeRun(lockHolder, false)) {
    return BackupCommand{"", refusal->message, refusal->exitCode};
  }
  const std::string backupsPath = backupsFolderOf(runFolder);
  BackupsFolder backups;
  if (std::string wrong = backups.open(runFolder, false); !wrong.empty()) {
    return failed(wrong + "; nothing was restored.");
  }
  if (!backups.present()) {
    return failed("there is no backup left to restore in " + shownSafely(backupsPath) + ".");
  }
  if (!board.problem.empty()) {
    return failed("this folder's settings name no board to restore (" + board.problem +
                  "); nothing was restored.");
  }
  BackupList list = listBackupFolders(backups);
  if (list.error != 0) {
    return failed("the backups cannot be read (" + describeFailure(list.error, backupsPath) + ")");
  }
  if (!list.problem.empty()) {
    return BackupCommand{"",
                         "quelmark: backups in " + shownSafely(backupsPath) +
                             " cannot be put in order:\n" + list.problem +
                             "Remove or rename them; nothing is guessed. Nothing was restored.\n",
                         backupexit::kFailed};
  }

  // The backup to put back and every newer one not yet restored, newest
  // first; or, to finish an interrupted restore, the ones it was putting back.
  std::vector<Loaded> range;
  std::optional<Restoring> note = readRestoring(backups.fd());
  // A restore cut off is finished first. One cut before it put anything
  // back is made again as it was asked (its files made ready are taken away
  // below, as any left over); one cut after is finished whatever the board.
  std::optional<std::vector<std::string>> resumed;
  const bool finishing = note && note->puttingBack;
  if (note) resumed = note->names;
  struct stat restoringStat {};
  if (!note && ::fstatat(backups.fd(), kRestoring, &restoringStat, AT_SYMLINK_NOFOLLOW) == 0) {
    // A note cut off before it was whole: the restore had not begun.
    if (S_ISLNK(restoringStat.st_mode)) {
      return failed(shownSafely(backupsPath) +
                    "/restoring is a symbolic link, which quelmark never follows; remove it. "
                    "Nothing was restored.");
    }
    ::unlinkat(backups.fd(), kRestoring, 0);
  }
  if (resumed) {
    force = force || finishing;
    for (const std::string& wanted : *resumed) {
      Loaded backup{wanted, {}};
      int error = 0;
      std::string wrong = readManifest(backups, wanted, backup.manifest, error);
      if (!wrong.empty()) {
        return failed("the interrupted restore cannot be finished: backup " + shownSafely(wanted) +
                      ": " + wrong + "; nothing was restored.");
      }
      range.push_back(std::move(backup));
    }
  } else {
    bool found = false;
    for (auto it = list.entries.rbegin(); it != list.entries.rend() && !found; ++it) {
      Loaded backup{it->name, {}};
      int error = 0;
      std::string wrong = readManifest(backups, it->name, backup.manifest, error);
      const bool wanted = name && *name == it->name;
      if (error == ENOENT && !wanted) continue;
      if (!wrong.empty()) {
        return failed("backup " + it->name + ": " + wrong + "; nothing was restored.");
      }
      if (backup.manifest.unchanged && !wanted) continue;
      if (!backup.manifest.restored.empty()) {
        if (wanted) {
          return failed("backup " + it->name + " was restored already (" +
                        backup.manifest.restored + "); nothing was restored.");
        }
        continue;
      }
      found = !name || wanted;
      range.push_back(std::move(backup));
    }
    if (!found) {
      return failed(name ? "there is no backup " + shownSafely(*name) + " in " +
                               shownSafely(backupsPath) + " (see --list-backups)."
                         : "there is no backup left to restore in " + shownSafely(backupsPath) +
                               ".");
    }
  }

  // Only this board: every manifest of the range must be of it.
  std::vector<std::string> roots = board.drives;
  roots.push_back(absolutePath(runFolder));
  for (const Loaded& backup : range) {
    if (std::string wrong = checkAgainstBoard(backup, board, runFolder, roots, backups);
        !wrong.empty()) {
      return failed(wrong + "; nothing was restored.");
    }
  }

  // Each file goes back to where the oldest run of the range found it; it
  // should be as the newest run that had it left it.
  Descriptors open;
  std::map<std::string, Item> items;
  for (const Loaded& backup : range) {
    for (const ManifestFile& file : backup.manifest.files) {
      auto [at, fresh] = items.try_emplace(file.hostPath);
      Item& item = at->second;
      if (fresh) {
        item.expected = file.after;
        item.expectedBy = backup.name;
      }
      item.dosName = file.dosName;
      item.hostPath = file.hostPath;
      item.copyOf = backup.name;
      item.before = file.before;
    }
  }
  for (auto& [path, item] : items) {
    const std::string copyShown = backupsPath + "/" + item.copyOf + "/" + item.dosName;
    int folder = open.keep(::openat(backups.fd(), item.copyOf.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    item.copy = folder < 0 ? -1
                           : open.keep(::openat(folder, item.dosName.c_str(),
                                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (item.copy < 0 || ::fstat(item.copy, &st) != 0) {
      return failed("the copy of " + item.dosName + " cannot be read (" +
                    describeFailure(errno, copyShown) +
                    (errno == ELOOP ? ": a symbolic link, which quelmark never follows" : "") +
                    "); nothing was restored.");
    }
    if (!S_ISREG(st.st_mode) || (st.st_uid != geteuid() && st.st_uid != 0) ||
        (st.st_mode & 022) != 0) {
      return failed("the copy " + shownSafely(copyShown) +
                    " is not a file of quelmark's own user that no other may write; nothing was "
                    "restored.");
    }
    item.folder =
        open.keep(::open(parentOf(item.hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (item.folder < 0) {
      return failed("the folder of " + item.dosName + " cannot be opened (" +
                    describeFailure(errno, parentOf(item.hostPath)) + "); nothing was restored.");
    }
    const std::string base = item.hostPath.substr(item.hostPath.find_last_of('/') + 1);
    item.board = open.keep(
        ::openat(item.folder, base.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (item.board < 0 && errno != ENOENT) {
      return failed(item.dosName + " cannot be opened for writing (" +
                    describeFailure(errno, item.hostPath) + "); nothing was restored.");
    }
    // The locks a run takes: no run or restore from any folder is at work on it.
    if (item.board >= 0) {
      if (int e = lockWholeFile(item.board); e != 0) {
        return failed(item.dosName + " (" + shownSafely(item.hostPath) + ") is in use" +
                      (e == EAGAIN
                           ? ": a run or a restore holds it, here or in another folder. "
                             "Wait until it ends"
                           : " and cannot be locked (" + std::string(std::strerror(e)) + ")") +
                      "; nothing was restored.");
      }
      if (::fstat(item.board, &st) != 0 || !S_ISREG(st.st_mode)) {
        return failed(shownSafely(item.hostPath) + " is not a file; nothing was restored.");
      }
    }
    item.temporary = temporaryName(item);
  }
  // The note first, so that a cut from here on leaves no file made ready
  // without a word of it.
  if (int e = writeFileAt(backups.fd(), kRestoring, encodeRestoring(range, finishing)); e != 0) {
    return failed("the restore cannot be noted (" +
                  describeFailure(e, backupsPath + "/" + kRestoring) + "); nothing was restored.");
  }
  auto removeTemporaries = [&] {
    for (auto& [path, item] : items) {
      if (item.temporaryMade) ::unlinkat(item.folder, item.temporary.c_str(), 0);
      item.temporaryMade = false;
    }
  };
  // A failure before the first file is put back has changed nothing: no
  // restore is left to finish.
  auto stopBefore = [&](const std::string& message) {
    removeTemporaries();
    if (!finishing) ::unlinkat(backups.fd(), kRestoring, 0);
    return failed(message + "; nothing was restored.");
  };
  auto stopHere = [&](const std::string& report, const std::string& message) {
    removeTemporaries();
    return BackupCommand{report,
                         "quelmark: " + message +
                             "; quelmark --restore finishes the restore once that is put right.\n",
                         backupexit::kFailed};
  };

  // The board files as they are now, hashed while the new files are made
  // ready beside them: the two reads of a restore at once.
  struct Now {
    int error = 0;
    FileIdentity identity;
  };
  std::vector<Item*> order;
  for (auto& [path, item] : items) order.push_back(&item);
  std::vector<Now> now(order.size());
  std::thread hashing([&] {
    for (std::size_t i = 0; i < order.size(); ++i) {
      now[i].error =
          order[i]->board >= 0 ? identifyOpenFile(order[i]->board, now[i].identity) : ENOENT;
    }
  });
  std::string unready;
  for (Item* item : order) {
    // One left by a restore that was cut off goes first.
    ::unlinkat(item->folder, item->temporary.c_str(), 0);
    if (!unready.empty()) continue;
    struct stat st {};
    const bool exists = item->board >= 0 && ::fstat(item->board, &st) == 0;
    // A file of another owner that we may only write goes back in place.
    const bool withOwner = exists && (st.st_uid != geteuid() || st.st_gid != getegid());
    FileIdentity written;
    int fd = -1;
    int e = prepareReplacement(item->copy, item->folder, item->temporary, item->before, withOwner,
                               written, fd);
    if (exists && (e == EPERM || e == EACCES)) {
      item->inPlace = true;
      e = identifyOpenFile(item->copy, written);
    } else if (e == 0) {
      open.keep(fd);
      item->temporaryMade = true;
      e = lockWholeFile(fd);
    }
    if (e != 0) {
      unready = item->dosName + " cannot be written anew (" +
                describeFailure(e, parentOf(item->hostPath) + "/" + item->temporary) + ")";
    } else if (!sameContent(written, item->before)) {
      unready = "the copy " + shownSafely(backupsPath + "/" + item->copyOf + "/" + item->dosName) +
                " is not the file the manifest knows (damaged)";
    }
  }
  hashing.join();
  if (!unready.empty()) return stopBefore(unready);
  std::string changed;
  for (std::size_t i = 0; i < order.size(); ++i) {
    Item& item = *order[i];
    int e = now[i].error;
    if (e != 0 && e != ENOENT) {
      return stopBefore(item.dosName + " cannot be read (" + describeFailure(e, item.hostPath) +
                        ")");
    }
    item.already = e == 0 && sameContent(now[i].identity, item.before);
    if (item.already && item.temporaryMade) {
      ::unlinkat(item.folder, item.temporary.c_str(), 0);
      item.temporaryMade = false;
    }
    if (!item.already && item.expected &&
        (e != 0 || !sameContent(now[i].identity, *item.expected))) {
      changed +=
          "  " + item.dosName + " (" + shownSafely(item.hostPath) + ") " +
          (e != 0 ? "is missing" : "is not as the run of backup " + item.expectedBy + " left it") +
          "\n";
    }
  }
  if (!changed.empty() && !force) {
    removeTemporaries();
    ::unlinkat(backups.fd(), kRestoring, 0);
    return BackupCommand{
        "",
        "quelmark: board files changed after the run, so putting the backup back would throw "
        "those changes away:\n" +
            changed +
            "Nothing was restored. quelmark --restore --force puts the backup back anyway.\n",
        backupexit::kFailed};
  }
  for (const Loaded& backup : range) {
    if (faccessat(backups.fd(), backup.name.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      return stopBefore("backup " + backup.name + " could not be marked restored (" +
                        describeFailure(errno, backupsPath + "/" + backup.name) + ")");
    }
  }
  // From here on the next --restore finishes what this one leaves.
  if (!finishing) {
    if (int e = writeFileAt(backups.fd(), kRestoring, encodeRestoring(range, true)); e != 0) {
      return stopBefore("the restore cannot be noted (" +
                        describeFailure(e, backupsPath + "/" + kRestoring) + ")");
    }
  }
  std::string report = "Restored backup " + range.back().name + " (the run of " +
                       shownSafely(range.back().manifest.begun) + ", " +
                       endingOf(range.back().manifest) + "):\n";
  if (resumed) report = "Finished the interrupted restore of backup " + range.back().name + ":\n";
  for (auto& [path, item] : items) {
    if (item.already) {
      report +=
          "  " + item.dosName + " was already as before: " + shownSafely(item.hostPath) + "\n";
      continue;
    }
    int e = 0;
    if (item.inPlace) {
      FileIdentity written;
      e = overwriteInPlace(item.copy, item.board, written);
      if (e == 0 && !sameContent(written, item.before)) e = EIO;
    } else {
      const std::string base = item.hostPath.substr(item.hostPath.find_last_of('/') + 1);
      e = ::renameat(item.folder, item.temporary.c_str(), item.folder, base.c_str()) == 0
              ? (::fsync(item.folder) == 0 ? 0 : errno)
              : errno;
      if (e == 0) item.temporaryMade = false;
    }
    if (e != 0) {
      return stopHere(report, item.dosName + " could not be put back (" +
                                  describeFailure(e, item.hostPath) + ")");
    }
    report += "  " + item.dosName +
              (item.inPlace ? " written back in place (its owner kept): " : " put back: ") +
              shownSafely(item.hostPath) + "\n";
  }
  // Newest first, so that a file or a directory inside another goes first.
  std::size_t removed = 0;
  for (const Loaded& backup : range) {
    std::vector<std::string> directories, files;
    madeBy(backups, backup, directories, files);
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      struct stat st {};
      if (!lexicallyUnder(*it, roots) || ::lstat(it->c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode) && st.st_size == 0) {
        ::unlink(it->c_str());
      } else {
        report += "  kept the file " + shownSafely(*it) + ": not empty\n";
      }
    }
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
      if (!lexicallyUnder(*it, roots)) {
        report += "  kept the directory " + shownSafely(*it) + ": outside the board\n";
      } else if (::rmdir(it->c_str()) == 0) {
        ++removed;
      } else if (errno != ENOENT) {
        report += "  kept the directory " + shownSafely(*it) + ": " +
                  (errno == ENOTEMPTY || errno == EEXIST ? std::string("not empty")
                                                         : std::string(std::strerror(errno))) +
                  "\n";
      }
    }
  }
  report += "  removed " + std::to_string(removed) +
            (removed == 1 ? " directory" : " directories") + " the run made\n";
  const std::string when = timeNow();
  std::string unmarked;
  for (Loaded& backup : range) {
    if (backup.manifest.restored.empty()) backup.manifest.restored = when;
    int folder = ::openat(backups.fd(), backup.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int e = folder < 0 ? errno : writeFileAt(folder, "manifest", encodeManifest(backup.manifest));
    if (folder >= 0) ::close(folder);
    if (e != 0) {
      unmarked += "quelmark: backup " + backup.name + " could not be marked restored (" +
                  describeFailure(e, backupsPath + "/" + backup.name + "/manifest") + ").\n";
    }
    if (&backup != &range.back())
      report += "  also undone: the later run of backup " + backup.name + "\n";
  }
  if (unmarked.empty()) {
    ::unlinkat(backups.fd(), kRestoring, 0);
    ::fsync(backups.fd());
  }
  return BackupCommand{report, unmarked, unmarked.empty() ? 0 : backupexit::kFailed};
}

}  // namespace quelmark
