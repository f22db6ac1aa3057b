/*
 * Computes a SHA-256 digest through OpenSSL's EVP interface: the constructor starts the digest,
 * the update calls add bytes in order, and finishHex ends it, so nothing may be added afterwards.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <new>

namespace quelmark {

namespace {

EVP_MD_CTX* contextOf(void* context) { return static_cast<EVP_MD_CTX*>(context); }

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  // Either failure throws, so a constructed object is ready for update.
  if (context_ == nullptr || EVP_DigestInit_ex(contextOf(context_), EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(contextOf(context_)); }

void Sha256::update(ConstBytes bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(contextOf(context_), bytes.data(), bytes.size());
}

void Sha256::updateZeros(std::uint64_t count) {
  static const std::array<std::uint8_t, 64 << 10> kZeros{};
  while (count > 0) {
    // The minimum is taken in 64 bits before narrowing. A count of 150000 goes in as 65536, 65536
    // and 18928.
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
    EVP_DigestUpdate(contextOf(context_), kZeros.data(), piece);
    count -= piece;
  }
}

std::string Sha256::finishHex() {
  static constexpr char kDigits[] = "0123456789abcdef";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(contextOf(context_), digest, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA7 gives "a7".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace quelmark
