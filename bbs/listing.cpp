#include "bbs/listing.h"

#include <algorithm>
#include <vector>

namespace quelmark {

namespace {

// Records read per block: a few dozen kilobytes, whatever the file's size.
constexpr std::uint64_t kBlockRecords = 128;

template <typename Record, typename Visit>
RecordScan forEachRecord(const DataFile& file, const Visit& visit) {
  RecordScan scan;
  const std::uint64_t size = file.size();
  std::vector<std::uint8_t> block(kBlockRecords * Record::kSize);
  Record record;
  for (std::uint64_t at = 0; at < size;) {
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
    std::size_t got = file.readAt(at, Bytes(block.data(), wanted));
    std::size_t whole = got / Record::kSize;
    for (std::size_t k = 0; k < whole; ++k) {
      auto from = block.begin() + static_cast<std::ptrdiff_t>(k * Record::kSize);
      std::copy(from, from + Record::kSize, record.bytes.begin());
      visit(scan.records, record);
      ++scan.records;
    }
    at += whole * Record::kSize;
    if (whole * Record::kSize < wanted) {
      // Less than a record left, or the file ended before its size said.
      scan.trailingBytes = got - whole * Record::kSize;
      break;
    }
  }
  return scan;
}

}  // namespace

RecordScan forEachRenegadeRecord(
    const DataFile& file,
    const std::function<void(std::uint64_t index, const RenegadeAreaRecord& record)>& visit) {
  return forEachRecord<RenegadeAreaRecord>(file, visit);
}

RecordScan forEachIniquityRecord(
    const DataFile& file,
    const std::function<void(std::uint64_t index, const IniquityAreaRecord& record)>& visit) {
  return forEachRecord<IniquityAreaRecord>(file, visit);
}

}  // namespace quelmark
