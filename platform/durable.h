// Files made to outlast a crash or a power cut: copies, replacements and new
// folders flushed to disk in an order that no crash can leave half done.
// Every call gives 0 or the errno of the failure; the caller says what it
// means.
#ifndef QUELMARK_PLATFORM_DURABLE_H_
#define QUELMARK_PLATFORM_DURABLE_H_

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quelmark {

// Copies the whole of an open file into another, empty one: a reflink
// (FICLONE) where the file system shares blocks, else copy_file_range,
// else plain reads and writes.
int copyFileData(int from, int to);

// Flushes a file or a folder, found by its path, to disk.
int syncPath(const std::string& path);

// `path` from the root: its own path with no link on the way where it
// exists (so that what is written there is the file and not a link to it),
// else joined to the current directory.
std::string absolutePath(const std::string& path);

// The folder that holds `path` ("." for a bare name).
std::string parentOf(const std::string& path);

// Makes `path` hold exactly `content`: written to `path`.new, flushed,
// renamed over `path`, and the folder flushed.
int writeFileDurably(const std::string& path, std::string_view content);

// Makes the folder (its parent must exist) and flushes the parent; an
// existing folder is no failure. Gives ENOTDIR where something else has
// the name.
int makeFolderDurably(const std::string& path);

struct FileIdentity {
  std::uint64_t size = 0;
  std::string sha256;  // 64 hexadecimal digits
  mode_t mode = 0;     // the permission bits
  uid_t owner = 0;
  gid_t group = 0;
};

// Reads the file through and gives its size, SHA-256, mode and owner.
int identifyFile(const std::string& path, FileIdentity& identity);

// Writes a new file `temporary` with the bytes of `source`, the mode and
// owner of `as`, flushed: the first half of putting a file back, which
// changes nothing that is there. A rename over the target is the second.
int prepareReplacement(const std::string& source, const std::string& temporary,
                       const FileIdentity& as);

// A lock that a process holds on a folder while it works in it, released
// when the process ends however it ends.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
  // 0, EWOULDBLOCK while another process holds it, or the open's errno.
  int take(const std::string& folder);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_DURABLE_H_
