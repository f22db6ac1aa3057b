// Every name a directory holds, for a tool that must avoid all of them at
// once (the importer, with the message directory of a board).
#ifndef QUELMARK_PLATFORM_DIRECTORY_H_
#define QUELMARK_PLATFORM_DIRECTORY_H_

#include <string>
#include <vector>

#include "platform/paths.h"
#include "text/text.h"

namespace quelmark {

// The names of the entries of the directory that `path` names, mapped as
// every path is, without "." and ".."; none for a directory that does not
// exist or cannot be read. Reads the disk alone, never an overlay.
std::vector<std::string> directoryEntries(const PathMap& map, const Text& path);

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_DIRECTORY_H_
