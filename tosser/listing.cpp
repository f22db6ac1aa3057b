#include "tosser/listing.h"

#include <algorithm>
#include <vector>

namespace quelmark {

namespace {

// A record at least as long as ours, whatever header it is given.
std::size_t recordLength(const GechoAreaFileHeader& header) {
  return std::max<std::size_t>(header.recordSize, GechoAreaRecord::kSize);
}

}  // namespace

std::uint64_t gechoAreaSize(const GechoAreaFileHeader& header) {
  return recordLength(header) + std::uint64_t{header.connectionSlots} * GechoConnectionEntry::kSize;
}

AreaScan forEachGechoArea(
    const DataFile& file, const GechoAreaFileHeader& header,
    const std::function<void(std::uint64_t index, std::uint64_t offset,
                             const GechoAreaRecord& record,
                             std::span<const NodeAddress> connections)>& visit) {
  AreaScan scan;
  const std::uint64_t size = file.size();
  if (header.headerSize > size) {
    scan.headerMissing = header.headerSize - size;
    return scan;
  }
  // At most 64 KiB of record and 64 Ki slots: one area is a bounded block.
  std::vector<std::uint8_t> area(static_cast<std::size_t>(gechoAreaSize(header)));
  std::vector<NodeAddress> connections(header.connectionSlots);
  GechoAreaRecord record;
  for (std::uint64_t at = header.headerSize; at < size; at += area.size()) {
    if (size - at < area.size()) {
      scan.trailingBytes = size - at;
      break;
    }
    std::size_t got = file.readAt(at, area);
    if (got < area.size()) {  // the file has shrunk since its size was taken
      scan.trailingBytes = got;
      break;
    }
    std::copy_n(area.begin(), GechoAreaRecord::kSize, record.bytes.begin());
    for (std::size_t slot = 0; slot < connections.size(); ++slot) {
      connections[slot] = decodeConnectionEntry(
          ConstBytes(area).subspan(recordLength(header) + slot * GechoConnectionEntry::kSize));
    }
    visit(scan.areas, at, record, connections);
    ++scan.areas;
  }
  return scan;
}

}  // namespace quelmark
