/*
 * Walks a message base file in blocks of 128 records and hands each whole record to a visitor. The
 * block loop is in forEachRecordImage alone; the typed scans copy its bytes into a record object,
 * and the file name scan decodes two texts from that object. The RecordScan passes up unchanged,
 * so the counts come from the one loop.
 */
#include "bbs/listing.h"

#include <algorithm>
#include <vector>

namespace quelmark {

namespace {

// Records read per block: a few dozen kilobytes, whatever the file's size.
constexpr std::uint64_t kBlockRecords = 128;

// One Record serves the whole scan and is overwritten before each visit, so a visitor that keeps a
// record must copy it.
template <typename Record, typename Visit>
RecordScan forEachRecord(const DataFile& file, const Visit& visit) {
  Record record;
  return forEachRecordImage(file, Record::kSize, [&](std::uint64_t index, ConstBytes bytes) {
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    visit(index, record);
  });
}

template <typename Record, typename Visit>
RecordScan forEachFileNameOf(const DataFile& file, const Visit& visit) {
  return forEachRecord<Record>(file, [&](std::uint64_t index, const Record& record) {
    visit(index, record.fileName(), record.messagePath());
  });
}

}  // namespace

RecordScan forEachRecordImage(
    const DataFile& file, std::size_t recordSize,
    const std::function<void(std::uint64_t index, ConstBytes record)>& visit) {
  RecordScan scan;
  const std::uint64_t size = file.size();
  std::vector<std::uint8_t> block(kBlockRecords * recordSize);
  for (std::uint64_t at = 0; at < size;) {
    // 300 records of 272 bytes with 271 bytes behind them are read as 34816, 34816 and 12239
    // bytes; the last block gives 44 records and a tail of 271.
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
    std::size_t got = file.readAt(at, Bytes(block.data(), wanted));
    std::size_t whole = got / recordSize;
    for (std::size_t k = 0; k < whole; ++k) {
      visit(scan.records, ConstBytes(block.data() + k * recordSize, recordSize));
      ++scan.records;
    }
    at += whole * recordSize;
    // Without the break, a read of less than one record would leave the offset where it is and the
    // loop would not end.
    if (whole * recordSize < wanted) {
      // Less than a record left, or the file ended before its size said.
      scan.trailingBytes = got - whole * recordSize;
      break;
    }
  }
  return scan;
}

RecordScan forEachRenegadeRecord(
    const DataFile& file,
    const std::function<void(std::uint64_t index, const RenegadeAreaRecord& record)>& visit) {
  return forEachRecord<RenegadeAreaRecord>(file, visit);
}

RecordScan forEachRenegadeLaterRecord(
    const DataFile& file,
    const std::function<void(std::uint64_t index, const RenegadeLaterAreaRecord& record)>& visit) {
  return forEachRecord<RenegadeLaterAreaRecord>(file, visit);
}

RecordScan forEachIniquityRecord(
    const DataFile& file,
    const std::function<void(std::uint64_t index, const IniquityAreaRecord& record)>& visit) {
  return forEachRecord<IniquityAreaRecord>(file, visit);
}

RecordScan forEachFileName(const DataFile& file, BbsKind kind, RenegadeLayout layout,
                           const std::function<void(std::uint64_t index, const Text& fileName,
                                                    const Text& messagePath)>& visit) {
  // The layout is not looked at for Iniquity; the older and Y2K layouts share the 272-byte record
  // of the last line.
  if (kind == BbsKind::iniquity) return forEachFileNameOf<IniquityAreaRecord>(file, visit);
  if (layout == RenegadeLayout::later)
    return forEachFileNameOf<RenegadeLaterAreaRecord>(file, visit);
  return forEachFileNameOf<RenegadeAreaRecord>(file, visit);
}

}  // namespace quelmark
