// The tosser connections of the run: one node address per CONNECTION key,
// in the order the keys were applied. Every new tosser area carries them.
#ifndef QUELMARK_SETTINGS_CONNECTIONS_H_
#define QUELMARK_SETTINGS_CONNECTIONS_H_

#include <cstddef>
#include <cstdint>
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

}  // namespace quelmark

#endif  // QUELMARK_SETTINGS_CONNECTIONS_H_
