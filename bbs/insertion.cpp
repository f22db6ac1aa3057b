#include "bbs/insertion.h"

#include <algorithm>
#include <vector>

#include "platform/stop.h"
#include "settings/settings.h"

namespace quelmark {

namespace {

// A write or the room for it that failed for want of space.
constexpr std::int16_t kDiskFull = 101;

// Moves the records from `target` to the last one up by one. The room that
// the shift writes is taken first (a sparse file's holes too), so that a full
// disk stops the run before the file has changed. The first write appends a
// copy of the last record: it is the only write that grows the file, and
// the cut-back of a failed one leaves the file as it was. The rest moves
// inside the file, from the top down one record at a time (in windows of
// many records).
void shiftUp(DataFile& file, std::size_t recordSize, std::uint64_t target, std::uint64_t count) {
  file.reserve((target + 1) * recordSize, (count + 1) * recordSize);
  std::vector<std::uint8_t> last(recordSize);
  file.readExactAt((count - 1) * recordSize, last);
  file.writeAt(count * recordSize, last);
  file.moveUp(target * recordSize, (count - 1) * recordSize, recordSize);
}

// Makes room for `slots` records before record `target` with one shift, as
// shiftUp does for one: the room taken first, then one write that grows
// the file by all the slots (the records that move past the old end, and
// zeros for slots that lie past it), then the rest of the tail moved up
// inside the file. False, with the file as it was, where the disk has no
// room for it.
bool makeRoom(DataFile& file, std::size_t recordSize, std::uint64_t target, std::uint64_t count,
              std::uint64_t slots) {
  const std::uint64_t grownFrom = count > target + slots ? count - slots : target;
  try {
    file.reserve((target + slots) * recordSize, (count + slots) * recordSize);
    std::vector<std::uint8_t> grown(slots * recordSize);
    const std::uint64_t moved = (count - grownFrom) * recordSize;
    file.readExactAt(grownFrom * recordSize, Bytes(grown).last(moved));
    file.writeAt(count * recordSize, grown);
  } catch (const Stop& stop) {
    if (stop.code != kDiskFull) throw;
    return false;
  }
  file.moveUp(target * recordSize, grownFrom * recordSize, slots * recordSize);
  return true;
}

void fillSlot(RecordGap& gap, ConstBytes record) {
  gap.file->writeAt(gap.next * gap.recordSize, record);
  ++gap.next;
  if (--gap.left == 0) gap = RecordGap{};
}

}  // namespace

std::uint64_t recordCount(const DataFile& file, std::size_t recordSize) {
  return file.size() / recordSize;
}

std::uint64_t recordCount(const DataFile& file, std::size_t recordSize, const RecordGap& gap) {
  return recordCount(file, recordSize) - (gap.file == &file ? gap.left : 0);
}

std::vector<std::uint32_t> planInsertionRuns(std::span<const std::optional<std::int32_t>> positions,
                                             std::uint64_t records) {
  std::vector<std::uint32_t> plan(positions.size(), 0);
  std::size_t first = 0;      // the base that begins the run under way
  std::uint64_t firstAt = 0;  // its record, counted from 0
  bool inRun = false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::optional<std::int32_t>& position = positions[i];
    if (position && *position < 1 && *position != kInsertAtEnd) break;
    if (!position) {
      inRun = false;
      continue;
    }
    const std::uint64_t target =
        *position == kInsertAtEnd ? records : std::min<std::uint64_t>(*position - 1, records);
    if (target == records) {
      inRun = false;  // at the end nothing moves
    } else if (inRun && target == firstAt + (i - first)) {
      ++plan[first];
    } else {
      first = i;
      firstAt = target;
      plan[first] = 1;
      inRun = true;
    }
    ++records;
  }
  return plan;
}

std::uint64_t insertRecord(DataFile& file, ConstBytes record, std::int32_t position) {
  if (position < 1 && position != kInsertAtEnd) {
    raiseStop(stopcode::kInvalidPosition, "Invalid insert position");
  }
  const std::size_t recordSize = record.size();
  const std::uint64_t count = recordCount(file, recordSize);
  const std::uint64_t target =
      position == kInsertAtEnd ? count : std::min<std::uint64_t>(position - 1, count);
  if (target < count) shiftUp(file, recordSize, target, count);
  file.writeAt(target * recordSize, record);
  return target + 1;
}

std::uint64_t insertRecord(DataFile& file, ConstBytes record, std::int32_t position, RecordGap& gap,
                           std::uint32_t batch) {
  if (position < 1 && position != kInsertAtEnd) {
    raiseStop(stopcode::kInvalidPosition, "Invalid insert position");
  }
  const std::size_t recordSize = record.size();
  // A gap's slots lie inside the file, so a position on the next one needs
  // no record count.
  const bool intoGap = gap.file == &file && gap.recordSize == recordSize;
  if (intoGap && position != kInsertAtEnd && static_cast<std::uint64_t>(position) - 1 == gap.next) {
    fillSlot(gap, record);
    return static_cast<std::uint64_t>(position);
  }
  const std::uint64_t count = recordCount(file, recordSize, gap);
  const std::uint64_t target =
      position == kInsertAtEnd ? count : std::min<std::uint64_t>(position - 1, count);
  if (intoGap && gap.next == target) {
    fillSlot(gap, record);
    return target + 1;
  }
  // A gap the records do not go into is closed before anything else moves.
  closeRecordGap(gap);
  if (batch > 1 && target < count && makeRoom(file, recordSize, target, count, batch)) {
    gap = RecordGap{&file, recordSize, target, batch};
    fillSlot(gap, record);
    return target + 1;
  }
  return insertRecord(file, record, position);
}

void closeRecordGap(RecordGap& gap) {
  if (gap.file == nullptr) return;
  const RecordGap open = gap;
  gap = RecordGap{};
  const std::uint64_t size = recordCount(*open.file, open.recordSize) * open.recordSize;
  const std::uint64_t unfilled = open.left * open.recordSize;
  open.file->moveDown((open.next + open.left) * open.recordSize, size, unfilled);
  open.file->truncate(size - unfilled);
}

}  // namespace quelmark
