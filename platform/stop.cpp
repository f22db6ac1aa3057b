#include "platform/stop.h"

#include <string_view>

namespace quelmark {

FailureAddress failureAddressOf(const Where& where) {
  // The segment word is a hash of the source file's own name (not its
  // directory, so that a build elsewhere gives the same pair), the offset
  // word the line.
  std::string_view file = where.file;
  if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return FailureAddress{static_cast<std::uint16_t>(hash ^ (hash >> 16)),
                        static_cast<std::uint16_t>(where.line)};
}

void raiseStop(std::int16_t code, Where where) {
  throw Stop{code, failureAddressOf(where), Text(), {}};
}

void raiseStop(std::int16_t code, const Text& message, Where where) {
  throw Stop{code, failureAddressOf(where), message, {}};
}

void fatalReadError(const Text& name) {
  raiseStop(stopcode::kReadError, Text("Error reading ") + name);
}

void raiseIncompatibleSize(const char* name, Where where) {
  raiseStop(stopcode::kIncompatibleSize, Text("Incompatible ") + name + " record size", where);
}

void raiseStopBecause(std::int16_t code, std::string reason, Where where) {
  throw Stop{code, failureAddressOf(where), Text(), std::move(reason)};
}

}  // namespace quelmark
