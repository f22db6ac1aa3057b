// What a dry run would change: the data files it wrote and the directories
// it created, kept in memory. Under an overlay the disk is only read; every
// check a real run makes (the file exists, may be written, is not locked,
// the parent directory exists) is still made.
#ifndef QUELMARK_PLATFORM_OVERLAY_H_
#define QUELMARK_PLATFORM_OVERLAY_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quelmark {

struct Overlay {
  // Host path to the whole content of a file once it has been written.
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Host paths of the directories made, without a trailing slash.
  std::set<std::string> directories;
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_OVERLAY_H_
