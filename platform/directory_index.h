// What a run has learnt of host directories: each directory that a lookup
// had to search is read once, and its entries are kept by case-folded name,
// so that every later lookup in it is one hash probe, whatever its size.
// The run's own new directories are entered as it makes them.
#ifndef QUELMARK_PLATFORM_DIRECTORY_INDEX_H_
#define QUELMARK_PLATFORM_DIRECTORY_INDEX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quelmark {

// The entries of one directory, for each case-folded name the one that comes
// first in name order. The names sit end to end in one buffer and the table
// holds their offsets: about 2 MiB for 100,000 entries of 8 characters.
class DirectoryListing {
 public:
  void add(std::string_view name);
  // The entry that matches `name` without regard to the case of a to z.
  std::optional<std::string_view> find(std::string_view name) const;

 private:
  std::string_view nameAt(std::size_t slot) const;
  std::size_t slotOf(std::string_view name) const;  // its slot, or the free one it would take
  void grow();

  std::string names_;                 // each followed by a NUL
  std::vector<std::uint32_t> slots_;  // offset + 1 into names_; 0 is a free slot
  std::size_t count_ = 0;
};

class DirectoryIndex {
 public:
  // The entry of `directory` that matches `name` without regard to case,
  // into `found` (left alone when none does). The directory is read at its
  // first lookup; one that does not exist has no entries. Gives 0, or the
  // errno of a directory that exists but cannot be read (nothing is kept
  // of it then).
  int find(const std::string& directory, std::string_view name, std::string& found);
  // The run made the empty directory `name` in `directory`.
  void noteMade(const std::string& directory, std::string_view name);

 private:
  std::unordered_map<std::string, DirectoryListing> listings_;
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_DIRECTORY_INDEX_H_
