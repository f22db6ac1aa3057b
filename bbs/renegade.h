// Renegade: the first record of RENEGADE.DAT (the configuration) and the
// message base records of MBASES.DAT, in the layouts of the package's
// builds: the older builds and the Y2K builds keep 272-byte base records,
// releases 1.19 to 1.40 ("later") 413-byte ones.
#ifndef QUELMARK_BBS_RENEGADE_H_
#define QUELMARK_BBS_RENEGADE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "settings/connections.h"
#include "settings/settings.h"
#include "text/bytes.h"
#include "text/text.h"

namespace quelmark {

// The files of a Renegade board, by their DOS names.
inline constexpr const char* kRenegadeConfigName = "RENEGADE.DAT";
inline constexpr const char* kMessageBasesName = "MBASES.DAT";
inline constexpr const char* kBaseTemplateName = "MBASES.DEF";

// The builds whose RENEGADE.DAT differ, told apart by its length.
enum class RenegadeLayout : std::uint8_t { older, y2k, later };

// A whole number of 9,471-byte records is the older layout; of 9,473-byte
// ones and not of 9,471 the Y2K one; exactly 11,392, 11,422, 11,471 or
// 11,473 bytes the later one. Nothing for any other length.
std::optional<RenegadeLayout> renegadeLayoutOfSize(std::uint64_t size);
// For the reports: "the older builds", "the Y2K builds", "releases 1.19 to 1.40".
std::string_view renegadeLayoutName(RenegadeLayout layout);
// The size of a MBASES.DAT record on a board of that layout: 272 or 413.
std::size_t messageBaseRecordSize(RenegadeLayout layout);

// Record 0 of RENEGADE.DAT, of which these fields are read (their offsets
// by layout in renegade.cpp): the data directory (holds MBASES.DAT), the
// network address table, the message root (the default echomail path,
// which becomes the echomail path), the message directory (where the board
// keeps each base's message files) and the default origin line.
struct RenegadeConfig {
  static constexpr std::size_t kOlderSize = 9471;
  static constexpr std::size_t kY2kSize = 9473;
  static constexpr std::size_t kAddressCount = 21;
  RenegadeLayout layout = RenegadeLayout::older;
  std::vector<std::uint8_t> bytes;

  // Zero bytes: the older record, or one of `layout` of `size` bytes, at
  // least the layout's smallest, so that every field lies inside it.
  RenegadeConfig();
  explicit RenegadeConfig(RenegadeLayout layout, std::size_t size = 0);

  Text dataDirectory() const;
  Text messageRoot() const;
  Text messageDirectory() const;
  Text defaultOrigin() const;
  // Entry k of the address table; the zero address for k from
  // kAddressCount on, where the table has no entry.
  NodeAddress address(std::size_t k) const;

  // For building a configuration (the example setups, tests).
  void setDataDirectory(const Text& directory);
  void setMessageRoot(const Text& directory);
  void setMessageDirectory(const Text& directory);
  void setDefaultOrigin(const Text& origin);
  void setAddress(std::size_t k, const NodeAddress& address);  // REQUIRES: k < kAddressCount
};

// Record 0 of an open RENEGADE.DAT of that layout: for the later builds
// the whole file. A file too short for it stops with 100.
RenegadeConfig readRenegadeConfig(const DataFile& file, RenegadeLayout layout);

// The fields that both MBASES.DAT records keep at the same offsets, 0 to
// 257. (Field tables in renegade.cpp.)
template <std::size_t Size>
struct RenegadeRecordImage {
  static constexpr std::size_t kSize = Size;
  std::array<std::uint8_t, Size> bytes{};

  Text name() const;
  Text fileName() const;
  Text messagePath() const;
  Text acs() const;
  Text postAcs() const;
  std::uint16_t maxMessages() const;
  std::uint8_t anonymous() const;
  std::uint16_t flags() const;  // the record's own bits
  Text originLine() const;
};

// One 272-byte record of MBASES.DAT (the older and the Y2K builds), as the
// run-wide template that every base overwrites field by field.
struct RenegadeAreaRecord : RenegadeRecordImage<272> {
  std::uint8_t aka() const;
  // The QWK conference number (the field's name in the older documents).
  std::uint16_t serialNumber() const;
  // The BaseSettings option bits that the record's flags stand for, and
  // the record's bits that no option stands for.
  std::uint16_t optionFlags() const;
  std::uint16_t otherFlags() const;
};

// One 413-byte record of MBASES.DAT (releases 1.19 to 1.40), likewise.
struct RenegadeLaterAreaRecord : RenegadeRecordImage<413> {
  std::uint8_t aka() const;
  std::uint16_t qwkIndex() const;  // the QWK conference number
  Text quoteStart() const;
  Text quoteEnd() const;
  std::uint16_t optionFlags() const;
  std::uint16_t otherFlags() const;
};

// MBASES.DEF: the later builds' template of a new base, one 413-byte
// record in the data directory, which the board's editor makes with its
// "default configuration" command and starts every new base from. It is
// the editor's file: one that cannot be used is told of, never a stop.
struct RenegadeBaseTemplate {
  enum class State : std::uint8_t { absent, used, wrongSize, unreadable };
  State state = State::absent;
  std::string hostPath;  // where it was found
  std::uint64_t size = 0;
  std::string problem;  // for unreadable, the host's reason
  RenegadeLaterAreaRecord record;
};

// Looks for MBASES.DEF in `dataDirectory` (a trailing backslash ensured).
RenegadeBaseTemplate readBaseTemplate(const PathMap& paths, const Text& dataDirectory);

// What the board gives a new base where no line gave a key.
struct RenegadeDefaults {
  Text origin;                                            // RENEGADE.DAT's default origin line
  const RenegadeLaterAreaRecord* baseTemplate = nullptr;  // MBASES.DEF, when used
};

// The QWK conference number of a run's first base on a board of `layout`:
// one more than the largest that the records of MBASES.DAT hold (1 in an
// empty file), in 16 bits. One pass over the file in bounded blocks.
std::uint16_t firstQwkNumber(const DataFile& messageBases, RenegadeLayout layout);

}  // namespace quelmark

#endif  // QUELMARK_BBS_RENEGADE_H_
