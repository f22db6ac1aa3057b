// quelmark --list-backups and --restore. A restore first reads and checks
// everything it needs (the manifests, every copy against its hash, every
// board file against what the runs left), then writes each file anew
// beside the old one, and only when all of them are ready renames them
// over the board's: so a failure before that point leaves the board as it
// was, and a failure after it leaves every file either old or restored,
// which a second --restore then finishes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "backup/backup.h"
#include "text/glyphs.h"

namespace quelmark {

namespace {

struct Loaded {
  std::string name;
  std::string folder;
  Manifest manifest;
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

// The directories a run made: from its manifest once it ended, else from
// the note it made before each.
std::vector<std::string> directoriesOf(const Loaded& backup) {
  if (backup.manifest.ended) return backup.manifest.directories;
  std::vector<std::string> directories;
  std::ifstream in(backup.folder + "/directories");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() == '/') directories.push_back(line);
  }
  return directories;
}

bool sameContent(const FileIdentity& a, const FileIdentity& b) {
  return a.size == b.size && a.sha256 == b.sha256;
}

// What the restore does with one board file.
struct Item {
  std::string dosName;
  std::string hostPath;  // the file itself, links followed
  std::string copy;      // in the oldest backup of the restore that has it
  FileIdentity before;
  std::optional<FileIdentity> expected;  // what the newest run left, if it ended
  std::string expectedBy;                // that backup's name
  std::string temporary;
  bool already = false;  // already as it was before
};

}  // namespace

