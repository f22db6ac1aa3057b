/*
 * Checks the text and data file classes against real files in a fixture folder, with expected
 * bytes, line counts and stop codes worked out beside each case. A test writes raw bytes through
 * the folder, opens them by DOS name through a path map, and compares what comes back, or what
 * lies on disk afterwards. An open reports failure by its return value, while later operations
 * stop the run, so those are wrapped in a helper that hands back the stop. Dry runs use the same
 * calls with an overlay hung on the map, so that content and directories change in memory and the
 * host file keeps its bytes.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/stop.h"
#include "tests/support/fixture.h"
#include "tests/support/stops.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;

// Rewrites the one list.txt on each call, so a case table can share a folder. The open is checked
// with EXPECT because ASSERT returns without a value and is only allowed in a void function.
std::vector<std::string> readAllLines(const FixtureFolder& folder, const std::string& bytes) {
  folder.write("list.txt", bytes);
  TextFile file;
  EXPECT_EQ(file.open(folder.paths(), "list.txt"), 0);
  std::vector<std::string> lines;
  Text line;
  while (file.readLine(line)) lines.push_back(line.str());
  return lines;
}

TEST(TextFileTest, LineEndsAndTheEndOfTheFile) {
  FixtureFolder folder;
  using Lines = std::vector<std::string>;
  // Two cases pin the order of line ends: in "a\n\rb" the LF ends "a" and the CR then ends an
  // empty line, while in "a\r\r\nb" the first CR ends "a" and CR LF together end the empty one.
  // The literals are split after \x1a because a following hex digit such as 'a' or 'c' would be
  // taken into the escape. The case with a NUL gives its length, 5, since a plain literal would
  // stop at the NUL.
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc\r\n", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\nb\x1a"
       "c\r\nd",
       {"a", "b"}},
      {"\x1a"
       "a",
       {}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      // A UTF-8 byte order mark, only at the very start.
      {"\xEF\xBB\xBF; c\r\nb", {"; c", "b"}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB", {"\xEF\xBB"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
      {"a\n\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readAllLines(folder, c.bytes), c.lines) << "bytes '" << c.bytes << "'";
  }
}

TEST(TextFileTest, KeepsTheFirst255CharactersOfALine) {
  FixtureFolder folder;
  std::string longLine(100 * 1024, 'x');
  // Index 254 is the 255th character, the last one kept; 'z' at 255 is the first one skipped. A
  // limit off by one would show in back() or in the size.
  longLine[254] = 'y';
  longLine[255] = 'z';
  auto lines = readAllLines(folder, longLine + "\r\nnext\r\n" + longLine);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'y');
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2].size(), 255u);
}

TEST(TextFileTest, ArbitraryBytesAreReadByTheSameRules) {
  FixtureFolder folder;
  std::string bytes = testing::noiseBytes(300000);
  auto lines = readAllLines(folder, bytes);
  std::size_t ends = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A CR counts by itself and an LF only when no CR stands before it, so "\r\n" adds one and
    // "\n\r" adds two. The sum fits only noise without a Ctrl-Z, which would end the reading
    // early.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ++ends;
    if (bytes[i] == '\r') ++ends;
  }
  // Text after the last line end is still a line: "a\r\nb" has one end but gives two lines.
  bool lastLineOpen = bytes.back() != '\r' && bytes.back() != '\n';
  EXPECT_EQ(lines.size(), ends + (lastLineOpen ? 1 : 0));
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 255u);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(TextFileTest, PastAnInnerCtrlZTheReadingGoesOn) {
  FixtureFolder folder;
  using Lines = std::vector<std::string>;
  using Numbers = std::vector<std::uint32_t>;
  const std::string longLines = std::string(64 * 1024 - 2, 'a') + "\r\n";  // fills the buffer
  struct Case {
    const char* label;
    std::string bytes;
    Lines lines;
    Numbers dropped;
  } cases[] = {
      {"the mark at the end", "a\r\nb\r\n\x1a", {"a", "b"}, {}},
      {"blanks, line ends and more marks behind it", "a\r\n\x1a \t\r\n\x1a\x1a\n", {"a"}, {}},
      {"inside a line",
       "a\r\nb\x1a"
       "c\r\nd",
       {"a", "bc", "d"},
       {2}},
      {"two lists joined",
       "a\r\nb\r\n\x1a"
       "c\r\n\x1a",
       {"a", "b", "c"},
       {3}},
      {"at the very start",
       "\x1a\x1a"
       "a",
       {"a"},
       {1, 1}},
      {"text behind the read buffer",
       longLines + "\x1a" + std::string(70000, ' ') + "z",
       {longLines.substr(0, 255), std::string(70000, ' ').substr(0, 255) + ""},
       {2}},
      {"blanks behind the read buffer",
       longLines + "\x1a" + std::string(70000, ' '),
       {longLines.substr(0, 255)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    folder.write("list.txt", c.bytes);
    TextFile file;
    ASSERT_EQ(file.open(folder.paths(), "list.txt"), 0);
    file.readPastInnerCtrlZ();
    Lines lines;
    Text line;
    while (file.readLine(line)) lines.push_back(line.str());
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(file.droppedCtrlZLines(), c.dropped);
    file.rewind();
    EXPECT_EQ(file.droppedCtrlZLines(), Numbers{});
  }
}

TEST(TextFileTest, CrLfAcrossTheReadBufferCountsAsOneLineEnd) {
  FixtureFolder folder;
  // 65535 letters put the CR in the last byte of the first 64 KiB and the LF in the first byte of
  // the next. If the LF were not looked for across the refill, an empty line would come between
  // and the count would be 3.
  std::string bytes(64 * 1024 - 1, 'a');
  bytes += "\r\nb";
  auto lines = readAllLines(folder, bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "b");
}

TEST(TextFileTest, RewindReadsFromTheStartAgain) {
  FixtureFolder folder;
  folder.write("base.lst",
               "\xEF\xBB\xBF"
               "one\r\ntwo\x1a"
               "three");
  TextFile file;
  ASSERT_EQ(file.open(folder.paths(), "BASE.LST"), 0);
  Text line;
  // Runs until the Ctrl-Z ends the file, so the rewind has to undo that end as well as the
  // position, and skip the byte order mark a second time.
  while (file.readLine(line)) {
  }
  file.rewind();
  ASSERT_TRUE(file.readLine(line));
  EXPECT_EQ(line, "one");
}

TEST(TextFileTest, OpenFailuresGiveTheHostCode) {
  FixtureFolder folder;
  TextFile file;
  // The codes tell apart a missing file in an existing directory (2), a missing directory (3), a
  // drive the map does not have (15) and a name that is a directory (5).
  EXPECT_EQ(file.open(folder.paths(), "missing.txt"), 2);
  EXPECT_EQ(file.open(folder.paths(), "nodir\\missing.txt"), 3);
  EXPECT_EQ(file.open(folder.paths(), "Q:\\missing.txt"), 15);
  folder.makeDirectory("adir");
  EXPECT_EQ(file.open(folder.paths(), "adir"), 5);
}

// A named pipe would block the open until a writer came; a device is no file.
TEST(DataFileTest, OnlyRegularFilesOpenAndNoneBlocks) {
  FixtureFolder folder;
  ASSERT_EQ(mkfifo(folder.file("PIPE").c_str(), 0644), 0);
  // A link does for the device because making a device node takes privileges; the open must judge
  // the target, not the link.
  ASSERT_EQ(symlink("/dev/zero", folder.file("DEVICE").c_str()), 0);
  for (const char* name : {"PIPE", "DEVICE"}) {
    TextFile text;
    EXPECT_EQ(text.open(folder.paths(), name), 5) << name;
    DataFile data;
    EXPECT_EQ(data.open(folder.paths(), name), 5) << name;
    EXPECT_EQ(data.openReadOnly(folder.file(name)), 5) << name;
  }
}

using testing::stopOf;

TEST(DataFileTest, OpensOnlyExistingFilesAndNeverTruncates) {
  FixtureFolder folder;
  DataFile file;
  EXPECT_EQ(file.open(folder.paths(), "MBASES.DAT"), 2);
  EXPECT_FALSE(folder.exists("MBASES.DAT"));

  folder.write("mbases.dat", std::string("abcdef"));
  ASSERT_EQ(file.open(folder.paths(), "MBASES.DAT"), 0);
  EXPECT_EQ(file.size(), 6u);
  std::vector<std::uint8_t> bytes(4);
  // Four bytes are asked for at offset 4 of 6, so the read comes back short with 2 instead of
  // stopping.
  EXPECT_EQ(file.readAt(4, bytes), 2u);
  file.writeAt(6, std::vector<std::uint8_t>{'g'});
  file.close();
  EXPECT_EQ(folder.read("mbases.dat"), "abcdefg");
}

TEST(DataFileTest, FailedOperationsStopWithTheirCodes) {
  FixtureFolder folder;
  folder.write("data.dat", std::string("abc"));
  DataFile file;
  ASSERT_EQ(file.open(folder.paths(), "data.dat"), 0);
  std::vector<std::uint8_t> four(4);
  EXPECT_EQ(stopOf([&] { file.readExactAt(0, four); }).code, 100);
  file.close();
  EXPECT_EQ(stopOf([&] { file.size(); }).code, 103);
  EXPECT_EQ(stopOf([&] { file.writeAt(0, four); }).code, 103);
}

TEST(DataFileTest, DenyWriteFailsWhileAnotherHoldsTheLock) {
  FixtureFolder folder;
  folder.write("AREAFILE.GE", std::string("header"));
  DataFile first;
  ASSERT_EQ(first.open(folder.paths(), "AREAFILE.GE", DataFile::Sharing::denyWrite), 0);
  DataFile second;
  // Both opens are in one process. The lock still conflicts because it belongs to the open file
  // description; a classic per-process record lock would let the second one through.
  EXPECT_NE(second.open(folder.paths(), "AREAFILE.GE", DataFile::Sharing::denyWrite), 0);
  first.close();
  EXPECT_EQ(second.open(folder.paths(), "AREAFILE.GE", DataFile::Sharing::denyWrite), 0);
}

TEST(DataFileTest, MoveUpShiftsBytesFromTheTopDown) {
  FixtureFolder folder;
  // Three windows' worth and an odd distance, so pieces and windows never align.
  std::string bytes(5 * 1024 * 1024 + 1001, '\0');
  // The i / 251 term breaks the 256-byte period that i * 7 has alone: index 0 gives 0 and index
  // 256 gives 1. A block landing 256 bytes off therefore shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  std::string expected = bytes;
  // The moved range ends exactly at the end of the file, the furthest a move may reach. Its
  // 5238609 bytes make 19259 pieces of 272 and a lowest one of 161, so the short piece is covered
  // too.
  const std::size_t begin = 5000, end = bytes.size() - 272, distance = 272;
  std::copy(bytes.begin() + begin, bytes.begin() + end, expected.begin() + begin + distance);
  for (bool dryRun : {false, true}) {
    folder.write("DATA", bytes);
    Overlay overlay;
    PathMap map = folder.paths();
    if (dryRun) map.overlay = &overlay;
    DataFile file;
    ASSERT_EQ(file.open(map, "DATA"), 0);
    // Writes the byte already there, which makes the overlay's content before the move without
    // changing what is expected.
    if (dryRun) file.writeAt(0, std::vector<std::uint8_t>{static_cast<std::uint8_t>(bytes[0])});
    file.moveUp(begin, end, distance);
    std::vector<std::uint8_t> after(file.size());
    file.readExactAt(0, after);
    EXPECT_TRUE(std::string(after.begin(), after.end()) == expected) << "dry run " << dryRun;
    EXPECT_EQ(stopOf([&] { file.moveUp(0, 10, after.size()); }).code, 100);
  }
}

// A sparse file on a full disk: what the move must write into a hole has no
// room, and what it reads from one cannot be had either. Either is the
// move's stop with its code, never a signal.
TEST(DataFileTest, AMoveTheDiskCannotHoldStopsWithItsCode) {
  FixtureFolder folder;
  testing::FullFileSystem disk(folder, "DISK");
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::string data(page, 'x');
  // Sets the length first and then fills only the listed pages, which leaves the others as holes.
  auto writePages = [&](const char* name, std::vector<std::size_t> pages, std::size_t count) {
    int fd = ::open(folder.file(name).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(count * page)), 0);
    for (std::size_t p : pages) {
      ASSERT_EQ(pwrite(fd, data.data(), page, static_cast<off_t>(p * page)), ssize_t(page));
    }
    ::close(fd);
  };
  // The holes lie where the move writes: allocated first, and refused.
  writePages("DISK/WRITE", {0, 4}, 5);
  // The hole lies only where the move reads, below all it writes.
  writePages("DISK/READ", {1, 2}, 3);
  // Comes after both files are made, since their data pages need room themselves.
  disk.fill();
  const std::string writeBefore = folder.read("DISK/WRITE");

  DataFile file;
  ASSERT_EQ(file.open(folder.paths(), "DISK\\WRITE"), 0);
  EXPECT_EQ(stopOf([&] { file.moveUp(0, 4 * page, 100); }).code, 101);
  EXPECT_TRUE(folder.read("DISK/WRITE") == writeBefore);  // nothing moved
  ASSERT_EQ(file.open(folder.paths(), "DISK\\READ"), 0);
  // With pages of 4096 this reads from 4000 and writes [4296, 8392), all within the two data
  // pages. Only the lowest 96 bytes come from the hole in page 0, so the stop is one for reading.
  EXPECT_EQ(stopOf([&] { file.moveUp(page - 96, 2 * page, 200); }).code, 100);
}

TEST(OverlayTest, WritesAndDirectoriesStayInMemory) {
  FixtureFolder folder;
  folder.write("DATA/MBASES.DAT", std::string("abc"));
  Overlay overlay;
  PathMap map = folder.paths();
  map.overlay = &overlay;

  DataFile file;
  ASSERT_EQ(file.open(map, "data\\mbases.dat"), 0);
  // Three bytes from offset 1 of "abc" replace two and add one, giving "aXYZ" and size 4, while
  // the host file stays at 3 bytes.
  file.writeAt(1, std::vector<std::uint8_t>{'X', 'Y', 'Z'});
  std::vector<std::uint8_t> bytes(4);
  EXPECT_EQ(file.readAt(0, bytes), 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "aXYZ");
  EXPECT_EQ(file.size(), 4u);
  file.close();
  EXPECT_EQ(folder.read("DATA/MBASES.DAT"), "abc");
  ASSERT_EQ(file.open(map, "DATA\\MBASES.DAT"), 0);
  EXPECT_EQ(file.size(), 4u);  // the overlay's content, reopened
  DataFile moved = std::move(file);
  EXPECT_EQ(moved.size(), 4u);  // a move keeps the overlay's content

  EXPECT_EQ(makeDirectory(map, "DATA\\NEW"), 0);
  EXPECT_TRUE(fileExists(map, "DATA\\NEW"));
  EXPECT_EQ(makeDirectory(map, "DATA\\NEW\\DEEPER"), 0);  // inside a recorded one
  EXPECT_EQ(makeDirectory(map, "DATA\\NEW"), 5);
  EXPECT_EQ(makeDirectory(map, "NODIR\\NEW"), 3);
  EXPECT_FALSE(folder.exists("DATA/NEW"));
  // Only the two directories that were made are recorded; the refused calls leave no entry.
  EXPECT_EQ(overlay.directories.size(), 2u);

  // The checks of a real open still hold, the lock among them.
  DataFile holder;
  // A map without the overlay, so that the holder takes a real lock for the dry run's open to run
  // into.
  PathMap real = folder.paths();
  ASSERT_EQ(holder.open(real, "DATA\\MBASES.DAT", DataFile::Sharing::denyWrite), 0);
  DataFile blocked;
  EXPECT_EQ(blocked.open(map, "DATA\\MBASES.DAT", DataFile::Sharing::denyWrite), 5);
  // Why, for the dry run's report.
  ASSERT_TRUE(map.failure.has_value());
  EXPECT_EQ(map.failure->dosName, "DATA\\MBASES.DAT");
  EXPECT_EQ(map.failure->hostPath, folder.file("DATA/MBASES.DAT"));
  EXPECT_EQ(map.failure->reason, "another program holds a lock on it");
  EXPECT_EQ(blocked.open(map, "DATA\\MISSING.DAT"), 2);
  EXPECT_EQ(map.failure->reason, "No such file or directory");
}

TEST(StopTest, TheSamePlaceGivesTheSameAddress) {
  // The two calls stand at different places and name different files, yet must give one address;
  // the stop raised directly below must give another.
  Stop a = stopOf([] { fatalReadError("BASE.LST"); });
  Stop b = stopOf([] { fatalReadError("QUELMARK.INI"); });
  EXPECT_EQ(a.code, 7);
  EXPECT_EQ(a.message, "Error reading BASE.LST");
  ASSERT_TRUE(a.address && b.address);
  EXPECT_EQ(*a.address, *b.address);
  Stop c = stopOf([] { raiseStop(100); });
  EXPECT_NE(*c.address, *a.address);
}

}  // namespace
}  // namespace quelmark
