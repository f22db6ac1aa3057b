/*
 * Pins the two address readers against each other. addConnection takes any value and turns
 * unreadable parts into 0, while parseFullAddress gives no address unless the whole text fits. The
 * remaining tests cover the list that addConnection fills: its order, its repeats and reading a
 * slot past its end.
 */
#include "settings/connections.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quelmark {
namespace {

// Numbers keep their low 16 bits, so -1 becomes 65535 and 70000 becomes 70000 - 65536 = 4464. In
// "2:/5.1" the net part starts at the slash, finds no later one and takes "/5.1", which reads as 0
// and leaves nothing for the node.
TEST(AddConnectionTest, ReadsZoneNetNodePoint) {
  struct {
    const char* value;
    NodeAddress address;
  } cases[] = {
      {"2:250/1.3", {2, 250, 1, 3}},
      {"2:250/1", {2, 250, 1, 0}},
      {"21:1/100.0", {21, 1, 100, 0}},
      {"2:250", {2, 250, 0, 0}},
      {"2:250/1.3.4", {2, 250, 1, 0}},
      {"2:250/1 ", {2, 250, 0, 0}},
      {" 2:250/1", {2, 250, 1, 0}},
      {"250/1", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      // Each part skips its own leading blanks, but not a trailing one.
      {" 2: 250/ 1. 3", {2, 250, 1, 3}},
      {"2:250/1.3 ", {2, 250, 1, 0}},
      {"2 :250/1.3", {0, 250, 1, 3}},
      {"$2:$FA/$a.$3", {2, 250, 10, 3}},
      {"2:-1/70000.1", {2, 65535, 4464, 1}},
      {"2:250/1.2147483648", {2, 250, 1, 0}},
      {"2:", {2, 0, 0, 0}},
      {"2:250/", {2, 250, 0, 0}},
      {"2:250/1.", {2, 250, 1, 0}},
      // A delimiter is looked for from a part's second character on, so a
      // part never ends before it begins.
      {":1/2.3", {0, 0, 0, 0}},
      {"2::250/1", {2, 0, 1, 0}},
      {"2:/5.1", {2, 0, 0, 0}},
      {"2:250/.5", {2, 250, 0, 0}},
      {"2:250/1..5", {2, 250, 1, 0}},
      {"2:250.1/3", {2, 0, 3, 0}},
  };
  for (const auto& c : cases) {
    ConnectionList list;
    addConnection(list, c.value);
    ASSERT_EQ(list.entries.size(), 1u) << c.value;
    EXPECT_EQ(list.entries[0], c.address) << '"' << c.value << '"';
  }
}

// A value without delimiters is all zone, here unreadable, yet it still takes a place and keeps
// the later entries in their order. Through slot() it looks the same as a slot past the end.
TEST(AddConnectionTest, AppendsInOrderAndKeepsRepeats) {
  ConnectionList list;
  addConnection(list, "2:250/1");
  addConnection(list, "garbage");
  addConnection(list, "2:250/1");
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0], (NodeAddress{2, 250, 1, 0}));
  EXPECT_EQ(list.entries[1], NodeAddress{});
  EXPECT_EQ(list.entries[2], (NodeAddress{2, 250, 1, 0}));
  EXPECT_EQ(list.slot(2), (NodeAddress{2, 250, 1, 0}));
  EXPECT_EQ(list.slot(3), NodeAddress{});
}

TEST(AddConnectionTest, HasNoFixedRoom) {
  ConnectionList list;
  // The net number carries the index, so a slot read back shows which entry it came from.
  for (int i = 0; i < 2000; ++i) addConnection(list, "1:" + std::to_string(i) + "/1");
  ASSERT_EQ(list.entries.size(), 2000u);
  EXPECT_EQ(list.slot(515).net, 515);
  EXPECT_EQ(list.slot(1999).net, 1999);
  EXPECT_EQ(list.slot(2000), NodeAddress{});
}

// In "21:1/1.2.3" the node ends at the first dot and the point "2.3" fails on its own dot.
// "21:1/100." fails because a dot demands at least one digit after it.
TEST(FullAddressTest, ReadsOnlyWholeAddresses) {
  struct {
    const char* text;
    std::optional<NodeAddress> address;
  } cases[] = {
      {"21:1/100", NodeAddress{21, 1, 100, 0}},
      {"21:1/100.5", NodeAddress{21, 1, 100, 5}},
      {"2:5020/1@fidonet", NodeAddress{2, 5020, 1, 0}},
      {"65535:0/0.65535", NodeAddress{65535, 0, 0, 65535}},
      {"21:1", std::nullopt},
      {"21:1/", std::nullopt},
      {"21:1/100.", std::nullopt},
      {"21:1/100 ", std::nullopt},
      {" 21:1/100", std::nullopt},
      {"21:1/65536", std::nullopt},
      {"21:1/1x", std::nullopt},
      {"21:1/1.2.3", std::nullopt},
      {"21:1/1@", std::nullopt},
      {"1/100", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseFullAddress(c.text), c.address) << c.text;
  EXPECT_EQ(formatAddress({21, 1, 100, 0}), "21:1/100");
  EXPECT_EQ(formatAddress({2, 250, 1, 3}), "2:250/1.3");
}

}  // namespace
}  // namespace quelmark
