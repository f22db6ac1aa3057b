// Inserting one record into a headerless file of fixed-size records, the
// records behind it moving up by one. Shared by MBASES.DAT and MSGAREA.DAT.
#ifndef QUELMARK_BBS_INSERTION_H_
#define QUELMARK_BBS_INSERTION_H_

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "text/bytes.h"

namespace quelmark {

// The tail moves in blocks of this many bytes at most (whole records).
inline constexpr std::size_t kShiftBlockBytes = std::size_t{1} << 20;

// Records in the file, a partial last one not counted.
std::uint64_t recordCount(const DataFile& file, std::size_t recordSize);

// Puts `record` before the record numbered `position` (counted from 1), the
// records from there on moving up by one. END (-1) and positions beyond the
// record count + 1 append. A position below 1 stops the run with code 10
// before anything is written. The file's bytes afterwards are those of
// moving one record at a time from the end backwards; `blockBytes` only
// sets how many move per read and write. Gives the place the record took,
// counted from 1.
std::uint64_t insertRecord(DataFile& file, ConstBytes record, std::int32_t position,
                           std::size_t blockBytes = kShiftBlockBytes);

}  // namespace quelmark

#endif  // QUELMARK_BBS_INSERTION_H_
