// GEcho: the area file AREAFILE.GE (a header, then areas of one record and
// the connection entries each) and its index AREAFILE.GEX.
#ifndef QUELMARK_TOSSER_GECHO_H_
#define QUELMARK_TOSSER_GECHO_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "settings/connections.h"
#include "settings/settings.h"
#include "text/text.h"

namespace quelmark {

// One area record as the run-wide image; texts are zero-terminated.
struct GechoAreaRecord {
  static constexpr std::size_t kSize = 244;
  std::array<std::uint8_t, kSize> bytes{};

  Text areaName() const;
  Text comment() const;
  Text messagePath() const;
  std::uint8_t group() const;
};

struct GechoIndexEntry {
  static constexpr std::size_t kSize = 10;
  std::array<std::uint8_t, kSize> bytes{};
};

struct GechoState {
  DataFile index;     // AREAFILE.GEX
  DataFile areaFile;  // AREAFILE.GE
  std::uint16_t headerSize = 0;
  std::uint16_t recordSize = 0;
  std::uint16_t connectionSlots = 0;
  GechoAreaRecord areaTemplate;
  GechoIndexEntry indexEntry;
};

// Step 9 of the run: opens the index, then the area file, both under
// tosserPath and locked against other writers, and checks the header.
void openGechoFiles(GechoState& gecho, const Settings& settings);

// The tosser half of filling the templates from one base's settings.
void fillGechoTemplate(GechoAreaRecord& record, const BaseSettings& base);
// The per-base texts: the tag upper-cased, the description without its
// colour codes, the message path, and the run's group letter.
void fillGechoBase(GechoAreaRecord& record, const Text& tag, const Text& description,
                   const Text& messagePath, std::uint8_t groupLetter);

// Appends the template as a new area with one entry per connection slot,
// and its index entry.
void appendGechoArea(GechoState& gecho, const ConnectionList& connections);

// The end of the run: the area file, then the index.
void closeGechoFiles(GechoState& gecho);

}  // namespace quelmark

#endif  // QUELMARK_TOSSER_GECHO_H_
