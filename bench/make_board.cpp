// quelmark-bench-board FOLDER RECORDS BASES [DIRECTORIES] [on-disk]: writes
// a Renegade board with GEcho for a real run to be measured on (peak memory
// with /usr/bin/time -v): MBASES.DAT of RECORDS records, AREAFILE.GE of
// 10,000 areas of 50 slots, a message root holding DIRECTORIES message
// directories of existing bases (none when left out), and BASES new bases
// at position 1. With "on-disk" the data files are synced and dropped from
// the page cache.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>

#include "bench/boards.h"

int main(int argc, char** argv) {
  using namespace quelmark::bench;
  std::size_t directories = 0;
  CacheState state = CacheState::justWritten;
  bool understood = argc >= 4 && argc <= 6;
  for (int i = 4; understood && i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "on-disk" && i == argc - 1) {
      state = CacheState::onDisk;
    } else if (i == 4 && !arg.empty() && arg.find_first_not_of("0123456789") == arg.npos) {
      directories = std::strtoul(argv[i], nullptr, 10);
    } else {
      understood = false;
    }
  }
  if (!understood) {
    std::fprintf(stderr,
                 "usage: quelmark-bench-board FOLDER RECORDS BASES [DIRECTORIES] [on-disk]\n");
    return 64;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  if (!std::filesystem::create_directory(folder)) {
    std::fprintf(stderr, "quelmark-bench-board: %s exists already\n", folder.c_str());
    return 1;
  }
  try {
    writeRenegadeBoard(folder.string(), std::strtoul(argv[2], nullptr, 10),
                       std::strtoul(argv[3], nullptr, 10), 10000, 50, state, directories);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quelmark-bench-board: %s\n", error.what());
    return 1;
  }
  return 0;
}
