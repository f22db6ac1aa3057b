// Fuzzes the connection address reader: any value adds exactly one entry,
// and an address written back in its own form reads as the same address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/connections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  ConnectionList list;
  addConnection(list, Text(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (list.entries.size() != 1) std::abort();
  const NodeAddress a = list.entries[0];
  std::string again = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" +
                      std::to_string(a.node) + "." + std::to_string(a.point);
  addConnection(list, Text(again));
  if (!(list.entries[1] == a)) std::abort();
  if (!(list.slot(2) == NodeAddress{})) std::abort();
  return 0;
}
