// Whole boards for tests of real runs: a Renegade or Iniquity board with
// GEcho, whose old records are each known by their bytes.
#ifndef QUELMARK_TESTS_SUPPORT_BOARDS_H_
#define QUELMARK_TESTS_SUPPORT_BOARDS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tests/support/fixture.h"
#include "tosser/gecho.h"

namespace quelmark::testing {

enum class Package { renegade, iniquity };

struct Board {
  Package package;
  std::size_t oldRecords;  // in the BBS file before the run
  int bases;
};

std::size_t recordSizeOf(Package package);
// The board's files, relative to the run folder.
const char* dataFileOf(Package package);
const char* configFileOf(Package package);

// The connection slots of the board's AREAFILE.GE, and the size of one area.
inline constexpr std::uint16_t kSlots = 3;
inline constexpr std::size_t kAreaSize =
    GechoAreaRecord::kSize + kSlots * GechoConnectionEntry::kSize;

// Record k of the BBS file before the run: its number, then a pattern of it,
// so that any two records differ and a record is known by its bytes.
std::string oldRecords(std::size_t count, std::size_t size);

// The message directory of base `base`, relative to the run folder.
std::string directoryOf(int base);

// The package's files with `oldBbs` as its message base file, GEcho with
// one area, and a list of board.bases bases, each inserted before the
// first record: every base moves every old record.
void writeBoard(const FixtureFolder& folder, const Board& board, const std::string& oldBbs);

// The bytes of a record as a string.
std::string bytesOf(std::span<const std::uint8_t> bytes);
// A whole file in one read (these files run to megabytes); "" where it
// cannot be read.
std::string readWhole(const std::string& path);

// The three files a run changes.
struct BoardFiles {
  std::string bbs, areas, index;
  friend bool operator==(const BoardFiles&, const BoardFiles&) = default;
};
BoardFiles readFiles(const FixtureFolder& folder, Package package);

}  // namespace quelmark::testing

#endif  // QUELMARK_TESTS_SUPPORT_BOARDS_H_
