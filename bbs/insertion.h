// Inserting one record into a headerless file of fixed-size records, the
// records behind it moving up by one. Shared by MBASES.DAT and MSGAREA.DAT.
#ifndef QUELMARK_BBS_INSERTION_H_
#define QUELMARK_BBS_INSERTION_H_

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "text/bytes.h"

namespace quelmark {

// Records in the file, a partial last one not counted.
std::uint64_t recordCount(const DataFile& file, std::size_t recordSize);

// Puts `record` before the record numbered `position` (counted from 1), the
// records from there on moving up by one. END (-1) and positions beyond the
// record count + 1 append. A position below 1 stops the run with code 10
// before anything is written. The file's bytes afterwards are those of
// moving one record at a time from the end backwards, and so is every state
// in between: a run stopped or killed during the move leaves every old
// record whole in the file, in order, with at most one extra slot among
// them that holds a copy of a neighbour (or, killed in the middle of a
// piece, the front of one neighbour and the back of the other). Gives the
// place the record took, counted from 1.
std::uint64_t insertRecord(DataFile& file, ConstBytes record, std::int32_t position);

}  // namespace quelmark

#endif  // QUELMARK_BBS_INSERTION_H_
