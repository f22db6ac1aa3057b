/*
 * Turns DOS names into host paths and makes or checks entries there. resolvePath picks a base
 * directory, then finds each component on the host, exact name first and case-blind through the
 * directory index second; a HostPath with a nonzero error has an empty path. The functions that
 * create entries take that result, act on the disk or only record the entry in the overlay, note a
 * failure in the map, and on success enter the new name in the index that later lookups use.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace quelmark {

namespace {

std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      // Empty parts are dropped, so `A\\B` and `A\B\` both give A and B.
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

DirectoryIndex& indexOf(const PathMap& map) {
  // Under an overlay the entries made go into its own index, and the map's index does not get
  // names that are not on disk.
  return map.overlay != nullptr ? map.overlay->listings : map.listings;
}

// The name under which `component` exists in `directory` into `name`: the
// exact name if it is there, else the first case-blind match in name order,
// else the component as written. Gives 0 or the errno of a directory that
// cannot be read.
int findEntry(const PathMap& map, const std::string& directory, const std::string& component,
              std::string& name) {
  name = component;
  if (component == "." || component == "..") return 0;
  std::string exact = directory + "/" + component;
  struct stat st {};
  // lstat, so that a symbolic link counts as present even when its target is missing. Directories
  // known only to the overlay fail here and are left to the index.
  if (lstat(exact.c_str(), &st) == 0) return 0;
  return indexOf(map).find(directory, component, name);
}

}  // namespace

std::string cutToDosName(std::string_view component) {
  if (component == "." || component == "..") return std::string(component);
  std::size_t dot = component.find('.');
  // The first dot splits the name: `LONGFILENAME.TEXT` becomes `LONGFILE.TEX`, and `A.B.CDE`
  // becomes `A.B.C`. Without a dot, `dot` is npos and the limit of 8 holds; a dot at the very end
  // is dropped.
  std::string name(component.substr(0, std::min<std::size_t>(dot, 8)));
  if (dot != std::string_view::npos && dot + 1 < component.size()) {
    name += '.';
    name.append(component.substr(dot + 1, 3));
  }
  return name;
}

bool isDosDeviceName(std::string_view component) {
  std::string name = cutToDosName(component);
  // The extension does not matter: `con.txt` is compared as `CON`. `COM1` to `COM9` match below,
  // `COM0` and `COM10` do not.
  name.resize(std::min(name.find('.'), name.size()));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CLOCK$") {
    return true;
  }
  return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) &&
         name[3] >= '1' && name[3] <= '9';
}

HostPath resolvePath(const PathMap& map, const Text& text) {
  std::string_view path = text.view();
  // No host name can hold a NUL, and the host would end the name there.
  if (path.find('\0') != std::string_view::npos) return HostPath{"", 3, "", 0};
  std::string base;
  bool dosForm = true;
  std::optional<int> drive;
  // Taken before the path is split, which loses the slash; it is put back on the host path at the
  // end.
  bool trailing = !path.empty() && (path.back() == '\\' || path.back() == '/');
  if (!path.empty() && path.front() == '/') {
    // A leading `/` marks a host path: its components are not cut to DOS length, though they are
    // still matched case-blind.
    dosForm = false;
    base = "";
  } else {
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
      // Setting bit 0x20 lowers an ASCII letter, so `C` and `c` both give 2. What follows the
      // colon starts at the drive's directory with or without a backslash: `C:X` and `C:\X`
      // resolve alike.
      drive = (path[0] | 0x20) - 'a';
      path.remove_prefix(2);
    } else if (!path.empty() && path.front() == '\\') {
      drive = 2;  // C:, the current drive
    }
    if (drive) {
      const auto& root = map.drives[static_cast<std::size_t>(*drive)];
      if (!root) return HostPath{"", 15, "", 0};
      // A drive's directory that is not absolute is taken from the current directory.
      base = root->empty() || root->front() == '/' ? *root : map.currentDir + "/" + *root;
      if (base.empty()) base = "/";
    } else {
      base = map.currentDir;
    }
  }
  std::string host = base;
  // Where each component of a path on a drive begins, so that `..` takes
  // the last one off, never the drive's directory: on DOS `C:\..` is `C:\`.
  std::vector<std::size_t> starts;
  for (const std::string& raw : splitComponents(path)) {
    std::string component = dosForm ? cutToDosName(raw) : raw;
    if (drive && (component == "." || component == "..")) {
      if (component == ".." && !starts.empty()) {
        // With the base `/d`, `A` records 2 and makes `/d/A`; `..` cuts back to length 2, giving
        // `/d`. When `starts` is empty, `..` does nothing. Without a drive letter or leading
        // backslash, `..` is appended as it is and left to the host.
        host.resize(starts.back());
        starts.pop_back();
      }
      continue;
    }
    std::string directory = host.empty() ? "/" : host;
    std::string name;
    if (int error = findEntry(map, directory, component, name); error != 0) {
      return HostPath{"", hostErrorCode(error, directory), directory, error};
    }
    starts.push_back(host.size());
    // The test keeps a base of `/` from giving `//NAME`.
    if (host.empty() || host.back() != '/') host += "/";
    host += name;
  }
  if (host.empty()) host = "/";
  if (trailing && host.back() != '/') host += "/";
  return HostPath{host, 0, "", 0};
}

std::string unmappedReason(const Text& path, const HostPath& host) {
  // Tested first, because the code of an unreadable directory comes from hostErrorCode and does
  // not tell the cases apart by itself.
  if (host.hostError != 0) {
    return "the directory " + host.unreadable + " cannot be read: " + std::strerror(host.hostError);
  }
  if (host.error != 15) return "the name holds a NUL byte, which no host name can";
  std::string_view name = path.view();
  // Without a colon, only a leading backslash selects a drive, and resolvePath takes that as C.
  char drive = name.size() >= 2 && name[1] == ':' ? name[0] : 'C';
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  return std::string("drive ") + drive + ": has no DRIVE" + drive + " key in quelmark.ini";
}

void noteFailure(const PathMap& map, const Text& name, const std::string& hostPath,
                 const std::string& reason) {
  // Replaces the failure noted before, so the map holds just the latest one.
  map.failure = PathFailure{name.str(), hostPath, reason};
}

namespace {

std::string withoutTrailingSlash(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

std::string parentOf(const std::string& name) {
  std::size_t slash = name.find_last_of('/');
  // `A` gives `.`, `/A` gives `/` and `/A/B` gives `/A`. A trailing slash would count as a
  // separator: `/A/B/` gives `/A/B`.
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

bool existsOnHost(const PathMap& map, const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0 ||
         (map.overlay != nullptr &&
          (map.overlay->directories.count(name) != 0 || map.overlay->madeFiles.count(name) != 0));
}

// The checks mkdir or an exclusive create would make, for an entry that is
// only recorded in `made`; a failure leaves its reason in words in `reason`.
std::int16_t recordEntry(Overlay& overlay, const PathMap& map, const std::string& name,
                         std::set<std::string>& made, std::string& reason) {
  if (existsOnHost(map, name)) {
    reason = "an entry of that name exists";
    return 5;
  }
  std::string parent = parentOf(name);
  // A parent made earlier under the overlay is not on disk, so the host checks would refuse it.
  if (overlay.directories.count(parent) == 0) {
    struct stat st {};
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      reason = "the directory it goes in does not exist";
      return 3;
    }
    if (faccessat(AT_FDCWD, parent.c_str(), W_OK, AT_EACCESS) != 0) {
      reason = std::string("the directory it goes in may not be written: ") + std::strerror(errno);
      return hostErrorCode(errno, name);
    }
  }
  made.insert(name);
  return 0;
}

}  // namespace

bool fileExists(const PathMap& map, const Text& path) {
  return fileExists(map, resolvePath(map, path));
}

bool fileExists(const PathMap& map, const HostPath& host) {
  // The slash comes off because the overlay's sets hold directories without one. Directories count
  // as existing here, not files alone.
  return host.error == 0 && existsOnHost(map, withoutTrailingSlash(host.path));
}

std::int16_t makeDirectory(const PathMap& map, const Text& path) {
  return makeDirectory(map, path, resolvePath(map, path));
}

std::int16_t makeDirectory(const PathMap& map, const Text& path, const HostPath& host) {
  if (host.error != 0) {
    noteFailure(map, path, host.unreadable, unmappedReason(path, host));
    return host.error;
  }
  std::string name = withoutTrailingSlash(host.path);
  if (map.overlay != nullptr) {
    std::string reason;
    std::int16_t error = recordEntry(*map.overlay, map, name, map.overlay->directories, reason);
    if (error != 0) {
      noteFailure(map, path, name, reason);
      return error;
    }
  } else if (mkdir(name.c_str(), 0777) != 0) {
    // Copied at once, since building the strings for the note may change errno.
    const int error = errno;
    noteFailure(map, path, name, std::strerror(error));
    // A device that fails while a directory is made is a hardware failure,
    // not a read error.
    return error == EIO ? 162 : hostErrorCode(error, name);
  }
  // Reached only after success. For a name without a slash, npos + 1 is 0 and the whole name is
  // entered, under the parent `.`.
  indexOf(map).noteMade(parentOf(name), name.substr(name.find_last_of('/') + 1));
  return 0;
}

std::int16_t makeEmptyFile(const PathMap& map, const Text& path, const HostPath& host) {
  if (host.error != 0) {
    noteFailure(map, path, host.unreadable, unmappedReason(path, host));
    return host.error;
  }
  const std::string& name = host.path;
  if (map.overlay != nullptr) {
    std::string reason;
    std::int16_t error = recordEntry(*map.overlay, map, name, map.overlay->madeFiles, reason);
    if (error != 0) {
      noteFailure(map, path, name, reason);
      return error;
    }
  } else {
    // Exclusive: whatever took the name since the lookup is never truncated.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      const int error = errno;
      noteFailure(map, path, name, std::strerror(error));
      return error == EIO ? 162 : hostErrorCode(error, name);
    }
    if (::close(fd) != 0 && errno == EIO) {
      noteFailure(map, path, name, std::strerror(EIO));
      return 162;
    }
  }
  indexOf(map).noteMade(parentOf(name), name.substr(name.find_last_of('/') + 1));
  return 0;
}

std::int16_t hostErrorCode(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT: {
      // ENOENT does not say which part is missing, so the parent is looked up: for `/d/A/B`, the
      // code is 2 when `/d/A` is a directory and 3 when it is not.
      std::string parent = parentOf(withoutTrailingSlash(hostPath));
      struct stat st {};
      return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
      return 5;
    case EBADF:
      return 6;
    case EROFS:
      return 150;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return 101;
    case EIO:
      return 100;
    default:
      return 162;
  }
}

}  // namespace quelmark
