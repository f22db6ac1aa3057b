// quelmark-bench-board FOLDER RECORDS BASES [on-disk]: writes a Renegade
// board with GEcho for a real run to be measured on (peak memory with
// /usr/bin/time -v): MBASES.DAT of RECORDS records, AREAFILE.GE of 10,000
// areas of 50 slots, and BASES new bases at position 1. With "on-disk"
// the data files are synced and dropped from the page cache.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>

#include "bench/boards.h"

int main(int argc, char** argv) {
  using namespace quelmark::bench;
  if (argc < 4 || argc > 5 || (argc == 5 && std::string_view(argv[4]) != "on-disk")) {
    std::fprintf(stderr, "usage: quelmark-bench-board FOLDER RECORDS BASES [on-disk]\n");
    return 64;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  if (!std::filesystem::create_directory(folder)) {
    std::fprintf(stderr, "quelmark-bench-board: %s exists already\n", folder.c_str());
    return 1;
  }
  try {
    writeRenegadeBoard(folder.string(), std::strtoul(argv[2], nullptr, 10),
                       std::strtoul(argv[3], nullptr, 10), 10000, 50,
                       argc == 5 ? CacheState::onDisk : CacheState::justWritten);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quelmark-bench-board: %s\n", error.what());
    return 1;
  }
  return 0;
}
