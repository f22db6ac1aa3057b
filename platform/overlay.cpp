/*
 * Keeps a file's changed content as a map of ranges that cover [0, size_) without gap or overlap,
 * each pointing into the disk file or into a shared, immutable buffer. Writes and moves both end
 * in replace, which cuts ranges at the borders and swaps in new ones; read walks the ranges and
 * fetches each piece from its source. Moves copy only range entries, so the disk is touched in
 * read alone.
 */
#include "platform/overlay.h"

#include <algorithm>
#include <set>

namespace quelmark {

OverlayFile::OverlayFile(std::uint64_t diskSize) : size_(diskSize) {
  if (diskSize != 0) ranges_.emplace(0, Range{diskSize, 0, nullptr});
}

std::size_t OverlayFile::read(std::uint64_t offset, Bytes into, const DiskReader& fromDisk) const {
  if (offset >= size_) return 0;
  const std::size_t count = std::min<std::uint64_t>(into.size(), size_ - offset);
  // The range that holds `offset` is the last one starting at or before it. It exists because the
  // ranges begin at 0 and `offset` is below size_.
  auto range = std::prev(ranges_.upper_bound(offset));
  for (std::size_t done = 0; done < count; ++range) {
    const std::uint64_t skip = offset + done - range->first;
    const std::size_t piece = std::min<std::uint64_t>(range->second.length - skip, count - done);
    Bytes part = into.subspan(done, piece);
    if (range->second.written) {
      auto start =
          range->second.written->begin() + static_cast<std::ptrdiff_t>(range->second.from + skip);
      std::copy_n(start, piece, part.begin());
    } else {
      fromDisk(range->second.from + skip, part);
    }
    done += piece;
  }
  return count;
}

void OverlayFile::cutAt(std::uint64_t offset) {
  if (offset >= size_) return;
  auto range = std::prev(ranges_.upper_bound(offset));
  if (range->first == offset) return;
  const std::uint64_t head = offset - range->first;
  // Both halves keep the same source. Cutting {length 100, from 0} at 30 leaves {30, 0} at 0 and
  // puts {70, 30} at 30.
  Range tail = range->second;
  tail.length -= head;
  tail.from += head;
  range->second.length = head;
  ranges_.emplace(offset, std::move(tail));
}

void OverlayFile::replace(std::uint64_t offset, const std::vector<Range>& ranges) {
  std::uint64_t length = 0;
  for (const Range& range : ranges) length += range.length;
  const std::uint64_t end = offset + length;
  if (offset > size_) {
    // As the host fills a gap that a write leaves behind the end.
    auto zeros = std::make_shared<const std::vector<std::uint8_t>>(offset - size_);
    // With size 10 and a write at 15, a zero range of 5 bytes goes in at 10, so the ranges stay
    // without a gap.
    ranges_.emplace(size_, Range{offset - size_, 0, zeros});
    size_ = offset;
  }
  // Both borders must be cut before the erase, which drops whole ranges only; bytes outside
  // [offset, end) would go with them otherwise.
  cutAt(offset);
  cutAt(end);
  ranges_.erase(ranges_.lower_bound(offset), ranges_.lower_bound(end));
  std::uint64_t at = offset;
  for (const Range& range : ranges) {
    ranges_.emplace(at, range);
    at += range.length;
  }
  size_ = std::max(size_, end);
}

void OverlayFile::write(std::uint64_t offset, ConstBytes from) {
  if (from.empty()) return;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(from.begin(), from.end());
  replace(offset, {Range{from.size(), 0, std::move(bytes)}});
}

std::vector<OverlayFile::Range> OverlayFile::rangesOf(std::uint64_t begin, std::uint64_t end) {
  cutAt(begin);
  cutAt(end);
  std::vector<Range> held;
  for (auto range = ranges_.find(begin); range != ranges_.end() && range->first < end; ++range) {
    held.push_back(range->second);
  }
  return held;
}

void OverlayFile::copyUp(std::uint64_t begin, std::uint64_t end, std::uint64_t distance) {
  if (begin >= end || distance == 0) return;
  // The ranges are copied out before replace erases any, so source and target may overlap. On a
  // 100-byte disk file, copyUp(0, 90, 10) takes {90, 0} and leaves {10, 0} at 0 and {90, 0} at 10.
  replace(begin + distance, rangesOf(begin, end));
}

void OverlayFile::copyDown(std::uint64_t begin, std::uint64_t end, std::uint64_t distance) {
  if (begin >= end || distance == 0) return;
  replace(begin - distance, rangesOf(begin, end));
}

void OverlayFile::truncate(std::uint64_t size) {
  if (size > size_) {
    auto zeros = std::make_shared<const std::vector<std::uint8_t>>(size - size_);
    ranges_.emplace(size_, Range{size - size_, 0, zeros});
  } else {
    cutAt(size);
    ranges_.erase(ranges_.lower_bound(size), ranges_.end());
  }
  size_ = size;
}

std::uint64_t OverlayFile::bytesHeld() const {
  std::set<const std::vector<std::uint8_t>*> counted;
  std::uint64_t held = 0;
  for (const auto& [offset, range] : ranges_) {
    // A buffer counts in full while any range still points into it, even if later writes cover
    // most of its bytes.
    if (range.written && counted.insert(range.written.get()).second) {
      held += range.written->size();
    }
  }
  return held;
}

}  // namespace quelmark
