// What a dry run would change: the data files it wrote and the directories
// it created, kept in memory. Under an overlay the disk is only read; every
// check a real run makes (the file exists, may be written, is not locked,
// the parent directory exists) is still made.
#ifndef QUELMARK_PLATFORM_OVERLAY_H_
#define QUELMARK_PLATFORM_OVERLAY_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/directory_index.h"
#include "text/bytes.h"

namespace quelmark {

// A file as the writes under the overlay have made it: ranges that are
// still the file's bytes on disk, and the bytes written, in memory. Memory
// grows with what is written, never with the file, and a move of a long
// tail costs a few ranges, not its bytes.
class OverlayFile {
 public:
  // Fills all of `into` from the disk file at `diskOffset`.
  using DiskReader = std::function<void(std::uint64_t diskOffset, Bytes into)>;

  explicit OverlayFile(std::uint64_t diskSize);

  std::uint64_t size() const { return size_; }
  // As a positioned read: up to into.size() bytes, fewer at the end.
  std::size_t read(std::uint64_t offset, Bytes into, const DiskReader& fromDisk) const;
  // As a positioned write; a gap behind the end reads as zeros.
  void write(std::uint64_t offset, ConstBytes from);
  // The bytes [begin, end) copied to begin + distance. REQUIRES: end +
  // distance <= size().
  void copyUp(std::uint64_t begin, std::uint64_t end, std::uint64_t distance);
  // The bytes [begin, end) copied to begin - distance. REQUIRES: distance
  // <= begin, end <= size().
  void copyDown(std::uint64_t begin, std::uint64_t end, std::uint64_t distance);
  // As the host cuts a file; a size beyond the end reads as zeros there.
  void truncate(std::uint64_t size);
  // The written bytes held, counted once however often they were moved.
  std::uint64_t bytesHeld() const;

 private:
  struct Range {
    std::uint64_t length = 0;
    // Where the range starts in the disk file, or in `written`.
    std::uint64_t from = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> written;  // null: on disk
  };
  // Makes a range start at `offset` unless it is the end of the file.
  void cutAt(std::uint64_t offset);
  // Puts `ranges` in place of [offset, offset + their length).
  void replace(std::uint64_t offset, const std::vector<Range>& ranges);
  // The ranges that hold [begin, end), cut at both ends.
  std::vector<Range> rangesOf(std::uint64_t begin, std::uint64_t end);

  std::map<std::uint64_t, Range> ranges_;  // by their offset in the file
  std::uint64_t size_ = 0;
};

// Why an open or a new directory of a run failed, in host terms.
struct PathFailure {
  std::string dosName;   // the name the run gave
  std::string hostPath;  // what it was mapped to; empty when it maps to none
  std::string reason;    // the host's reason, in words
};

struct Overlay {
  // Host path to the content of each file written.
  std::map<std::string, OverlayFile> files;
  // Host paths of the directories made, without a trailing slash.
  std::set<std::string> directories;
  // Host paths of the empty files made.
  std::set<std::string> madeFiles;
  // The lookups' index of the disk, with the directories made entered in
  // it, so that they are found as the real run would find them.
  DirectoryIndex listings;
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_OVERLAY_H_
