/*
 * Answers case-blind name lookups from listings cached per normalized directory path. A lookup
 * that finds no listing reads the directory and keeps the result only if the reading succeeded;
 * later ones probe an open-addressed hash table instead. Directories made during the run go in
 * through noteMade, because a cached listing is not read from disk again.
 */
#include "platform/directory_index.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

namespace quelmark {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// FNV-1a of the case-folded name.
std::size_t foldedHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(lowerAscii(c));
    hash *= 1099511628211u;
  }
  return static_cast<std::size_t>(hash);
}

// One key per directory however its path was written: "a//b/./c/" is "a/b/c".
std::string keyOf(std::string_view directory) {
  // Dots and repeated slashes go, but a ".." part stays as written and links are not resolved. An
  // empty path becomes ".".
  std::string key = directory.starts_with('/') ? "/" : "";
  std::size_t start = 0;
  while (start <= directory.size()) {
    std::size_t slash = std::min(directory.find('/', start), directory.size());
    std::string_view part = directory.substr(start, slash - start);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '/') key += '/';
      key += part;
    }
    start = slash + 1;
  }
  return key.empty() ? "." : key;
}

}  // namespace

std::string_view DirectoryListing::nameAt(std::size_t slot) const {
  return std::string_view(names_.data() + slots_[slot] - 1);
}

// Linear probing: the mask needs a table size that is a power of two and not 0, and the loop ends
// because add keeps some slots free.
std::size_t DirectoryListing::slotOf(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = foldedHash(name) & mask;
  while (slots_[slot] != 0 && !equalsIgnoringCase(nameAt(slot), name)) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

// Doubles the table from 16 slots: the ninth name needs 18, more than 16, so the table goes to 32.
// Offsets into the name buffer stay valid; only the slots are worked out again.
void DirectoryListing::grow() {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(16, old.size() * 2), 0);
  for (std::uint32_t offset : old) {
    if (offset != 0) slots_[slotOf(std::string_view(names_.data() + offset - 1))] = offset;
  }
}

void DirectoryListing::add(std::string_view name) {
  // Kept at most half full, so that a probe meets a free slot soon.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  std::size_t slot = slotOf(name);
  // Of README and readme the first stays, as capitals sort lower in ASCII. A smaller spelling that
  // comes later takes over the slot without raising the count.
  if (slots_[slot] != 0 && nameAt(slot) <= name) return;
  if (slots_[slot] == 0) ++count_;
  slots_[slot] = static_cast<std::uint32_t>(names_.size() + 1);
  names_.append(name);
  names_.push_back('\0');
}

std::optional<std::string_view> DirectoryListing::find(std::string_view name) const {
  if (count_ == 0) return std::nullopt;
  std::size_t slot = slotOf(name);
  if (slots_[slot] == 0) return std::nullopt;
  return nameAt(slot);
}

int DirectoryIndex::find(const std::string& directory, std::string_view name, std::string& found) {
  std::string key = keyOf(directory);
  auto listing = listings_.find(key);
  if (listing == listings_.end()) {
    DIR* dir = opendir(directory.c_str());
    // A missing directory is not cached, so one created later is still read.
    if (dir == nullptr) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    DirectoryListing entries;
    int error = 0;
    for (;;) {
      errno = 0;  // the end and a failure both give no entry
      dirent* entry = readdir(dir);
      if (entry == nullptr) {
        error = errno;
        break;
      }
      std::string_view entryName = entry->d_name;
      if (entryName != "." && entryName != "..") entries.add(entryName);
    }
    closedir(dir);
    if (error != 0) return error;
    listing = listings_.emplace(std::move(key), std::move(entries)).first;
  }
  if (auto entry = listing->second.find(name)) found = *entry;
  return 0;
}

void DirectoryIndex::noteMade(const std::string& directory, std::string_view name) {
  std::string key = keyOf(directory);
  if (auto listing = listings_.find(key); listing != listings_.end()) listing->second.add(name);
  // An unread parent needs no entry, as its first lookup reads the new name from disk.
  listings_[keyOf(key + "/" + std::string(name))] = DirectoryListing();
}

}  // namespace quelmark
