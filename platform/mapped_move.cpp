#include "platform/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/allocation.h"
#include "platform/host_file.h"

namespace quelmark {

namespace {

// The span of the file moved under one map: memory stays bounded whatever
// the file's size. It is a huge page: windows start at its multiples in the
// file (rounded to whole pieces) and are mapped as far from a huge-page
// boundary as their file offsets, so that a large folio of the page cache
// is mapped and made writable at one stroke instead of 4 KiB at a time.
constexpr std::uint64_t kMoveWindow = std::uint64_t{2} << 20;

// Moves this long gain more from large folios than writing the file out
// once costs them, once they repeat: a single move, the one shift of a run
// of bases, reads the file anew for nothing.
constexpr std::uint64_t kSettleSpan = std::uint64_t{64} << 10;

// Pieces this long move faster with one positioned write each than through
// a map (on a file just written, on disk and on tmpfs alike): the call costs
// less than the faults. Shorter ones, a record or a few, go through the map.
constexpr std::uint64_t kPositionedPiece = std::uint64_t{32} << 10;

// A window of whole pieces, so that every piece is a whole record of the
// files we move (counted down from `end`): a kill in the middle of a piece
// then tears only a slot whose record is already whole in its new place.
std::uint64_t moveWindow(std::uint64_t distance) {
  return std::max(distance, kMoveWindow / distance * distance);
}

// A file system in memory keeps a file only in its pages: there is nothing
// to write out, and none of them can be dropped to be read anew.
bool heldInMemory(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// The low end of the window below `high`: `begin` when it lies in the
// aligned block that holds the byte below `high`, else the lowest piece
// boundary (a whole number of pieces below `end`) in that block; at least
// one piece below `high`.
std::uint64_t windowLow(std::uint64_t begin, std::uint64_t end, std::uint64_t high,
                        std::uint64_t distance) {
  std::uint64_t blockStart = (high - 1) / kMoveWindow * kMoveWindow;
  if (blockStart <= begin) return begin;
  std::uint64_t low = end - (end - blockStart) / distance * distance;
  return low < high ? low : high - std::min(distance, high - begin);
}

// Maps [start, start + length) of the file at an address that lies as far
// from a block boundary as `start` does, as the kernel needs to map a large
// folio whole. Gives nullptr where that cannot be had.
std::uint8_t* mapAligned(int fd, std::uint64_t start, std::size_t length) {
  // Only a map that holds a whole huge page needs the alignment.
  if (length < kMoveWindow) {
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
    return mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
  }
  const std::size_t reserved = length + kMoveWindow;
  void* area =
      mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(area);
  std::uintptr_t at = base + (start - base) % kMoveWindow;
  void* mapped = mmap(reinterpret_cast<void*>(at), length, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(start));
  if (mapped == MAP_FAILED) {
    munmap(area, reserved);
    return nullptr;
  }
  // The reservation around the map goes back.
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (at > base) munmap(area, at - base);
  std::uintptr_t mapEnd = (at + length + page - 1) / page * page;
  if (base + reserved > mapEnd) munmap(reinterpret_cast<void*>(mapEnd), base + reserved - mapEnd);
  return static_cast<std::uint8_t*>(mapped);
}

// A page the file system cannot read or place during a copy through a map
// (an I/O error, a full disk under a copy-on-write file system) arrives as
// SIGBUS. While a copy runs, the handler takes the thread back out of it
// with the address that faulted; the copy is then where a kill would have
// left it.
struct MappedCopy {
  sigjmp_buf jump;
  const std::uint8_t* mapStart = nullptr;
  const std::uint8_t* mapEnd = nullptr;
  const std::uint8_t* volatile pieceFrom = nullptr;  // the piece under way
  volatile std::uint64_t pieceLength = 0;
  const void* volatile faultAt = nullptr;
};

thread_local MappedCopy* activeCopy = nullptr;
struct sigaction previousBusAction {};

extern "C" void onBusFault(int, siginfo_t* info, void*) {
  MappedCopy* copy = activeCopy;
  auto at = static_cast<const std::uint8_t*>(info->si_addr);
  if (copy != nullptr && at >= copy->mapStart && at < copy->mapEnd) {
    copy->faultAt = at;
    siglongjmp(copy->jump, 1);
  }
  // Not a fault of ours: the disposition before us takes it again.
  sigaction(SIGBUS, &previousBusAction, nullptr);
}

// Holds the handler for the time of one move, and restores the one before.
class BusFaultHandler {
 public:
  BusFaultHandler() {
    struct sigaction action {};
    action.sa_sigaction = onBusFault;
    sigemptyset(&action.sa_mask);
    // Not blocked in the handler, so that nothing is left blocked after
    // the jump out of it.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &action, &previousBusAction);
  }
  ~BusFaultHandler() { sigaction(SIGBUS, &previousBusAction, nullptr); }
  BusFaultHandler(const BusFaultHandler&) = delete;
  BusFaultHandler& operator=(const BusFaultHandler&) = delete;
};

// The copy itself, apart from the jump's landing place, so that nothing it
// changes is live across sigsetjmp.
[[gnu::noinline]] void copyPieces(MappedCopy& copy, std::uint8_t* bytes, std::uint64_t low,
                                  std::uint64_t high, std::uint64_t distance) {
  for (std::uint64_t top = high; top > low;) {
    std::uint64_t piece = std::min(distance, top - low);
    copy.pieceFrom = bytes + top - piece;
    copy.pieceLength = piece;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(bytes + top - piece + distance, bytes + top - piece, piece);
    top -= piece;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Copies [low, high) of the file mapped at `bytes` (whose map spans
// [mapStart, mapEnd)) up by `distance`, in pieces from the top down. Gives
// 0, or the code of a fault: 100 for a piece that could not be read, 101
// for one that could not be written.
std::int16_t copyPiecesUp(std::uint8_t* bytes, const std::uint8_t* mapStart,
                          const std::uint8_t* mapEnd, std::uint64_t low, std::uint64_t high,
                          std::uint64_t distance) {
  MappedCopy copy;
  copy.mapStart = mapStart;
  copy.mapEnd = mapEnd;
  if (sigsetjmp(copy.jump, 0) != 0) {
    activeCopy = nullptr;
    auto at = static_cast<const std::uint8_t*>(copy.faultAt);
    bool read = at >= copy.pieceFrom && at < copy.pieceFrom + copy.pieceLength;
    return read ? kReadFault : kWriteFault;
  }
  activeCopy = &copy;
  copyPieces(copy, bytes, low, high, distance);
  activeCopy = nullptr;
  return 0;
}

}  // namespace

void DataFile::moveUp(std::uint64_t begin, std::uint64_t end, std::uint64_t distance, Where where) {
  if (fd_ < 0) raiseStop(kNotOpen, where);
  if (begin >= end || distance == 0) return;
  const std::uint64_t fileSize = size(where);
  if (end + distance > fileSize) raiseStop(kReadFault, where);
  if (overlay_ != nullptr) {
    written(where).copyUp(begin, end, distance);
    return;
  }
  const bool mapped = distance < kPositionedPiece;
  // A file just written in small pieces sits in the page cache in 4 KiB
  // folios, and each of them costs a mapped move a fault of its own. So
  // before the second long mapped move of an open file its data is written
  // out (which only brings the write-back forward) and dropped from the
  // cache: the maps below read it anew in large folios.
  if (mapped && end - begin >= kSettleSpan && ++longMoves_ == 2 && !heldInMemory(fd_) &&
      fdatasync(fd_) == 0) {
    posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  }
  allocateHoles(fd_, begin + distance, end + distance, where);
  // Long pieces, and where the file cannot be mapped the rest, go in the
  // same order with one positioned write per piece.
  std::uint64_t high = mapped ? moveUpMapped(begin, end, distance, fileSize, where) : end;
  std::vector<std::uint8_t> window(std::min(moveWindow(distance), high - begin));
  while (high > begin) {
    std::uint64_t low = high - std::min<std::uint64_t>(window.size(), high - begin);
    Bytes block(window.data(), high - low);
    readExactAt(low, block, where);
    for (std::uint64_t top = high; top > low;) {
      std::uint64_t piece = std::min(distance, top - low);
      writeAt(top - piece + distance, block.subspan(top - piece - low, piece), where);
      top -= piece;
    }
    high = low;
  }
}

std::uint64_t DataFile::moveUpMapped(std::uint64_t begin, std::uint64_t end, std::uint64_t distance,
                                     std::uint64_t fileSize, Where where) {
  static const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  BusFaultHandler handler;
  const std::uint64_t fileEnd = (fileSize + page - 1) / page * page;
  for (std::uint64_t high = end; high > begin;) {
    std::uint64_t low = windowLow(begin, end, high, distance);
    // The map spans the whole blocks around the window, which it touches
    // only from `low` on.
    std::uint64_t mapStart = low / kMoveWindow * kMoveWindow;
    std::uint64_t mapEnd =
        std::min((high + distance + kMoveWindow - 1) / kMoveWindow * kMoveWindow, fileEnd);
    std::uint8_t* mapped = mapAligned(fd_, mapStart, mapEnd - mapStart);
    if (mapped == nullptr) return high;  // nothing below `high` has moved yet
    std::uint8_t* bytes = mapped - mapStart;
    // Pages not in the cache come in as large folios, and every page the
    // move writes is made writable in one call, not one fault each. Where
    // the kernel has neither, the copy below takes the faults.
    madvise(mapped, mapEnd - mapStart, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    std::uint64_t writeStart = (low + distance) / page * page;
    std::uint64_t writeEnd = std::min(mapEnd, (high + distance + page - 1) / page * page);
    madvise(bytes + writeStart, writeEnd - writeStart, MADV_POPULATE_WRITE);
#endif
    std::int16_t fault =
        copyPiecesUp(bytes, mapped, mapped + (mapEnd - mapStart), low, high, distance);
    munmap(mapped, mapEnd - mapStart);
    if (fault != 0) raiseStop(fault, where);
    high = low;
  }
  return begin;
}

}  // namespace quelmark
