// GEcho: the area file AREAFILE.GE (a header, then areas of one record and
// the connection entries each) and its index AREAFILE.GEX. Both files are
// only ever appended to; every number in them is little-endian.
#ifndef QUELMARK_TOSSER_GECHO_H_
#define QUELMARK_TOSSER_GECHO_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "settings/connections.h"
#include "settings/settings.h"
#include "text/bytes.h"
#include "text/text.h"

namespace quelmark {

// The files of GEcho, by their DOS names.
inline constexpr const char* kGechoAreaFileName = "AREAFILE.GE";
inline constexpr const char* kGechoIndexName = "AREAFILE.GEX";

// The first six bytes of AREAFILE.GE; the rest of the header is not ours.
struct GechoAreaFileHeader {
  static constexpr std::size_t kSize = 6;
  std::uint16_t headerSize = 0;       // at least 6
  std::uint16_t recordSize = 0;       // at least 244
  std::uint16_t connectionSlots = 0;  // entries behind every area record
};
void encodeGechoHeader(const GechoAreaFileHeader& header, Bytes into);
GechoAreaFileHeader decodeGechoHeader(ConstBytes from);

// One area record as the run-wide image; texts are zero-terminated. A fill
// writes only its own fields, so bytes behind a terminator keep the tail of
// an earlier, longer text.
struct GechoAreaRecord {
  static constexpr std::size_t kSize = 244;
  // The most characters of the tag and of the comment.
  static constexpr std::size_t kAreaNameLength = 50;
  static constexpr std::size_t kCommentLength = 60;
  std::array<std::uint8_t, kSize> bytes{};

  Text areaName() const;
  Text comment() const;
  Text messagePath() const;
  std::uint8_t group() const;
  std::uint16_t areaFlags() const;
  // The BaseSettings option bits that areaFlags stands for, and its bits
  // that neither an option nor the always-set bit stands for.
  std::uint16_t optionFlags() const;
  std::uint16_t otherFlags() const;
  std::uint8_t originAka() const;
  std::uint32_t akaMask() const;
};

// One node of an area's connection slots, nine bytes.
struct GechoConnectionEntry {
  static constexpr std::size_t kSize = 9;
  std::array<std::uint8_t, kSize> bytes{};
};
GechoConnectionEntry encodeConnectionEntry(const NodeAddress& address);
// Reads the address of the nine bytes at the start of `from`.
NodeAddress decodeConnectionEntry(ConstBytes from);

struct GechoIndexEntry {
  static constexpr std::size_t kSize = 10;
  std::array<std::uint8_t, kSize> bytes{};

  std::uint32_t recordOffset() const;
  void setRecordOffset(std::uint32_t offset);
};

struct GechoState {
  DataFile index;     // AREAFILE.GEX
  DataFile areaFile;  // AREAFILE.GE
  std::uint16_t headerSize = 0;
  std::uint16_t recordSize = 0;
  std::uint16_t connectionSlots = 0;
  GechoAreaRecord areaTemplate;
  GechoIndexEntry indexEntry;
};

// Opened after the BBS files: the index, then the area file, both under
// tosserPath and locked against other writers; checks the header and the
// lengths of both.
void openGechoFiles(GechoState& gecho, const Settings& settings);
// The three steps of openGechoFiles. A file that cannot be opened (missing,
// or locked by another writer) stops with 7 and its name.
void openGechoIndex(GechoState& gecho, const PathMap& paths, const Text& tosserPath);
void openGechoAreaFile(GechoState& gecho, const PathMap& paths, const Text& tosserPath);
// Fewer than six bytes stop with 8, a header or record size too small with 9.
void checkGechoHeader(GechoState& gecho);
// After the header check: an area file that is not its header and whole
// areas, or an index that is not whole entries, stops with 11.
void checkGechoLengths(const GechoState& gecho);

// The tosser half of filling the templates from one base's settings.
void fillGechoTemplate(GechoAreaRecord& record, const BaseSettings& base);
// The per-base texts: the tag upper-cased, the description without its
// colour codes, the message path, and the run's group letter.
void fillGechoBase(GechoAreaRecord& record, const Text& tag, const Text& description,
                   const Text& messagePath, std::uint8_t groupLetter);

// Appends the template as a new area with one entry per connection slot,
// and its index entry.
void appendGechoArea(GechoState& gecho, const ConnectionList& connections);

// The end of the run: the area file, then the index.
void closeGechoFiles(GechoState& gecho);

}  // namespace quelmark

#endif  // QUELMARK_TOSSER_GECHO_H_
