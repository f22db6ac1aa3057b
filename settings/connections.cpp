#include "settings/connections.h"

#include <string_view>

#include "text/helpers.h"

namespace quelmark {

namespace {

struct Part {
  Text text;
  std::size_t next;  // where the following part starts
};

// The part starting at `start` runs up to the first `delimiter` found at its
// second character or later, or to the end of the value. A part that starts
// beyond the end is empty, and so is every part after it.
Part cutPart(std::string_view value, std::size_t start, char delimiter) {
  if (start >= value.size()) return Part{Text(), value.size()};
  std::size_t found = value.find(delimiter, start + 1);
  if (found == std::string_view::npos) return Part{Text(value.substr(start)), value.size()};
  return Part{Text(value.substr(start, found - start)), found + 1};
}

}  // namespace

void addConnection(ConnectionList& list, const Text& value) {
  std::string_view chars = value.view();
  Part zone = cutPart(chars, 0, ':');
  Part net = cutPart(chars, zone.next, '/');
  Part node = cutPart(chars, net.next, '.');
  Text point = value.from(node.next);
  list.entries.push_back(NodeAddress{textToInt(zone.text), textToInt(net.text),
                                     textToInt(node.text), textToInt(point)});
}

}  // namespace quelmark
