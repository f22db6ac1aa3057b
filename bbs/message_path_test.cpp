#include <gtest/gtest.h>

#include <string>

#include "bbs/bbs.h"

namespace quelmark {
namespace {

TEST(MessagePathTest, JoinCutEnsureTheBackslashCutAgain) {
  const std::string d37 = "C:\\" + std::string(34, 'D');  // 37 characters
  struct Case {
    std::string echomailPath;
    std::string fileName;
    std::string path;
  } cases[] = {
      {"C:\\MSGS\\", "GENERAL", "C:\\MSGS\\GENERAL\\"},
      {"C:\\MSGS", "GENERAL", "C:\\MSGSGENERAL\\"},  // no separator is put in
      {"", "GENERAL", "GENERAL\\"},
      {"", "", "\\"},
      {"C:\\MSGS\\", "", "C:\\MSGS\\"},
      {"C:\\MSGS\\", "GENERALCHAT", "C:\\MSGS\\GENERALCHAT\\"},  // the whole file name
      {d37, "AB", d37 + "AB\\"},                                 // 39: gains the backslash
      {d37, "ABC", d37 + "ABC"},                                 // 40: stays without
      {d37, "ABCDEFGH", d37 + "ABC"},                            // 45: cut to 40
      {d37, "AB\\DEFGH", d37 + "AB\\"},                          // 45, the 40th a backslash
      {d37, "A\\", d37 + "A\\"},                                 // 39 ending in one
  };
  for (const Case& c : cases) {
    Text path = buildMessagePath(c.echomailPath, c.fileName);
    EXPECT_EQ(path.str(), c.path) << c.echomailPath << " + " << c.fileName;
    EXPECT_LE(path.size(), 40u);
  }
}

}  // namespace
}  // namespace quelmark
