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

// Flushes a file or a folder, found by its path, to disk.
int syncPath(const std::string& path);

// `path` from the root: its own path with no link on the way where it
// exists (so that what is written there is the file and not a link to it),
// else joined to the current directory.
std::string absolutePath(const std::string& path);

// The folder that holds `path` ("." for a bare name).
std::string parentOf(const std::string& path);

struct FileIdentity {
  std::uint64_t size = 0;
  std::string sha256;  // 64 hexadecimal digits
  mode_t mode = 0;     // the permission bits
  uid_t owner = 0;
  gid_t group = 0;
};

// Reads the file through and gives its size, SHA-256, mode and owner.
// Holes are hashed as the zeros they read as, without reading them.
int identifyFile(const std::string& path, FileIdentity& identity);
int identifyOpenFile(int fd, FileIdentity& identity);

// Copies the whole of an open file into another, empty one, and gives the
// source's identity: a reflink (FICLONE) where the file system shares
// blocks, else only its data ranges (SEEK_DATA, SEEK_HOLE) and then its
// length, so that a sparse file stays sparse. The source is read once,
// for the copy and the hash together.
int copyAndIdentify(int from, int to, FileIdentity& identity);

// Makes the open file `to` hold the bytes of `from`, in place (its inode,
// owner and links kept): the data ranges written, the holes punched or
// zeroed, the length set, flushed. `written` gets what was copied.
int overwriteInPlace(int from, int to, FileIdentity& written);

// Writes a new file `name` in the open folder `dir` with the bytes of the
// open file `source`, with `as`'s mode and (where `withOwner`) owner, and
// flushes it: the first half of putting a file back, which changes nothing
// that is there. A rename over the target is the second. `written` gets
// what was copied. The new file is left open in `fd` (locked by the
// caller), or -1 after a failure, when nothing is left behind.
int prepareReplacement(int source, int dir, const std::string& name, const FileIdentity& as,
                       bool withOwner, FileIdentity& written, int& fd);

// Makes `name` in the open folder `dir` hold exactly `content`: written to
// a new `name`.new (a link of that name is removed, never followed),
// flushed, renamed over `name`, and the folder flushed.
int writeFileAt(int dir, const std::string& name, std::string_view content);

// A non-blocking exclusive lock on the whole of an open file, of the kind
// the run's files take (an open file description lock): 0, EAGAIN while
// another holds one, or the errno.
int lockWholeFile(int fd);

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
