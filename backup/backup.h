// The way back: every run keeps the board files it opens for writing as
// they were, in a folder of its own under backups/ in the run folder, and
// `quelmark --restore` puts them back.
//
//   backups/20261224-160937/     named by the run's UTC time (-2, -3, ...
//     manifest                   for more runs in one second)
//     MBASES.DAT, AREAFILE.GE... the copies, by their DOS names
//     directories                each message directory, noted before the
//                                run makes it
//
// The copies, the manifest saying "begun" and the folders are on disk
// before the run's first change to the board; at the end the board files
// are flushed, then the manifest says how the run ended. A manifest that
// is begun and never ended tells of a run that was killed or lost power.
#ifndef QUELMARK_BACKUP_BACKUP_H_
#define QUELMARK_BACKUP_BACKUP_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "platform/durable.h"
#include "platform/stop.h"

namespace quelmark {

// Backups kept after a run that ended normally.
inline constexpr std::size_t kBackupsKept = 10;

struct ManifestFile {
  std::string dosName;   // MBASES.DAT, MSGAREA.DAT, AREAFILE.GE or AREAFILE.GEX
  std::string hostPath;  // absolute
  FileIdentity before;
  std::optional<FileIdentity> after;  // size and SHA-256 only
};

struct Manifest {
  std::string begun;  // "2026-12-24 16:09:37 UTC"
  std::vector<ManifestFile> files;
  std::vector<std::string> directories;  // made by the run, absolute
  bool ended = false;
  int exitCode = 0;
  std::string ending;    // "normal end", the error line, or "broken off with ..."
  std::string restored;  // the time of the restore, empty before
};

std::string encodeManifest(const Manifest& manifest);
// Gives "" or what is wrong with the text (a damaged or edited manifest).
std::string decodeManifest(std::string_view text, Manifest& manifest);

// backups/ in the run folder.
std::string backupsFolderOf(const std::string& runFolder);
// The backup folders' names, oldest first; other entries of backups/ are
// not ours. No backups/ is none; `error` is the errno of another failure.
std::vector<std::string> backupNames(const std::string& runFolder, int& error);
// Reads and checks backups/NAME/manifest. Gives "" or what is wrong; ENOENT
// in `error` for a folder without one (a run that ended before it had
// changed anything).
std::string readManifest(const std::string& folder, Manifest& manifest, int& error);
// "PATH: the host's text of the error", the path shown safely.
std::string describeFailure(int error, const std::string& path);
// Now, as the manifest writes times.
std::string timeNow();

struct BackupState {
  bool wanted = false;    // a real run; tests and the dry run leave it off
  std::string runFolder;  // where backups/ is
  // The files a backup takes, known once the run has opened them (before
  // its first change), also when none is wanted.
  std::optional<std::vector<BoardFile>> files;
  FolderLock runLock;  // held for the whole run
  std::string name;    // the backup's folder name once begun
  Manifest manifest;
  int journal = -1;  // the directories file, open while the run lasts
  // What went wrong with the backup itself, for standard error.
  std::string problem;
  ~BackupState();
};

struct Refusal {
  std::string message;  // for standard error
  int exitCode = 0;
};
// The check before a run reads anything: the run folder's lock, that
// backups can be made there, and the newest backup's end. Gives nothing
// when the run may start (the lock then held in `state`). With `backups`
// false only the lock is asked for.
std::optional<Refusal> checkBeforeRun(BackupState& state, bool backups);

// Before the first change: the copies, the manifest and the folders, on
// disk. A failure stops the run (with the host's code) and leaves no
// backup folder behind.
void beginBackup(BackupState& state);
// Before the run makes a message directory.
void noteNewDirectory(BackupState& state, const std::string& hostPath);
void noteDirectoryMade(BackupState& state, const std::string& hostPath);
// At every end of a begun backup: the board files flushed, then the manifest
// says how the run ended; after a normal end the oldest backups beyond the
// kept ones go. A failure stops with the host's code.
void finishBackup(BackupState& state, const StopState& stop);

// The folder name a backup begun now would take ("" where backups/ cannot
// be read), for the dry run.
std::string nextBackupName(const std::string& runFolder);

struct BackupCommand {
  std::string out;  // for standard output
  std::string err;  // for standard error
  int exitCode = 0;
};
BackupCommand listBackups(const std::string& runFolder);
// The newest backup not restored, or `name`.
BackupCommand restoreBackup(const std::string& runFolder, const std::optional<std::string>& name,
                            bool force);

}  // namespace quelmark

#endif  // QUELMARK_BACKUP_BACKUP_H_
