// Renegade: the first record of RENEGADE.DAT (the configuration) and the
// 272-byte message base records of MBASES.DAT.
#ifndef QUELMARK_BBS_RENEGADE_H_
#define QUELMARK_BBS_RENEGADE_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "settings/connections.h"
#include "settings/settings.h"
#include "text/bytes.h"
#include "text/text.h"

namespace quelmark {

// Record 0 of RENEGADE.DAT, of which three fields are read:
//   offset    0  text of n      dataDirectory (holds MBASES.DAT)
//   offset 6448  21 x 8 bytes   addressTable: zone, net, node, point
//   offset 6616  text of n      messageRoot (becomes the echomail path)
struct RenegadeConfig {
  static constexpr std::size_t kSize = 9471;
  static constexpr std::size_t kAddressCount = 21;
  std::array<std::uint8_t, kSize> bytes{};

  Text dataDirectory() const;
  Text messageRoot() const;
  // Entry k of the address table; the zero address for k from
  // kAddressCount on, where the table has no entry.
  NodeAddress address(std::size_t k) const;

  // For building a configuration (the example setups, tests).
  void setDataDirectory(const Text& directory);
  void setMessageRoot(const Text& directory);
  void setAddress(std::size_t k, const NodeAddress& address);  // REQUIRES: k < kAddressCount
};

// One record of MBASES.DAT, as the run-wide template that every base
// overwrites field by field. (Field table in renegade.cpp.)
struct RenegadeAreaRecord {
  static constexpr std::size_t kSize = 272;
  std::array<std::uint8_t, kSize> bytes{};

  Text name() const;
  Text fileName() const;
  Text messagePath() const;
  Text acs() const;
  std::uint8_t anonymous() const;
  std::uint8_t aka() const;
  Text originLine() const;
  std::uint16_t serialNumber() const;
  Text postAcs() const;
  std::uint16_t maxMessages() const;
  std::uint16_t flags() const;  // the record's own bits
  // The BaseSettings option bits that the record's flags stand for, and
  // the record's bits that no option stands for.
  std::uint16_t optionFlags() const;
  std::uint16_t otherFlags() const;
};

}  // namespace quelmark

#endif  // QUELMARK_BBS_RENEGADE_H_
