// Fuzzes the manifest codec: any bytes, signed with their check line as a
// careful hand-edit would sign them, are either refused or read into a
// manifest that writes back to a text reading the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backup/backup.h"
#include "platform/sha256.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  std::string body(reinterpret_cast<const char*>(data), size);
  if (!body.empty() && body.back() != '\n') body += '\n';
  Sha256 hash;
  hash.update(ConstBytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  const std::string text = body + "check " + hash.finishHex() + "\n";
  Manifest manifest;
  if (!decodeManifest(text, manifest).empty()) return 0;
  const std::string again = encodeManifest(manifest);
  Manifest reread;
  if (!decodeManifest(again, reread).empty()) std::abort();
  if (encodeManifest(reread) != again) std::abort();
  return 0;
}
