// Reading every area of AREAFILE.GE without changing it, one area at a
// time: for the inspector and the dry run's report.
#ifndef QUELMARK_TOSSER_LISTING_H_
#define QUELMARK_TOSSER_LISTING_H_

#include <cstdint>
#include <functional>
#include <span>

#include "platform/files.h"
#include "settings/connections.h"
#include "tosser/gecho.h"

namespace quelmark {

struct AreaScan {
  std::uint64_t areas = 0;          // whole areas visited
  std::uint64_t trailingBytes = 0;  // of an area cut short behind them, 0 when none
  // Bytes of the header that lie beyond the end of the file, 0 when none.
  std::uint64_t headerMissing = 0;
};

// One area in the file: its record and its connection entries.
std::uint64_t gechoAreaSize(const GechoAreaFileHeader& header);

// Calls `visit` with the index (counted from 0), the byte offset, the
// record (the first 244 bytes of a longer one) and the addresses of every
// connection slot, zero ones included, of every whole area behind the
// header, in file order. REQUIRES: a header that checkGechoHeader passes.
// A failing read stops with 100; a file that shrinks while it is read ends
// the scan where it ends.
AreaScan forEachGechoArea(
    const DataFile& file, const GechoAreaFileHeader& header,
    const std::function<void(std::uint64_t index, std::uint64_t offset,
                             const GechoAreaRecord& record,
                             std::span<const NodeAddress> connections)>& visit);

// The same without the connections, for a reader of the records alone:
// long areas are then read by their record only.
AreaScan forEachGechoAreaRecord(const DataFile& file, const GechoAreaFileHeader& header,
                                const std::function<void(std::uint64_t index, std::uint64_t offset,
                                                         const GechoAreaRecord& record)>& visit);

}  // namespace quelmark

#endif  // QUELMARK_TOSSER_LISTING_H_
