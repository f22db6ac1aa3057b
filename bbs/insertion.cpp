#include "bbs/insertion.h"

#include <algorithm>
#include <vector>

#include "platform/stop.h"
#include "settings/settings.h"

namespace quelmark {

namespace {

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

}  // namespace

std::uint64_t recordCount(const DataFile& file, std::size_t recordSize) {
  return file.size() / recordSize;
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

}  // namespace quelmark
