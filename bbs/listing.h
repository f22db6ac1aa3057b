// Reading every record of a message base file without changing it, a block
// of records at a time: for the inspector and the dry run's report.
#ifndef QUELMARK_BBS_LISTING_H_
#define QUELMARK_BBS_LISTING_H_

#include <cstdint>
#include <functional>

#include "bbs/iniquity.h"
#include "bbs/renegade.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "text/text.h"

namespace quelmark {

struct RecordScan {
  std::uint64_t records = 0;        // whole records visited
  std::uint64_t trailingBytes = 0;  // of a partial record behind them, 0 when none
};

// Calls `visit` with the index (counted from 0) and the bytes of every
// whole record of `recordSize` bytes, in file order; the bytes last until
// the next call. Failures and a shrinking file as below.
RecordScan forEachRecordImage(
    const DataFile& file, std::size_t recordSize,
    const std::function<void(std::uint64_t index, ConstBytes record)>& visit);

// Calls `visit` with the index (counted from 0) and the decoded record of
// every whole record of MBASES.DAT, in file order. A failing read stops
// with 100; a file that shrinks while it is read ends the scan where it
// ends, its last bytes counted as trailing.
RecordScan forEachRenegadeRecord(
    const DataFile& file,
    const std::function<void(std::uint64_t index, const RenegadeAreaRecord& record)>& visit);

// The same for the 413-byte records of the later builds' MBASES.DAT.
RecordScan forEachRenegadeLaterRecord(
    const DataFile& file,
    const std::function<void(std::uint64_t index, const RenegadeLaterAreaRecord& record)>& visit);

// The same for MSGAREA.DAT.
RecordScan forEachIniquityRecord(
    const DataFile& file,
    const std::function<void(std::uint64_t index, const IniquityAreaRecord& record)>& visit);

// The file name and the message path of every whole record of the message
// base file of `kind` (not none): MSGAREA.DAT, or MBASES.DAT in the records
// of `layout`.
RecordScan forEachFileName(const DataFile& file, BbsKind kind, RenegadeLayout layout,
                           const std::function<void(std::uint64_t index, const Text& fileName,
                                                    const Text& messagePath)>& visit);

}  // namespace quelmark

#endif  // QUELMARK_BBS_LISTING_H_