BackupCommand listBackups(const std::string& runFolder) {
  int error = 0;
  std::vector<std::string> names = backupNames(runFolder, error);
  if (error != 0) {
    return failed("the backups cannot be read (" +
                  describeFailure(error, backupsFolderOf(runFolder)) + ")");
  }
  BackupCommand result;
  if (names.empty())
    result.out = "No backups in " + shownSafely(backupsFolderOf(runFolder)) + ".\n";
  for (const std::string& name : names) {
    Manifest manifest;
    std::string wrong = readManifest(backupsFolderOf(runFolder) + "/" + name, manifest, error);
    result.out += name + "\n";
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
  return result;
}

BackupCommand restoreBackup(const std::string& runFolder, const std::optional<std::string>& name,
                            bool force) {
  BackupState lockHolder;
  lockHolder.runFolder = runFolder;
  if (std::optional<Refusal> refusal = checkBeforeRun(lockHolder, false)) {
    return BackupCommand{"", refusal->message, refusal->exitCode};
  }
  int error = 0;
  std::vector<std::string> names = backupNames(runFolder, error);
  if (error != 0) {
    return failed("the backups cannot be read (" +
                  describeFailure(error, backupsFolderOf(runFolder)) + ")");
  }
  // The backup to put back and every newer one not yet restored, newest first.
  std::vector<Loaded> range;
  bool found = false;
  for (auto it = names.rbegin(); it != names.rend() && !found; ++it) {
    Loaded backup{*it, backupsFolderOf(runFolder) + "/" + *it, {}};
    std::string wrong = readManifest(backup.folder, backup.manifest, error);
    const bool wanted = name && *name == *it;
    if (error == ENOENT && !wanted) continue;
    if (!wrong.empty()) return failed("backup " + *it + ": " + wrong + "; nothing was restored.");
    if (!backup.manifest.restored.empty()) {
      if (wanted) {
        return failed("backup " + *it + " was restored already (" + backup.manifest.restored +
                      "); nothing was restored.");
      }
      continue;
    }
    found = !name || wanted;
    range.push_back(std::move(backup));
  }
  if (!found) {
    return failed(name ? "there is no backup " + shownSafely(*name) + " in " +
                             shownSafely(backupsFolderOf(runFolder)) + " (see --list-backups)."
                       : "there is no backup left to restore in " +
                             shownSafely(backupsFolderOf(runFolder)) + ".");
  }

  // Each file goes back to where the oldest run of the range found it; it
  // should be as the newest run that had it left it.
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
      item.hostPath = absolutePath(file.hostPath);
      item.copy = backup.folder + "/" + file.dosName;
      item.before = file.before;
    }
  }
  std::string changed;
  for (auto& [path, item] : items) {
    FileIdentity copy;
    if (int e = identifyFile(item.copy, copy); e != 0) {
      return failed("the copy of " + item.dosName + " cannot be read (" +
                    describeFailure(e, item.copy) + "); nothing was restored.");
    }
    if (!sameContent(copy, item.before)) {
      return failed("the copy " + shownSafely(item.copy) +
                    " is not the file the manifest knows (damaged); nothing was restored.");
    }
    FileIdentity now;
    int e = identifyFile(item.hostPath, now);
    if (e != 0 && e != ENOENT) {
      return failed(item.dosName + " cannot be read (" + describeFailure(e, item.hostPath) +
                    "); nothing was restored.");
    }
    item.already = e == 0 && sameContent(now, item.before);
    if (!item.already && item.expected && (e != 0 || !sameContent(now, *item.expected))) {
      changed +=
          "  " + item.dosName + " (" + shownSafely(item.hostPath) + ") " +
          (e != 0 ? "is missing" : "is not as the run of backup " + item.expectedBy + " left it") +
          "\n";
    }
  }
  if (!changed.empty() && !force) {
    return BackupCommand{
        "",
        "quelmark: board files changed after the run, so putting the backup back would throw "
        "those changes away:\n" +
            changed +
            "Nothing was restored. quelmark --restore --force puts the backup back anyway.\n",
        backupexit::kFailed};
  }
  for (const Loaded& backup : range) {
    if (faccessat(AT_FDCWD, backup.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      return failed("backup " + backup.name + " could not be marked restored (" +
                    describeFailure(errno, backup.folder) + "); nothing was restored.");
    }
  }

  // Every new file ready beside its old one before any is put in its place.
  auto removeTemporaries = [&] {
    for (auto& [path, item] : items) {
      if (!item.temporary.empty()) ::unlink(item.temporary.c_str());
    }
  };
  for (auto& [path, item] : items) {
    if (item.already) continue;
    item.temporary = parentOf(item.hostPath) + "/." + item.dosName + ".quelmark-restore";
    ::unlink(item.temporary.c_str());  // left by a restore that was cut off
    if (int e = prepareReplacement(item.copy, item.temporary, item.before); e != 0) {
      std::string temporary = item.temporary;
      item.temporary.clear();
      removeTemporaries();
      return failed(item.dosName + " cannot be written anew (" + describeFailure(e, temporary) +
                    "); nothing was restored.");
    }
  }
  std::string report = "Restored backup " + range.back().name + " (the run of " +
                       shownSafely(range.back().manifest.begun) + ", " +
                       endingOf(range.back().manifest) + "):\n";
  for (auto& [path, item] : items) {
    if (!item.already) {
      int e = ::rename(item.temporary.c_str(), item.hostPath.c_str()) == 0
                  ? syncPath(parentOf(item.hostPath))
                  : errno;
      if (e != 0) {
        removeTemporaries();
        return BackupCommand{report,
                             "quelmark: " + item.dosName + " could not be put in place (" +
                                 describeFailure(e, item.hostPath) +
                                 "); run quelmark --restore again to finish.\n",
                             backupexit::kFailed};
      }
      item.temporary.clear();
    }
    report += "  " + item.dosName + (item.already ? " was already as before: " : " put back: ") +
              shownSafely(item.hostPath) + "\n";
  }
  // Newest first, so that a directory inside another goes first.
  std::size_t removed = 0;
  for (const Loaded& backup : range) {
    std::vector<std::string> directories = directoriesOf(backup);
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
      if (::rmdir(it->c_str()) == 0) {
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
    backup.manifest.restored = when;
    if (int e = writeFileDurably(backup.folder + "/manifest", encodeManifest(backup.manifest));
        e != 0) {
      unmarked += "quelmark: backup " + backup.name + " could not be marked restored (" +
                  describeFailure(e, backup.folder + "/manifest") + ").\n";
    }
    if (&backup != &range.back())
      report += "  also undone: the later run of backup " + backup.name + "\n";
  }
  return BackupCommand{report, unmarked, unmarked.empty() ? 0 : backupexit::kFailed};
}

}  // namespace quelmark
