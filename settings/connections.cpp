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

std::string addressText(const NodeAddress& address) {
  std::string text = std::to_string(address.zone) + ':' + std::to_string(address.net) + '/' +
                     std::to_string(address.node);
  if (address.point != 0) text += '.' + std::to_string(address.point);
  return text;
}

void addConnection(ConnectionList& list, const Text& value) {
  std::string_view chars = value.view();
  Part zone = cutPart(chars, 0, ':');
  Part net = cutPart(chars, zone.next, '/');
  Part node = cutPart(chars, net.next, '.');
  Text point = value.from(node.next);
  list.entries.push_back(NodeAddress{textToInt(zone.text), textToInt(net.text),
                                     textToInt(node.text), textToInt(point)});
}

namespace {

// Decimal digits up to `stop` (or the end), as a 16-bit number; moves `at`
// behind them.
std::optional<std::uint16_t> strictPart(std::string_view text, std::size_t& at, char stop) {
  std::size_t end = stop == '\0' ? text.size() : text.find(stop, at);
  if (end == std::string_view::npos || end == at || end - at > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = at; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  at = end + (stop == '\0' ? 0 : 1);
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<NodeAddress> parseFullAddress(std::string_view text) {
  if (std::size_t domain = text.find('@'); domain != std::string_view::npos) {
    if (domain + 1 == text.size()) return std::nullopt;
    text = text.substr(0, domain);
  }
  bool hasPoint = text.find('.') != std::string_view::npos;
  std::size_t at = 0;
  auto zone = strictPart(text, at, ':');
  auto net = zone ? strictPart(text, at, '/') : std::nullopt;
  auto node = net ? strictPart(text, at, hasPoint ? '.' : '\0') : std::nullopt;
  auto point = node && hasPoint ? strictPart(text, at, '\0') : std::optional<std::uint16_t>(0);
  if (!node || !point) return std::nullopt;
  return NodeAddress{*zone, *net, *node, *point};
}

std::string formatAddress(const NodeAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

}  // namespace quelmark
