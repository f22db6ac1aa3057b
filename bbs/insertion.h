// Inserting one record into a headerless file of fixed-size records, the
// records behind it moving up by one. Shared by MBASES.DAT and MSGAREA.DAT.
#ifndef QUELMARK_BBS_INSERTION_H_
#define QUELMARK_BBS_INSERTION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/files.h"
#include "text/bytes.h"

namespace quelmark {

// Room made at one place for a run of records that go in one after
// another: the tail moved up once over all their slots, which are then
// filled in order. Until it is filled or closed the file holds slots that
// are neither an old record nor a new one.
struct RecordGap {
  DataFile* file = nullptr;  // null: no gap open
  std::size_t recordSize = 0;
  std::uint64_t next = 0;  // the slot the next record takes, counted from 0
  std::uint64_t left = 0;  // the slots not filled yet
};

// Records in the file, a partial last one not counted.
std::uint64_t recordCount(const DataFile& file, std::size_t recordSize);
// The same without the slots of `gap` not filled yet.
std::uint64_t recordCount(const DataFile& file, std::size_t recordSize, const RecordGap& gap);

// For each base, in list order: the position it asks for in the file (as
// the run advances it), or none where it goes into no file or another one.
// Gives for each base the number of bases of the run it begins: bases that
// go in one after another at one place with records behind them, which one
// shift can make room for; 0 for a base inside a run or one that moves
// nothing. The plan ends at a position below 1, where the run stops.
std::vector<std::uint32_t> planInsertionRuns(std::span<const std::optional<std::int32_t>> positions,
                                             std::uint64_t records);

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

// The same bytes for a run of `batch` records that go in one after another
// (`batch` as the plan gives it for the first): the first opens `gap` with
// one shift of the tail by all of them, and it and the ones after it are
// written into its slots. Where the room for the whole run cannot be had
// (a full disk) the file is as it was, and each goes in by itself.
std::uint64_t insertRecord(DataFile& file, ConstBytes record, std::int32_t position, RecordGap& gap,
                           std::uint32_t batch);

// Moves the records behind the slots of `gap` not filled yet down over
// them and cuts the file, so that it holds what inserting the records
// written so far one by one gives. Nothing when no gap is open.
void closeRecordGap(RecordGap& gap);

}  // namespace quelmark

#endif  // QUELMARK_BBS_INSERTION_H_
