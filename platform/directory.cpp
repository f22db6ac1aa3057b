/*
 * Lists a mapped directory by file name alone. A path that does not resolve or open gives an empty
 * list; an error midway keeps the names read so far.
 */
#include "platform/directory.h"

#include <filesystem>
#include <system_error>

namespace quelmark {

std::vector<std::string> directoryEntries(const PathMap& map, const Text& path) {
  std::vector<std::string> names;
  HostPath host = resolvePath(map, path);
  if (host.error != 0) return names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(host.path, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  return names;
}

}  // namespace quelmark
