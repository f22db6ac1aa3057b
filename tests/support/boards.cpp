/*
 * Lays out a complete board in a test folder and reads back the files a run changes. writeBoard
 * writes the settings, the list of new bases, the configuration of the chosen package, the old
 * records handed to it and the tosser's files; readFiles then collects the three changeable files
 * as strings that can be compared whole. Both take their paths from the same helpers, so they
 * agree on where each package keeps its data.
 */
#include "tests/support/boards.h"

#include <array>
#include <cstdio>
#include <span>

#include "bbs/bbs.h"

namespace quelmark::testing {

namespace {

// The header announces kSlots connection slots, and the single area behind it has exactly the size
// that follows from them. Its constant filler makes a changed byte stand out.
std::string areaFileBefore() {
  std::array<std::uint8_t, GechoAreaFileHeader::kSize> header{};
  encodeGechoHeader({GechoAreaFileHeader::kSize, GechoAreaRecord::kSize, kSlots}, header);
  return bytesOf(header) + std::string(kAreaSize, '\x5A');  // and one area of the tosser's
}

std::string indexEntryAt(std::uint32_t recordOffset) {
  GechoIndexEntry entry;
  entry.setRecordOffset(recordOffset);
  return bytesOf(entry.bytes);
}

const std::string kAreaFileBefore = areaFileBefore();
// The only area starts right behind the header, so that is the offset its index entry holds.
const std::string kIndexBefore = indexEntryAt(GechoAreaFileHeader::kSize);

}  // namespace

std::string bytesOf(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string readWhole(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    // Reads in blocks of 64 KiB; only the bytes really read are appended, so a short last block
    // adds nothing left over from the one before.
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
  }
  return bytes;
}

std::size_t recordSizeOf(Package package) {
  return package == Package::renegade ? RenegadeAreaRecord::kSize : IniquityAreaRecord::kSize;
}

const char* dataFileOf(Package package) {
  return package == Package::renegade ? "BBS/DATA/MBASES.DAT" : "BBS/DATA/MSGAREA.DAT";
}

const char* configFileOf(Package package) {
  return package == Package::renegade ? "BBS/RENEGADE.DAT" : "BBS/iniquity.dat";
}

std::string oldRecords(std::size_t count, std::size_t size) {
  std::string bytes(count * size, '\0');
  for (std::size_t k = 0; k < count; ++k) {
    for (std::size_t i = 0; i < size; ++i) {
      // The first four bytes are k with the lowest byte first, the rest the low eight bits of a
      // pattern. Record 300 starts 2C 01 00 00, and its byte 4 is 300 * 29 + 4 * 3 = 8712, which
      // leaves 08.
      bytes[k * size + i] = static_cast<char>(i < 4 ? (k >> (8 * i)) & 0xFF : k * 29 + i * 3);
    }
  }
  return bytes;
}

// Base 7 gives "MSGS/B007", matching the B007 in its line of base.lst. The buffer has room for
// nine digits.
std::string directoryOf(int base) {
  char name[16];
  std::snprintf(name, sizeof name, "MSGS/B%03d", base);
  return name;
}

void writeBoard(const FixtureFolder& folder, const Board& board, const std::string& oldBbs) {
  bool renegade = board.package == Package::renegade;
  // Iniquity gets its message path here, Renegade through setMessageRoot below. The paths are in
  // lower case although the folders are written in capitals, so on a case-sensitive file system a
  // run must find them in any case.
  folder.write("quelmark.ini", std::string(renegade ? "BBSSOFTWARE=RENEGADE\r\n"
                                                    : "BBSSOFTWARE=INIQUITY\r\n"
                                                      "ECHOMAILPATH=msgs\\\r\n") +
                                   "BBSPATH=bbs\r\n"
                                   "INSERTBEFORE=1\r\n"
                                   "TOSSER=GECHO\r\n"
                                   "TOSSERPATH=gecho\r\n"
                                   "CONNECTION=2:250/1\r\n"
                                   "CONNECTION=2:250/2.5\r\n");
  std::string list = "; the new bases\r\n";
  for (int i = 0; i < board.bases; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "AREA%03d B%03d Base number %d\r\n", i, i, i);
    list += line;
  }
  folder.write("base.lst", list);
  if (renegade) {
    RenegadeConfig config;
    config.setDataDirectory("BBS\\DATA");
    config.setMessageRoot("MSGS");
    folder.write(configFileOf(board.package), bytesOf(config.bytes));
  } else {
    IniquityConfig config;
    // The same folder as for Renegade, but here with a closing backslash.
    config.setDataDirectory("BBS\\DATA\\");
    folder.write(configFileOf(board.package), bytesOf(config.bytes));
  }
  folder.write(dataFileOf(board.package), oldBbs);
  folder.write("GECHO/AREAFILE.GE", kAreaFileBefore);
  folder.write("GECHO/AREAFILE.GEX", kIndexBefore);
  folder.makeDirectory("MSGS");
}
// A file that cannot be read comes back as "", so it compares equal to an empty one.
BoardFiles readFiles(const FixtureFolder& folder, Package package) {
  return {readWhole(folder.file(dataFileOf(package))), readWhole(folder.file("GECHO/AREAFILE.GE")),
          readWhole(folder.file("GECHO/AREAFILE.GEX"))};
}
}  // namespace quelmark::testing
