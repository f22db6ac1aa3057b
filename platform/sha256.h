// SHA-256, for telling whether a board file is still the one a backup
// knows; the digest is the one sha256sum prints. The system's libcrypto
// does the work (with the processor's SHA instructions where it has them).
#ifndef QUELMARK_PLATFORM_SHA256_H_
#define QUELMARK_PLATFORM_SHA256_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/bytes.h"

namespace quelmark {

class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();
  void update(ConstBytes bytes);
  // Hashes `count` zero bytes (a hole of a sparse file) without reading them.
  void updateZeros(std::uint64_t count);
  // The digest as 64 lower-case hexadecimal digits; the hash is spent.
  std::string finishHex();

 private:
  void* context_;  // EVP_MD_CTX
};

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_SHA256_H_
