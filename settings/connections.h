// The tosser connections of the run: one node address per CONNECTION key,
// in the order the keys were applied. Every new tosser area carries them.
#ifndef QUELMARK_SETTINGS_CONNECTIONS_H_
#define QUELMARK_SETTINGS_CONNECTIONS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace quelmark {

struct NodeAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
};

// As a CONNECTION key writes it: zone:net/node, and .point when not 0.
std::string addressText(const NodeAddress& address);

// Has no fixed room: every CONNECTION key adds an entry.
struct ConnectionList {
  std::vector<NodeAddress> entries;

  // The address for slot i: the entry while i is below the count, else
  // the zero address.
  NodeAddress slot(std::size_t i) const { return i < entries.size() ? entries[i] : NodeAddress{}; }
};

// Reads zone:net/node.point (each part by the whole-number syntax, low 16
// bits, 0 when unreadable) and appends it. Never fails.
void addConnection(ConnectionList& list, const Text& value);

// The form the Linux tossers write and read: zone:net/node with an optional
// .point, each part decimal digits of at most 16 bits, an "@domain" after it
// allowed and dropped. Anything else is no address.
std::optional<NodeAddress> parseFullAddress(std::string_view text);
// zone:net/node, and .point when the point is not 0.
std::string formatAddress(const NodeAddress& address);

}  // namespace quelmark

#endif  // QUELMARK_SETTINGS_CONNECTIONS_H_
