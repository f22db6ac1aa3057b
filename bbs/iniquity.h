// Iniquity: the first record of iniquity.dat and the 299-byte message area
// records of MSGAREA.DAT.
#ifndef QUELMARK_BBS_INIQUITY_H_
#define QUELMARK_BBS_INIQUITY_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace quelmark {

// The files of an Iniquity board, by their DOS names.
inline constexpr const char* kIniquityConfigName = "INIQUITY.DAT";
inline constexpr const char* kIniquityConfigFile = "iniquity.dat";  // as a run opens it
inline constexpr const char* kMessageAreasName = "MSGAREA.DAT";

// Record 0 of iniquity.dat; only dataDirectory (offset 404) is read.
struct IniquityConfig {
  static constexpr std::size_t kSize = 10000;
  std::array<std::uint8_t, kSize> bytes{};

  Text dataDirectory() const;
  // For building a configuration (the example setups, tests).
  void setDataDirectory(const Text& directory);
};

// One record of MSGAREA.DAT, as the run-wide template that every base
// overwrites field by field. (Field table in iniquity.cpp.)
struct IniquityAreaRecord {
  static constexpr std::size_t kSize = 299;
  std::array<std::uint8_t, kSize> bytes{};

  Text name() const;
  Text fileName() const;
  Text messagePath() const;
  Text sponsor() const;
  Text acs() const;
  Text postAcs() const;
  std::uint16_t maxMessages() const;
  std::uint8_t flags() const;  // the record's own bits
  // The BaseSettings option bits that the record's flags stand for, and
  // the record's bits that no option stands for.
  std::uint16_t optionFlags() const;
  std::uint8_t otherFlags() const;
  std::uint8_t aka() const;  // the AKA key itself: the stored index plus one
};

}  // namespace quelmark

#endif  // QUELMARK_BBS_INIQUITY_H_
