/*
 * Checks the SHA-256 digests of known texts, feeding each text to a fresh hash in pieces of
 * several sizes. The digest has to be the same however the input is cut.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quelmark {
namespace {

std::string hashOf(std::string_view text, std::size_t piece) {
  Sha256 hash;
  // An empty text makes no update call at all, so that case tests finishHex on a new hash. The
  // piece size must not be zero, or the loop would not advance.
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::string_view part = text.substr(at, piece);
    hash.update(ConstBytes(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
  }
  return hash.finishHex();
}

// The test vectors of FIPS 180-4's examples, fed whole and in pieces that
// cut the 64-byte blocks anywhere.
TEST(Sha256Test, TheStandardsVectors) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // Only the million-byte text is cut at 63, 64 and 65; the others, at most 56 bytes, go in
    // whole except at size 1.
    for (std::size_t piece : {std::size_t{1000000}, std::size_t{1}, std::size_t{63},
                              std::size_t{64}, std::size_t{65}}) {
      EXPECT_EQ(hashOf(c.text, piece), c.digest) << c.text.size() << " bytes by " << piece;
    }
  }
}

}  // namespace
}  // namespace quelmark
