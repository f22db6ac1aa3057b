// The way back: every run keeps the board files it opens for writing as
// they were, in a folder of its own under backups/ in the run folder, and
// `quelmark --restore` puts them back.
//
//   backups/                     the sysop's alone (0700), never a link
//     000042-20261224-160937/    sequence number (the largest + 1), then
//       manifest                 the run's UTC time for the eye
//       MBASES.DAT, AREAFILE.GE... the copies, by their DOS names
//       journal                  each directory and file the run makes,
//                                noted before it makes it, and the base
//                                in hand
//     restoring                  while a restore is under way
//
// The copies, the manifest saying "begun" and the folders are on disk
// before the run's first change to the board; at the end the board files
// are flushed, then the manifest says how the run ended. A manifest that
// is begun and never ended tells of a run that was killed or lost power.
// Order is by sequence number alone, never by a clock. Everything under
// backups/ is opened relative to it without following a link.
#ifndef QUELMARK_BACKUP_BACKUP_H_
#define QUELMARK_BACKUP_BACKUP_H_

#include <cstdint>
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
  std::uint64_t sequence = 0;  // as in its folder's name
  std::string runFolder;       // where the run ran, absolute
  std::string folderId;        // that folder's device and inode, "2049:131074"
  std::string begun;           // "2026-12-24 16:09:37 UTC"
  std::vector<ManifestFile> files;
  std::vector<std::string> directories;  // made by the run, absolute
  std::vector<std::string> madeFiles;    // files made by the run, absolute
  bool ended = false;
  int exitCode = 0;
  std::string ending;      // "normal end", the error line, or "broken off with ..."
  bool unchanged = false;  // the run changed nothing: its folder goes at once
  std::string restored;    // the time of the restore, empty before
};

std::string encodeManifest(const Manifest& manifest);
// Gives "" or what is wrong with the text (a damaged or edited manifest).
std::string decodeManifest(std::string_view text, Manifest& manifest);

// backups/ in the run folder.
std::string backupsFolderOf(const std::string& runFolder);
// A run folder's device and inode, as a manifest keeps them; "" where it
// cannot be looked at.
std::string folderIdOf(const std::string& runFolder);

// backups/ in a run folder, opened without following a link and checked
// to be the sysop's alone.
class BackupsFolder {
 public:
  BackupsFolder() = default;
  BackupsFolder(const BackupsFolder&) = delete;
  BackupsFolder& operator=(const BackupsFolder&) = delete;
  ~BackupsFolder();
  // Gives "" or why it cannot be used, as a sentence for the sysop; with
  // `create` a missing one is made. A missing one is no failure.
  std::string open(const std::string& runFolder, bool create);
  bool present() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  int error_ = 0;  // the errno behind a failed open
  std::string path_;
};

struct BackupEntry {
  std::string name;
  std::uint64_t sequence = 0;
};
struct BackupList {
  std::vector<BackupEntry> entries;  // by sequence, oldest first
  // Folders of ours without a number or sharing one, named, for the sysop
  // to put right; "" when there are none.
  std::string problem;
  int error = 0;  // the listing's errno
};
BackupList listBackupFolders(const BackupsFolder& backups);
// The backup folders' names by sequence, oldest first (for tools and tests).
std::vector<std::string> backupNames(const std::string& runFolder, int& error);
// Reads and checks backups/NAME/manifest. Gives "" or what is wrong; ENOENT
// in `error` for a folder without one (a run that ended before it had
// changed anything).
std::string readManifest(const BackupsFolder& backups, const std::string& name, Manifest& manifest,
                         int& error);
std::string readManifest(const std::string& runFolder, const std::string& name, Manifest& manifest,
                         int& error);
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
  BackupsFolder backups;
  std::string name;  // the backup's folder name once begun
  Manifest manifest;
  int folder = -1;   // the backup's folder, open while the run lasts
  int journal = -1;  // its journal, likewise
  // The backup the run leaves, once it has ended ("" for none, or one
  // removed because the run changed nothing).
  std::string leftName;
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
// Before the run makes a message directory, or a file of the board.
void noteNewDirectory(BackupState& state, const std::string& hostPath);
void noteNewFile(BackupState& state, const std::string& hostPath);
void noteDirectoryMade(BackupState& state, const std::string& hostPath);
void noteFileMade(BackupState& state, const std::string& hostPath);
// Before the run writes anything of a base, so that a kill can be told.
void noteBaseInHand(BackupState& state, std::uint64_t number, std::string_view tag);
// At every end of a begun backup: the board files flushed, then the manifest
// says how the run ended; a run that changed nothing takes its backup
// away; after a normal end the oldest backups beyond the kept ones go. A
// failure stops with the host's code.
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

// What this run folder's settings name now: the only files a restore may
// write, and the drives under which it may remove what a run made.
struct BoardNow {
  std::vector<BoardFile> files;
  std::vector<std::string> drives;  // host folders, absolute
  std::string problem;              // why the settings name no board, or ""
};
// Resolves the settings as a run does, opening nothing for writing.
BoardNow boardNowOf(Settings& settings);
// The newest backup not restored, or `name` and every later one; an
// interrupted restore is finished first.
BackupCommand restoreBackup(const std::string& runFolder, const BoardNow& board,
                            const std::optional<std::string>& name, bool force);

}  // namespace quelmark

#endif  // QUELMARK_BACKUP_BACKUP_H_
