#include "tosser/listing.h"

#include <algorithm>
#include <vector>

namespace quelmark {

namespace {

constexpr std::size_t kReadBlock = 1 << 20;
// An area at least this long is read by its record alone when its
// connections are not wanted.
constexpr std::uint64_t kLongArea = 64 << 10;

// A record at least as long as ours, whatever header it is given.
std::size_t recordLength(const GechoAreaFileHeader& header) {
  return std::max<std::size_t>(header.recordSize, GechoAreaRecord::kSize);
}

}  // namespace

std::uint64_t gechoAreaSize(const GechoAreaFileHeader& header) {
  return recordLength(header) + std::uint64_t{header.connectionSlots} * GechoConnectionEntry::kSize;
}

namespace {

// Every whole area behind the header, read in blocks; the connections are
// decoded only when they are wanted.
AreaScan scanAreas(const DataFile& file, const GechoAreaFileHeader& header, bool withConnections,
                   const std::function<void(std::uint64_t index, std::uint64_t offset,
                                            const GechoAreaRecord& record,
                                            std::span<const NodeAddress> connections)>& visit) {
  AreaScan scan;
  const std::uint64_t size = file.size();
  if (header.headerSize > size) {
    scan.headerMissing = header.headerSize - size;
    return scan;
  }
  // Whole areas at a time, about 1 MiB of them (at least one: at most
  // 64 KiB of record and 64 Ki slots), so that a long file of short areas
  // takes few reads and memory stays bounded.
  const std::size_t areaSize = static_cast<std::size_t>(gechoAreaSize(header));
  std::vector<std::uint8_t> block(std::max<std::size_t>(1, kReadBlock / areaSize) * areaSize);
  std::vector<NodeAddress> connections(withConnections ? header.connectionSlots : 0);
  const std::vector<NodeAddress> noConnections(connections.size());
  const GechoAreaRecord zeroArea;
  GechoAreaRecord record;
  for (std::uint64_t at = header.headerSize; at < size;) {
    if (size - at < areaSize) {
      scan.trailingBytes = size - at;
      break;
    }
    // The areas that lie wholly in a hole of a sparse file are zeros, and
    // reading them would only make the host fill pages with zeros.
    const std::uint64_t inHole = (std::min(file.dataFrom(at), size) - at) / areaSize;
    for (std::uint64_t k = 0; k < inHole; ++k, at += areaSize) {
      visit(scan.areas++, at, zeroArea, noConnections);
    }
    if (inHole != 0) continue;
    const std::size_t wanted =
        std::min<std::uint64_t>(block.size(), (size - at) / areaSize * areaSize);
    const std::size_t got = file.readAt(at, Bytes(block.data(), wanted));
    for (std::size_t start = 0; start + areaSize <= got; start += areaSize, at += areaSize) {
      ConstBytes area = ConstBytes(block).subspan(start, areaSize);
      std::copy_n(area.begin(), GechoAreaRecord::kSize, record.bytes.begin());
      for (std::size_t slot = 0; slot < connections.size(); ++slot) {
        connections[slot] = decodeConnectionEntry(
            area.subspan(recordLength(header) + slot * GechoConnectionEntry::kSize));
      }
      visit(scan.areas, at, record, connections);
      ++scan.areas;
    }
    if (got < wanted) {  // the file has shrunk since its size was taken
      scan.trailingBytes = got % areaSize;
      break;
    }
  }
  return scan;
}

}  // namespace

AreaScan forEachGechoArea(
    const DataFile& file, const GechoAreaFileHeader& header,
    const std::function<void(std::uint64_t index, std::uint64_t offset,
                             const GechoAreaRecord& record,
                             std::span<const NodeAddress> connections)>& visit) {
  return scanAreas(file, header, true, visit);
}

AreaScan forEachGechoAreaRecord(const DataFile& file, const GechoAreaFileHeader& header,
                                const std::function<void(std::uint64_t index, std::uint64_t offset,
                                                         const GechoAreaRecord& record)>& visit) {
  const std::uint64_t areaSize = gechoAreaSize(header);
  const std::uint64_t size = file.size();
  if (areaSize < kLongArea || header.headerSize > size) {
    return scanAreas(file, header, false,
                     [&](std::uint64_t index, std::uint64_t offset, const GechoAreaRecord& record,
                         std::span<const NodeAddress>) { visit(index, offset, record); });
  }
  // Areas this long are mostly connection slots, which are not read.
  AreaScan scan;
  GechoAreaRecord record;
  std::uint64_t at = header.headerSize;
  for (; size - at >= areaSize; at += areaSize) {
    if (file.readAt(at, record.bytes) < record.bytes.size()) return scan;  // shrunk while read
    visit(scan.areas++, at, record);
  }
  scan.trailingBytes = size - at;
  return scan;
}

}  // namespace quelmark
