// The folder a fuzz target writes its input files to: made once per
// process, since every input replaces the files of the one before.
#ifndef QUELMARK_TESTS_SUPPORT_FUZZ_FOLDER_H_
#define QUELMARK_TESTS_SUPPORT_FUZZ_FOLDER_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quelmark::testing {

inline const std::string& fuzzFolder() {
  static const std::string path = [] {
    char pattern[] = "/tmp/quelmark-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return path;
}

// Writes the bytes as `name` (folders made on the way), replacing it.
inline void writeFuzzFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quelmark::testing

#endif  // QUELMARK_TESTS_SUPPORT_FUZZ_FOLDER_H_
