// Opening, checking, appending to and closing the two tosser files. Both
// are locked against other writers for the whole run and only ever grow.
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/stop.h"
#include "tosser/gecho.h"

namespace quelmark {

namespace {

constexpr std::uint16_t kMinHeaderSize = 6;
constexpr std::uint16_t kMinRecordSize = GechoAreaRecord::kSize;

void openLocked(DataFile& file, const PathMap& paths, const Text& tosserPath, const Text& name) {
  if (file.open(paths, tosserPath + name, DataFile::Sharing::denyWrite) != 0) {
    fatalReadError(name);
  }
}

}  // namespace

void openGechoFiles(GechoState& gecho, const Settings& settings) {
  openGechoIndex(gecho, settings.paths, settings.run.tosserPath);
  openGechoAreaFile(gecho, settings.paths, settings.run.tosserPath);
  checkGechoHeader(gecho);
  checkGechoLengths(gecho);
}

void openGechoIndex(GechoState& gecho, const PathMap& paths, const Text& tosserPath) {
  openLocked(gecho.index, paths, tosserPath, kGechoIndexName);
}

void openGechoAreaFile(GechoState& gecho, const PathMap& paths, const Text& tosserPath) {
  openLocked(gecho.areaFile, paths, tosserPath, kGechoAreaFileName);
}

void checkGechoHeader(GechoState& gecho) {
  std::array<std::uint8_t, GechoAreaFileHeader::kSize> bytes{};
  if (gecho.areaFile.readAt(0, bytes) < bytes.size()) {
    raiseStop(stopcode::kHeaderShort, "Error reading AREAFILE header");
  }
  GechoAreaFileHeader header = decodeGechoHeader(bytes);
  if (header.headerSize < kMinHeaderSize || header.recordSize < kMinRecordSize) {
    raiseStop(stopcode::kHeaderIncompatible, "Incompatible AREAFILE record size");
  }
  gecho.headerSize = header.headerSize;
  gecho.recordSize = header.recordSize;
  gecho.connectionSlots = header.connectionSlots;
}

// A file of another layout, or a damaged one: every area appended to it
// would stand out of step with the areas the tosser reads.
void checkGechoLengths(const GechoState& gecho) {
  const std::uint64_t areaSize = std::uint64_t{gecho.recordSize} +
                                 std::uint64_t{gecho.connectionSlots} * GechoConnectionEntry::kSize;
  const std::uint64_t size = gecho.areaFile.size();
  if (size < gecho.headerSize || (size - gecho.headerSize) % areaSize != 0) {
    raiseIncompatibleSize(kGechoAreaFileName);
  }
  if (gecho.index.size() % GechoIndexEntry::kSize != 0) raiseIncompatibleSize(kGechoIndexName);
}

void appendGechoArea(GechoState& gecho, const ConnectionList& connections) {
  std::uint64_t areaStart = gecho.areaFile.size();
  // The index holds 32-bit offsets: as at a size limit (EFBIG), no area more.
  if (areaStart > std::numeric_limits<std::uint32_t>::max()) {
    raiseStopBecause(101, std::string(kGechoAreaFileName) +
                              " would pass 4 GiB, the largest offset the index can hold");
  }
  gecho.indexEntry.setRecordOffset(static_cast<std::uint32_t>(areaStart));
  gecho.index.writeAt(gecho.index.size(), gecho.indexEntry.bytes);

  // The whole area goes out in one write, so that a stop leaves either all
  // of it or none. A file of longer records gets the record padded with
  // zeros to its record size.
  std::size_t recordLength = std::max<std::size_t>(gecho.recordSize, GechoAreaRecord::kSize);
  std::vector<std::uint8_t> area(recordLength +
                                 std::size_t{gecho.connectionSlots} * GechoConnectionEntry::kSize);
  std::copy(gecho.areaTemplate.bytes.begin(), gecho.areaTemplate.bytes.end(), area.begin());
  auto slotBytes = area.begin() + static_cast<std::ptrdiff_t>(recordLength);
  for (std::size_t slot = 0; slot < gecho.connectionSlots; ++slot) {
    GechoConnectionEntry entry = encodeConnectionEntry(connections.slot(slot));
    slotBytes = std::copy(entry.bytes.begin(), entry.bytes.end(), slotBytes);
  }
  gecho.areaFile.writeAt(areaStart, area);
}

void closeGechoFiles(GechoState& gecho) {
  gecho.areaFile.close();
  gecho.index.close();
}

}  // namespace quelmark
