// What the benchmarks work on: a temporary folder, data files of any size
// written by the system's own record codecs, a whole board for a run, and
// the plain copies that the system's moves are measured against.
#ifndef QUELMARK_BENCH_BOARDS_H_
#define QUELMARK_BENCH_BOARDS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "bbs/renegade.h"
#include "settings/settings.h"
#include "text/bytes.h"

namespace quelmark::bench {

// A fresh folder under the system's temporary directory, removed with
// everything in it when it goes.
class BenchFolder {
 public:
  BenchFolder();
  ~BenchFolder();
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The host path of `relative`, its folders made on the way.
  std::string file(std::string_view relative) const;

 private:
  std::string path_;
};

// How a data file is found when a run begins. Just written, its pages are
// in the page cache as the small writes made them; on disk, it is synced
// and dropped from the cache, as a file that the board wrote some time ago
// (and as every file after a reboot).
enum class CacheState { justWritten = 0, onDisk = 1 };
void settle(const std::string& hostPath, CacheState state);

// The record size of MBASES.DAT or MSGAREA.DAT.
std::size_t recordSizeOf(BbsKind kind);

// A message base file of `count` records of `kind`, each built by the
// templates and codecs a run uses, written a few records at a time so that
// no buffer grows with the file; MBASES.DAT in the records of `layout`.
void writeMessageBaseFile(const std::string& hostPath, BbsKind kind, std::size_t count,
                          RenegadeLayout layout = RenegadeLayout::older);

// AREAFILE.GE with `areas` areas of `slots` connection entries each, and
// its AREAFILE.GEX, both in `folder`.
void writeAreaFiles(const std::string& folder, std::size_t areas, std::uint16_t slots);

// A Renegade board with GEcho for a whole run in `folder`: RENEGADE.DAT,
// MBASES.DAT of `records` records, AREAFILE.GE of `areas` areas of
// `slots` slots, the message root with `directories` message directories
// of existing bases (their names in mixed case, as boards that grew over
// years have them), quelmark.ini with INSERTBEFORE=1 and base.lst of
// `bases` new bases; the two data files in `state`.
void writeRenegadeBoard(const std::string& folder, std::size_t records, std::size_t bases,
                        std::size_t areas, std::uint16_t slots, CacheState state,
                        std::size_t directories = 0);

// Cuts or grows the file to `size` bytes.
void truncateFile(const std::string& hostPath, std::uint64_t size);

// The plain moves the system's are measured against. An insertion done
// the simplest way: the bytes [begin, end) of the file moved up by the
// record's size by one memmove in one map of the file, and the record
// copied in at `begin`.
void mappedInsert(int fd, std::uint64_t begin, std::uint64_t end, ConstBytes record);
// `length` bytes from `offset` copied from one file to the same place in
// another with positioned reads and writes of 1 MiB.
void blockCopy(int from, int to, std::uint64_t offset, std::uint64_t length);

// A pseudo-terminal of 80x25 whose output a thread of its own reads and
// counts, so that the terminal writer draws as on a real one.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The terminal side, for the writer.
  int fd() const { return terminal_; }
  // Closes the terminal side and gives every byte sent to it.
  std::uint64_t close();

 private:
  int terminal_ = -1;
  int reader_ = -1;
  std::atomic<std::uint64_t> read_{0};
  std::thread drain_;
};

// The peak resident memory of the process so far, in KiB.
long peakMemoryKiB();

}  // namespace quelmark::bench

#endif  // QUELMARK_BENCH_BOARDS_H_
