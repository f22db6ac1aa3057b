// Files with DOS semantics on the host: text files read line by line, and
// existing data files opened for reading and writing without ever being
// created or truncated. A failing operation stops the run with the host
// error mapped to the system's codes; the failure address is the caller's
// place (the `where` arguments default to it).
#ifndef QUELMARK_PLATFORM_FILES_H_
#define QUELMARK_PLATFORM_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/stop.h"
#include "text/bytes.h"
#include "text/text.h"

namespace quelmark {

// A DOS text file. A line ends at CR, CR LF or a lone LF; Ctrl-Z (0x1A) or
// the physical end ends the file; only the first 255 characters of a line
// are kept and the rest of it is skipped. A UTF-8 byte order mark at the
// very start is not part of the text.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Gives 0 or the host error code; the caller decides what a failure means.
  std::int16_t open(const PathMap& map, const Text& name);
  // Opens an existing regular file at a host path taken exactly as given;
  // gives 0 or the host error code.
  std::int16_t openReadOnly(const std::string& hostPath);
  bool isOpen() const { return fd_ >= 0; }
  // False at the end of the file, with `line` emptied.
  bool readLine(Text& line, Where where = Where::current());
  void rewind(Where where = Where::current());
  void close();

  // From now on a Ctrl-Z ends the file only where nothing but blanks and
  // line ends follow it; any other is dropped, and reading goes on (DOS
  // files joined end to end keep the first one's mark between them).
  void readPastInnerCtrlZ() { pastInnerCtrlZ_ = true; }
  // The lines, counted from 1, that held a Ctrl-Z dropped so, one entry a
  // byte, since the open or the last rewind.
  const std::vector<std::uint32_t>& droppedCtrlZLines() const { return droppedCtrlZ_; }

 private:
  void startReading();
  int nextByte(Where where);  // -1 at the end of the file
  int peekByte(Where where);
  // Whether only blanks, line ends and Ctrl-Z follow the byte at pos_.
  bool onlyBlanksFollow(Where where);

  int fd_ = -1;
  bool ended_ = false;
  bool pastInnerCtrlZ_ = false;
  std::uint32_t line_ = 0;  // the line being read
  std::vector<std::uint32_t> droppedCtrlZ_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
};

// What the host entry is when it is not a regular file, in words ("it is
// a directory, not a file"); empty for a regular file or none.
std::string notAFile(const std::string& hostPath);

// An existing file addressed by byte, opened for reading and writing.
class DataFile {
 public:
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&& other) noexcept;
  DataFile& operator=(DataFile&& other) noexcept;
  ~DataFile();

  enum class Sharing { shared, denyWrite };
  // Gives 0 or the host error code. With denyWrite the file takes a
  // non-blocking exclusive lock (an open file description lock), and the
  // open fails while another process holds a conflicting one. Under an
  // overlay (PathMap::overlay) the same checks are made without a lock.
  std::int16_t open(const PathMap& map, const Text& path, Sharing sharing = Sharing::shared);
  // Opens an existing regular file at a host path taken exactly as given
  // (no drive, no 8.3 cut, no case lookup) for reading only, so that a
  // tool which inspects a file can never change it. Gives 0 or the host
  // error code; a write stops with 6.
  std::int16_t openReadOnly(const std::string& hostPath);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& hostPath() const { return hostPath_; }

  // Every operation on a file that is not open stops with 103.
  std::uint64_t size(Where where = Where::current()) const;
  // The first offset from `offset` on that may hold data other than the
  // zeros of a hole (the size when only holes follow); `offset` itself
  // where the host cannot tell, or under an overlay.
  std::uint64_t dataFrom(std::uint64_t offset, Where where = Where::current()) const;
  // Reads up to into.size() bytes; gives the count read (short at the end).
  std::size_t readAt(std::uint64_t offset, Bytes into, Where where = Where::current()) const;
  // Reads exactly into.size() bytes; a read past the end stops with 100.
  void readExactAt(std::uint64_t offset, Bytes into, Where where = Where::current()) const;
  // Writes every byte or stops with the host's code (101 for a full disk).
  // A write that stored only part of the bytes at the end of the file is
  // cut back first, so that no torn record is left behind.
  void writeAt(std::uint64_t offset, ConstBytes from, Where where = Where::current());
  // Moves the bytes [begin, end) up by `distance`, to [begin + distance,
  // end + distance), which must lie inside the file. They are copied from the
  // top down in pieces of `distance` bytes counted down from `end` (the
  // lowest may be shorter), so a process killed at any moment leaves every
  // byte at its old place or at its new one, and every whole piece whole in
  // one of them. Pieces of 32 KiB or more (a run of records) go with one
  // positioned write each, shorter ones through a map of the file; the
  // second mapped move of at least 64 KiB after the open writes the file out
  // (fdatasync) and drops it from the page cache first, except on a file
  // system held in memory (tmpfs), which has nothing to drop.
  void moveUp(std::uint64_t begin, std::uint64_t end, std::uint64_t distance,
              Where where = Where::current());
  // Moves the bytes [begin, end) down by `distance`, to [begin - distance,
  // end - distance), from the bottom up: each write lands from its low end
  // up, so a process killed at any moment leaves every byte at its old place
  // or at its new one.
  void moveDown(std::uint64_t begin, std::uint64_t end, std::uint64_t distance,
                Where where = Where::current());
  // Cuts the file to `size` bytes.
  void truncate(std::uint64_t size, Where where = Where::current());
  // Takes the disk space that writing [from, to) needs (the holes of a sparse
  // file, and past its end without growing it), so that a full disk stops
  // the writer before it has written anything. Nothing where the file system
  // cannot allocate ahead, or under an overlay.
  void reserve(std::uint64_t from, std::uint64_t to, Where where = Where::current());
  void close(Where where = Where::current());

 private:
  // Moves what it can through a map of the file; gives the offset below
  // which nothing has moved yet (`begin` when all is done). A fault of the
  // file system in the copy stops with 100 or 101.
  std::uint64_t moveUpMapped(std::uint64_t begin, std::uint64_t end, std::uint64_t distance,
                             std::uint64_t fileSize, Where where);
  // The file's content in the overlay, made at the first write.
  OverlayFile& written(Where where);

  int fd_ = -1;
  std::string hostPath_;
  // Under a dry run's overlay the file is open for reading only, and what
  // is written goes into the overlay.
  Overlay* overlay_ = nullptr;
  OverlayFile* written_ = nullptr;
  // The long mapped moves since the file was opened; the second writes it
  // out and drops it from the page cache.
  std::uint32_t longMoves_ = 0;
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_FILES_H_
