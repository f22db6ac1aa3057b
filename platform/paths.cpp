#include "platform/paths.h"

#include <dirent.h>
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

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The name under which `component` exists in `directory`: the exact name
// if it is there, else the first case-blind match in name order, else the
// component as written.
std::string findEntry(const std::string& directory, const std::string& component) {
  if (component == "." || component == "..") return component;
  std::string exact = directory + "/" + component;
  struct stat st {};
  if (lstat(exact.c_str(), &st) == 0) return component;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return component;
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (equalsIgnoringCase(name, component) && (!best || name < *best)) best = std::string(name);
  }
  closedir(dir);
  return best.value_or(component);
}

}  // namespace

std::string cutToDosName(std::string_view component) {
  if (component == "." || component == "..") return std::string(component);
  std::size_t dot = component.find('.');
  if (dot == std::string_view::npos) return std::string(component.substr(0, 8));
  std::string name(component.substr(0, std::min<std::size_t>(dot, 8)));
  name += '.';
  name.append(component.substr(dot + 1, 3));
  return name;
}

HostPath resolvePath(const PathMap& map, const Text& text) {
  std::string_view path = text.view();
  // No host name can hold a NUL, and the host would end the name there.
  if (path.find('\0') != std::string_view::npos) return HostPath{"", 3};
  std::string base;
  bool dosForm = true;
  bool trailing = !path.empty() && (path.back() == '\\' || path.back() == '/');
  if (!path.empty() && path.front() == '/') {
    dosForm = false;
    base = "";
  } else {
    std::optional<int> drive;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
      drive = lowerAscii(path[0]) - 'a';
      path.remove_prefix(2);
    } else if (!path.empty() && path.front() == '\\') {
      drive = 2;  // C:, the current drive
    }
    if (drive) {
      const auto& root = map.drives[static_cast<std::size_t>(*drive)];
      if (!root) return HostPath{"", 15};
      base = root->empty() || root->front() == '/' ? *root : map.currentDir + "/" + *root;
      if (base.empty()) base = "/";
    } else {
      base = map.currentDir;
    }
  }
  std::string host = base;
  for (const std::string& raw : splitComponents(path)) {
    std::string component = dosForm ? cutToDosName(raw) : raw;
    std::string directory = host.empty() ? "/" : host;
    std::string name = findEntry(directory, component);
    if (host.empty() || host.back() != '/') host += "/";
    host += name;
  }
  if (host.empty()) host = "/";
  if (trailing && host.back() != '/') host += "/";
  return HostPath{host, 0};
}

std::string unmappedReason(const Text& path, std::int16_t error) {
  if (error != 15) return "the name holds a NUL byte, which no host name can";
  std::string_view name = path.view();
  char drive = name.size() >= 2 && name[1] == ':' ? name[0] : 'C';
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  return std::string("drive ") + drive + ": has no DRIVE" + drive + " key in quelmark.ini";
}

void noteFailure(const PathMap& map, const Text& name, const std::string& hostPath,
                 const std::string& reason) {
  if (map.overlay != nullptr) map.overlay->failure = PathFailure{name.str(), hostPath, reason};
}

namespace {

std::string withoutTrailingSlash(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

std::string parentOf(const std::string& name) {
  std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

bool existsOnHost(const PathMap& map, const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0 ||
         (map.overlay != nullptr && map.overlay->directories.count(name) != 0);
}

// The checks mkdir would make, for a directory that is only recorded; a
// failure leaves its reason in words in `reason`.
std::int16_t recordDirectory(Overlay& overlay, const PathMap& map, const std::string& name,
                             std::string& reason) {
  if (existsOnHost(map, name)) {
    reason = "an entry of that name exists";
    return 5;
  }
  std::string parent = parentOf(name);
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
  overlay.directories.insert(name);
  return 0;
}

}  // namespace

bool fileExists(const PathMap& map, const Text& path) {
  HostPath host = resolvePath(map, path);
  return host.error == 0 && existsOnHost(map, withoutTrailingSlash(host.path));
}

std::int16_t makeDirectory(const PathMap& map, const Text& path) {
  HostPath host = resolvePath(map, path);
  if (host.error != 0) {
    noteFailure(map, path, "", unmappedReason(path, host.error));
    return host.error;
  }
  std::string name = withoutTrailingSlash(host.path);
  if (map.overlay != nullptr) {
    std::string reason;
    std::int16_t error = recordDirectory(*map.overlay, map, name, reason);
    if (error != 0) noteFailure(map, path, name, reason);
    return error;
  }
  if (mkdir(name.c_str(), 0777) == 0) return 0;
  return hostErrorCode(errno, name);
}

std::int16_t hostErrorCode(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT: {
      std::string parent = hostPath;
      while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
      std::size_t slash = parent.find_last_of('/');
      parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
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
