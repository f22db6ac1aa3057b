// SHA-256 (FIPS 180-4), for telling whether a board file is still the one
// a backup knows. No crypto library is needed for a checksum of our own.
#ifndef QUELMARK_PLATFORM_SHA256_H_
#define QUELMARK_PLATFORM_SHA256_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/bytes.h"

namespace quelmark {

class Sha256 {
 public:
  Sha256();
  void update(ConstBytes bytes);
  // The digest as 64 lower-case hexadecimal digits; the hash is spent.
  std::string finishHex();

 private:
  void compress(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_SHA256_H_
