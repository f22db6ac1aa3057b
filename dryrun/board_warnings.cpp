#include "dryrun/board_warnings.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "text/glyphs.h"

namespace quelmark {

namespace {

// What the boards' own code can take: Renegade's base-number compression
// handles 2,048 bases and Iniquity's area editor keeps 256 areas; both
// number their addresses (AKA) from 1 to 20, Renegade keeping a 21st for its
// UUCP address; Renegade's colours are one digit; Iniquity's origin lines
// are numbered 1 to 20.
constexpr std::uint64_t kRenegadeBases = 2048;
constexpr std::uint64_t kIniquityAreas = 256;
constexpr unsigned kLastAka = 20;
constexpr unsigned kLastColour = 9;
constexpr unsigned kLastOriginLine = 20;

struct Colour {
  std::string_view key;
  std::uint8_t BaseSettings::*field;
};
constexpr std::array<Colour, 4> kColours{{
    {"TEXTCOLOR", &BaseSettings::textColor},
    {"QUOTECOLOR", &BaseSettings::quoteColor},
    {"TEARCOLOR", &BaseSettings::tearColor},
    {"ORIGINLINECOLOR", &BaseSettings::originLineColor},
}};

// The keys whose values an Iniquity record has no field for.
constexpr std::array<std::string_view, 8> kNotInIniquityRecord = {
    "ANONYMOUS", "SYSOPACS",   "MCIACS",    "ORIGINLINE",
    "TEXTCOLOR", "QUOTECOLOR", "TEARCOLOR", "ORIGINLINECOLOR"};

// The AKA key as the base's settings hold it: the stored index plus one.
unsigned akaKey(const BaseSettings& base) { return static_cast<std::uint8_t>(base.aka + 1); }

// A value and the room the record's field has for it.
struct Room {
  std::string_view what;  // the key, or the list's field
  std::size_t length;
  std::size_t field;
};

// Every value longer than the field of the record it goes into. A text key
// no line gave has length 0 here: the board's own default fills its field.
void warnAboutCuts(const std::string& who, const BaseOutcome& outcome, BbsKind kind,
                   std::vector<std::string>& warnings) {
  const BaseSettings& base = outcome.settings;
  const std::string_view file = bbsFileName(kind);
  std::vector<Room> rooms = {
      {"the description", outcome.fields.description.size(), kDescriptionLength},
      {"the file name", outcome.fields.fileName.size(), kRecordFileNameLength},
      {"ACS", base.acsLength, 20},
      {"POSTACS", base.postAcsLength, 20},
  };
  if (kind == BbsKind::renegade) {
    rooms.insert(rooms.end(), {{"MCIACS", base.mciAcsLength, 20},
                               {"SYSOPACS", base.sysopAcsLength, 20},
                               {"ORIGINLINE", base.originLineLength, 50}});
  } else {
    rooms.insert(rooms.end(), {{"SPONSOR", base.sponsorLength, 36},
                               {"the file name's copy", outcome.fields.fileName.size(), 16}});
  }
  for (const Room& room : rooms) {
    if (room.length <= room.field) continue;
    warnings.push_back(who + ": " + std::string(room.what) + " of " + std::to_string(room.length) +
                       " characters is cut to the " + std::to_string(room.field) + " that " +
                       std::string(file) + "'s record holds");
  }
  // A cut that leaves no backslash has its own warning.
  if (outcome.messagePathLength > kMessagePathLength &&
      outcome.messagePath.view().ends_with('\\')) {
    warnings.push_back(who + ": the message path of " + std::to_string(outcome.messagePathLength) +
                       " characters is cut to the " + std::to_string(kMessagePathLength) +
                       " that " + std::string(file) +
                       "'s record holds: " + shownSafely(outcome.messagePath.view()));
  }
}

// What the board's editor refuses in an echomail base: an empty origin
// line, and an address whose entry of the table is empty or has net 0.
void warnAboutTheEchomailFields(const std::string& who, const BaseOutcome& outcome,
                                const RenegadeConfig& config, std::vector<std::string>& warnings) {
  if (outcome.recordOrigin.empty()) {
    warnings.push_back(
        who + ": the origin line is empty (" +
        (wasGiven(outcome.settings, "ORIGINLINE")
             ? std::string("ORIGINLINE is given empty")
             : std::string("no ORIGINLINE, and RENEGADE.DAT has no default origin")) +
        "): the board's later editor refuses to leave an echomail base without one");
  }
  const unsigned index = outcome.recordAka;
  if (index >= RenegadeConfig::kAddressCount) return;  // warned of as outside the table
  const NodeAddress address = config.address(index);
  if (address == NodeAddress{}) {
    warnings.push_back(who + ": AKA " + std::to_string(index + 1) + " picks entry " +
                       std::to_string(index + 1) +
                       " of RENEGADE.DAT's address table, which is empty: the board's later editor "
                       "refuses an echomail base without an address");
  } else if (address.net == 0) {
    warnings.push_back(who + ": AKA " + std::to_string(index + 1) + " picks the address " +
                       addressText(address) +
                       ", of net 0: the board's later editor refuses an echomail base on it");
  }
}

void warnAboutRenegadeBase(const std::string& who, const BaseSettings& base,
                           std::vector<std::string>& warnings) {
  for (const Colour& colour : kColours) {
    unsigned value = base.*colour.field;
    if (value > kLastColour) {
      warnings.push_back(who + ": " + std::string(colour.key) + " is " + std::to_string(value) +
                         ", but the board knows colours 0 to 9 only");
    }
  }
  // The record holds the index into the board's 21 addresses, from 0.
  if (unsigned aka = akaKey(base); aka == kLastAka + 1) {
    warnings.push_back(who +
                       ": AKA 21 is outside 1 to 20: it is the last entry of the board's address "
                       "table, which the board keeps for its UUCP address");
  } else if (aka < 1 || aka > kLastAka) {
    warnings.push_back(who + ": AKA " + std::to_string(aka) +
                       " is outside 1 to 20: the record holds " + std::to_string(base.aka) +
                       ", past the board's address table");
  }
  if (wasGiven(base, "SYSOPACS") && base.sysopAcs.empty()) {
    warnings.push_back(who + ": SYSOPACS is given empty: every user is the base's sysop");
  }
}

void warnAboutIniquityBase(const std::string& who, const BaseSettings& base,
                           std::vector<std::string>& warnings) {
  if (unsigned aka = akaKey(base); aka < 1 || aka > kLastAka) {
    warnings.push_back(who + ": AKA " + std::to_string(aka) +
                       " is outside 1 to 20: the area's address picks the From address of its "
                       "echomail, and the board has addresses 1 to 20 only");
  }
  if (unsigned line = base.originLineNum;
      wasGiven(base, "ORIGINLINENUM") && (line < 1 || line > kLastOriginLine)) {
    warnings.push_back(who + ": ORIGINLINENUM " + std::to_string(line) +
                       " is outside 1 to 20: the board's origin lines are numbered 1 to 20");
  }
}

// Once per run, naming where the key was first given.
void warnAboutKeysIniquityIgnores(const Run& run, std::vector<std::string>& warnings) {
  const std::vector<BaseOutcome>& bases = *run.outcomes;
  for (std::string_view key : kNotInIniquityRecord) {
    std::string where;
    if (wasGiven(run.settings.defaults, key)) {
      where = "quelmark.ini";
    } else {
      for (std::size_t i = 0; i < bases.size() && where.empty(); ++i) {
        if (wasGiven(bases[i].settings, key)) {
          where = "an override line of " + baseName(i + 1, bases[i]);
        }
      }
    }
    if (!where.empty()) {
      warnings.push_back(std::string(key) + ", given in " + where +
                         ", has no effect on an Iniquity board");
    }
  }
}

// The file's records when the run is over: those on disk, which a dry run
// leaves there, and one for each base that got one.
void warnAboutTheLimit(const DataFile& file, std::size_t recordSize, std::uint64_t limit,
                       const char* name, const char* reason, const std::vector<BaseOutcome>& bases,
                       std::vector<std::string>& warnings) {
  std::uint64_t added = 0;
  for (const BaseOutcome& base : bases) added += base.bbsRecord != 0;
  std::error_code error;
  std::uint64_t size = std::filesystem::file_size(file.hostPath(), error);
  if (added == 0 || error) return;
  std::uint64_t records = size / recordSize + added;
  if (records > limit) {
    warnings.push_back("the run takes " + std::string(name) + " to " + std::to_string(records) +
                       " records: " + reason);
  }
}

}  // namespace

void warnAboutBoardValues(const Run& run, std::vector<std::string>& warnings) {
  const std::vector<BaseOutcome>& bases = *run.outcomes;
  // The board's own kind, whose file the records go into: an override line
  // that names another stops the run, and changes nothing of the bases
  // before it.
  const BbsKind kind = run.board.bbsKind;
  if (kind == BbsKind::none) return;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    std::string who = baseName(i + 1, bases[i]);
    warnAboutCuts(who, bases[i], kind, warnings);
    if (kind == BbsKind::renegade) {
      warnAboutRenegadeBase(who, bases[i].settings, warnings);
      warnAboutTheEchomailFields(who, bases[i], run.bbs.renegadeConfig, warnings);
    } else {
      warnAboutIniquityBase(who, bases[i].settings, warnings);
    }
  }
  if (kind == BbsKind::renegade) {
    warnAboutTheLimit(run.bbs.messageBases, messageBaseRecordSize(run.bbs.renegadeConfig.layout),
                      kRenegadeBases, kMessageBasesName,
                      "the board's base-number compression handles at most 2048 bases", bases,
                      warnings);
  } else {
    warnAboutKeysIniquityIgnores(run, warnings);
    warnAboutTheLimit(run.bbs.messageAreas, IniquityAreaRecord::kSize, kIniquityAreas,
                      kMessageAreasName, "the board's own area editor keeps at most 256 areas",
                      bases, warnings);
  }
}

// The board joins its file names straight onto the message path.
std::string whereCutPathLeadsTo(const Text& messagePath) {
  std::string_view path = messagePath.view();
  std::size_t last = path.rfind('\\');
  std::string_view folder = last == std::string_view::npos ? "" : path.substr(0, last + 1);
  return shownSafely(path) +
         "; the board joins file names straight onto it, so the base's files land in " +
         (folder.empty() ? "the board's current folder" : shownSafely(folder)) +
         ", their names beginning with " + shownSafely(path.substr(folder.size()));
}

std::string baseName(std::size_t number, const BaseOutcome& base) {
  return "base " + std::to_string(number) + " (" + shownSafely(base.fields.tag.view()) + ")";
}

}  // namespace quelmark
