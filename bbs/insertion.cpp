#include "bbs/insertion.h"

#include <algorithm>
#include <vector>

#include "platform/stop.h"
#include "settings/settings.h"

namespace quelmark {

namespace {

// Moves the records from `target` to the last one up by one, from the end
// backwards. The first write appends a copy of the last record: it is the
// only write that grows the file, so a full disk stops the run there, and
// the cut-back of that failed write leaves the file as it was. Every later
// write lands inside the file. Between any two writes the file holds every
// old record in order, exactly one of them twice.
void shiftUp(DataFile& file, std::size_t recordSize, std::uint64_t target, std::uint64_t count,
             std::size_t blockBytes) {
  const std::uint64_t perBlock = std::max<std::uint64_t>(1, blockBytes / recordSize);
  std::vector<std::uint8_t> buffer(std::min(perBlock, count - target) * recordSize);

  Bytes last(buffer.data(), recordSize);
  file.readExactAt((count - 1) * recordSize, last);
  file.writeAt(count * recordSize, last);

  std::uint64_t high = count - 1;  // records target to high - 1 are still to move
  while (high > target) {
    std::uint64_t moving = std::min(perBlock, high - target);
    std::uint64_t low = high - moving;
    Bytes block(buffer.data(), moving * recordSize);
    file.readExactAt(low * recordSize, block);
    file.writeAt((low + 1) * recordSize, block);
    high = low;
  }
}

}  // namespace

std::uint64_t recordCount(const DataFile& file, std::size_t recordSize) {
  return file.size() / recordSize;
}

std::uint64_t insertRecord(DataFile& file, ConstBytes record, std::int32_t position,
                           std::size_t blockBytes) {
  if (position < 1 && position != kInsertAtEnd) {
    raiseStop(stopcode::kInvalidPosition, "Invalid insert position");
  }
  const std::size_t recordSize = record.size();
  const std::uint64_t count = recordCount(file, recordSize);
  const std::uint64_t target =
      position == kInsertAtEnd ? count : std::min<std::uint64_t>(position - 1, count);
  if (target < count) shiftUp(file, recordSize, target, count, blockBytes);
  file.writeAt(target * recordSize, record);
  return target + 1;
}

}  // namespace quelmark
