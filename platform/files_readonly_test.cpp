/*
 * Checks that a DataFile opened through openReadOnly reads as usual, stops on writes and leaves
 * the bytes on disk alone, and that failed opens return a code and leave the object closed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/stop.h"
#include "tests/support/fixture.h"
#include "tests/support/stops.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;

using testing::stopOf;

TEST(DataFileReadOnlyTest, ReadsTheFileAndNeverWritesIt) {
  FixtureFolder folder;
  folder.write("A long folder name/mbases.dat", "abcdef");
  DataFile file;
  ASSERT_EQ(file.openReadOnly(folder.file("A long folder name/mbases.dat")), 0);
  std::vector<std::uint8_t> read(10);
  EXPECT_EQ(file.size(), 6u);
  // From offset 2 only 6 - 2 = 4 bytes remain, so the ten-byte buffer is filled in part.
  EXPECT_EQ(file.readAt(2, read), 4u);
  EXPECT_EQ(std::string(read.begin(), read.begin() + 4), "cdef");

  std::vector<std::uint8_t> bytes = {'x', 'y', 'z'};
  EXPECT_EQ(stopOf([&] { file.writeAt(0, bytes); }).code, 6);
  EXPECT_EQ(stopOf([&] { file.writeAt(6, bytes); }).code, 6);
  EXPECT_EQ(folder.read("A long folder name/mbases.dat"), "abcdef");
}

TEST(DataFileReadOnlyTest, TakesThePathAsWritten) {
  FixtureFolder folder;
  folder.write("Data/mbases.dat", "");
  DataFile file;
  // No case lookup and no drive: the host path as given.
  EXPECT_EQ(file.openReadOnly(folder.file("Data/MBASES.DAT")), 2);
  // A missing folder gives 3; a missing name in an existing folder gives 2.
  EXPECT_EQ(file.openReadOnly(folder.file("Missing/mbases.dat")), 3);
  EXPECT_EQ(file.openReadOnly(folder.file("Data")), 5);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.openReadOnly(folder.file("Data/mbases.dat")), 0);
  EXPECT_TRUE(file.isOpen());
}

}  // namespace
}  // namespace quelmark
