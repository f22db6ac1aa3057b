// Paths in DOS form on the host. This module is the only place that knows
// the host's path form: every open, existence test and directory creation
// of the program goes through it.
//
//   /home/x/y     a host path: never cut, looked up without case
//   C:\RG\DATA\   drive C: is the host directory of the DRIVEC setting
//   \RG\DATA      rooted on drive C:
//   RG\DATA       relative to the current directory
//
// '\' and '/' both separate components. Each component of a DOS-form path
// is cut to 8.3 as DOS does, and each component is found in its directory
// without regard to the case of a to z (the exact name wins, else the first
// match in name order); a component that does not exist keeps its case.
// `..` in a DOS path with a drive never climbs above the drive's directory.
#ifndef QUELMARK_PLATFORM_PATHS_H_
#define QUELMARK_PLATFORM_PATHS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/directory_index.h"
#include "platform/overlay.h"
#include "text/text.h"

namespace quelmark {

struct PathMap {
  // Host directory of each drive letter A to Z, as the DRIVEX keys give it.
  std::array<std::optional<std::string>, 26> drives;
  // The host directory that relative paths (and relative DRIVEX values)
  // start from; the process's current directory in a real run.
  std::string currentDir = ".";
  // Set for a dry run: writes and new directories go here, not to disk.
  Overlay* overlay = nullptr;
  // What the lookups have read of the disk (under an overlay, the overlay's
  // own index serves instead). A cache, so it changes under a const map.
  mutable DirectoryIndex listings;
  // Why the latest open or new directory failed, which stops the run: for
  // the reason below its error line.
  mutable std::optional<PathFailure> failure;
};

struct HostPath {
  std::string path;  // valid when error is 0
  // 15 for a drive without a DRIVEX key, 3 for a NUL in it, or the code of
  // a directory on the way that cannot be read (4 or 5 as a rule).
  std::int16_t error = 0;
  // That directory and its errno.
  std::string unreadable;
  int hostError = 0;
};

// Cuts one DOS name to 8 characters before its first dot and 3 after it; a
// name that ends in its only dot has no extension ("GEN." is "GEN").
std::string cutToDosName(std::string_view component);

// Whether DOS takes the name for a device, which no file or folder can
// bear: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 or CLOCK$, in any
// case, with or without an extension ("nul.txt" too).
bool isDosDeviceName(std::string_view component);

HostPath resolvePath(const PathMap& map, const Text& path);
// Why resolvePath gave `host` for `path`, in words.
std::string unmappedReason(const Text& path, const HostPath& host);
// Keeps why an open or a new directory failed in map.failure.
void noteFailure(const PathMap& map, const Text& name, const std::string& hostPath,
                 const std::string& reason);

// True when an entry of any kind (file, directory, hidden) has that name;
// false for any failure on the way. The second form takes the path as
// resolvePath gave it, so that a test and a creation share one lookup.
bool fileExists(const PathMap& map, const Text& path);
bool fileExists(const PathMap& map, const HostPath& host);

// Creates the last level of the path; its parent must exist. Gives 0 or the
// host error code (3 for a missing parent, 5 for an entry that exists). The
// second form makes it at `host`, which resolvePath gave for `path`.
std::int16_t makeDirectory(const PathMap& map, const Text& path);
std::int16_t makeDirectory(const PathMap& map, const Text& path, const HostPath& host);

// Creates an empty file at `host`, which resolvePath gave for `path`; its
// directory must exist. Gives 0 or the host error code (5 for an entry of
// that name, which is left as it is).
std::int16_t makeEmptyFile(const PathMap& map, const Text& path, const HostPath& host);

// The system's code for errno after a failed operation on `hostPath`
// (2 or 3 for a missing entry, by whether its directory exists).
std::int16_t hostErrorCode(int error, const std::string& hostPath);

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_PATHS_H_
