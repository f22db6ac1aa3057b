// The settings every new base starts from and the run-wide choices, filled
// from quelmark.ini and from the override lines of base.lst.
#ifndef QUELMARK_SETTINGS_SETTINGS_H_
#define QUELMARK_SETTINGS_SETTINGS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "settings/connections.h"
#include "text/text.h"

namespace quelmark {

enum class BbsKind : std::uint8_t { none = 0, renegade = 1, iniquity = 2 };
enum class TosserKind : std::uint8_t { none = 0, gecho = 1, hpt = 2, crashmail = 3 };

// Bits of BaseSettings::flags.
namespace option {
inline constexpr std::uint16_t kRealName = 1u << 0;
inline constexpr std::uint16_t kInternet = 1u << 1;
inline constexpr std::uint16_t kFilter = 1u << 2;
inline constexpr std::uint16_t kStripOrigin = 1u << 3;
inline constexpr std::uint16_t kStripSeenBy = 1u << 4;
inline constexpr std::uint16_t kStripKludge = 1u << 5;
inline constexpr std::uint16_t kAllowPrivate = 1u << 6;
inline constexpr std::uint16_t kAddOrigin = 1u << 8;
inline constexpr std::uint16_t kSecurity = 1u << 9;
inline constexpr std::uint16_t kVisible = 1u << 10;
inline constexpr std::uint16_t kTinySeenBy = 1u << 11;
inline constexpr std::uint16_t kCheckSeenBy = 1u << 12;
inline constexpr std::uint16_t kHideSeenBy = 1u << 13;
}  // namespace option

// Text fields are cut to their widths when a key stores them.
struct BaseSettings {
  std::uint16_t flags = 0;
  Text acs;                    // 20
  Text postAcs;                // 20
  Text mciAcs;                 // 20
  Text sysopAcs;               // 20
  std::uint8_t anonymous = 0;  // 0 NO, 1 ASK, 2 FORCED, 3 DEARABBY, 4 ANYNAME
  std::uint16_t maxMessages = 0;
  Text originLine;  // 50
  Text sponsor;     // 36
  std::uint8_t originLineNum = 0;
  std::uint8_t textColor = 0;
  std::uint8_t quoteColor = 0;
  std::uint8_t tearColor = 0;
  std::uint8_t originLineColor = 0;
  std::uint8_t aka = 0;  // the AKA key minus one
  std::uint16_t originAka = 0;
  // How long each text value was as its line gave it, before the cut: the
  // dry run tells what a cut drops.
  std::uint8_t acsLength = 0;
  std::uint8_t postAcsLength = 0;
  std::uint8_t mciAcsLength = 0;
  std::uint8_t sysopAcsLength = 0;
  std::uint8_t originLineLength = 0;
  std::uint8_t sponsorLength = 0;
  // The keys of the fields above that a line gave for this base, in
  // quelmark.ini or in an override line before it (bit i: key i of the key
  // table): where no line gave one, some fields need another value than
  // zero on the board.
  std::uint64_t givenKeys = 0;
  friend bool operator==(const BaseSettings&, const BaseSettings&) = default;
};

inline constexpr std::int32_t kInsertAtEnd = -1;

struct RunSettings {
  // INSERTBEFORE as the last line that gave it wrote it, END where none
  // did; insertPositionOf gives the position it asks for.
  Text insertBefore = "END";
  Text bbsPath;     // ends in a backslash once set
  Text tosserPath;  // ends in a backslash once set
  BbsKind bbsKind = BbsKind::none;
  TosserKind tosserKind = TosserKind::none;
  Text echomailPath;  // upper-cased, no backslash added
  std::uint8_t groupLetter = 0;
  // hpt and CrashMail: host paths as written (relative ones from the run
  // folder), and our address where no BBS gives an address table.
  Text tosserConfig;
  Text tosserAreas;
  Text tosserAka;
};

// A line that gave INSERTBEFORE, where it stands.
struct InsertBeforeLine {
  std::string file;      // the settings file's name, or base.lst
  std::size_t line = 0;  // from 1
  Text value;            // as written
};

// Everything the keys reach, for one run.
struct Settings {
  RunSettings run;
  BaseSettings defaults;
  BaseSettings overrideCopy;
  bool overrideActive = false;
  ConnectionList connections;
  PathMap paths;  // DRIVEA to DRIVEZ fill its drive table
  // Every line whose INSERTBEFORE is wide, in file order: the settings
  // file's as it is read, base.lst's override lines as the list is counted.
  std::vector<InsertBeforeLine> wideInsertBefores;
};

// The position an INSERTBEFORE value asks for, counted from 1: kInsertAtEnd
// for END in any case, otherwise the low 16 bits of its number, signed
// (65537 is 1, 40000 is -25536, a value that is no number 0).
std::int32_t insertPositionOf(const Text& insertBefore);
// Whether the value is a number that its position does not hold whole
// (65537, 40000, $10002; not END, 5, -1 or a value that is no number).
bool isWideInsertBefore(const Text& insertBefore);

// Two keys by the name the key table gives them.
inline constexpr std::string_view kInsertBeforeKey = "INSERTBEFORE";
inline constexpr std::string_view kEchomailPathKey = "ECHOMAILPATH";

// Applies one key and value to `target` and, for the run-wide keys, to
// `settings`. Unknown keys, unaccepted values and unreadable numbers are
// passed over in silence. DRIVEA to DRIVEZ map a drive letter to the host
// directory written; an empty value takes the drive away. Gives the key of
// the table it applied ("" for none and for the drives).
std::string_view applySetting(Settings& settings, BaseSettings& target, const Text& key,
                              const Text& value);

// Whether a line gave `key` (as the key table spells it, in capitals) for
// the base whose settings these are.
bool wasGiven(const BaseSettings& base, std::string_view key);

struct KeyValue {
  Text key;
  Text value;
};
// Splits at the first '='; nothing is trimmed.
KeyValue splitKeyValue(const Text& line);
// The pair of a ':' line of base.lst.
KeyValue overridePair(const Text& line);

// Notes the line `line` of `file` in settings.wideInsertBefores where its
// pair gives a wide INSERTBEFORE.
void noteInsertBefore(Settings& settings, std::string_view file, std::size_t line,
                      const KeyValue& pair);

// Empties the connections, reads quelmark.ini from the current directory
// (or the settings file `name`) into `settings.defaults` and `settings.run`,
// and notes its wide INSERTBEFORE lines.
// A file that cannot be opened stops the run: code 7, "Error reading
// QUELMARK.INI".
void readSettingsFile(Settings& settings, const Text& name = "quelmark.ini");

// DRIVEA to DRIVEZ, in any case.
bool isDriveKey(const Text& key);

// A ':' line of base.lst: changes the settings of the next base only. The
// drive letters are the run's set-up, not a base's: DRIVEA to DRIVEZ change
// nothing here. Gives the key it applied as the key table spells it ("" for
// none), for the run's own values that some keys set anew.
std::string_view applyOverrideLine(Settings& settings, const Text& line);
// The settings of the next base line; drops the override copy.
BaseSettings settingsForNextBase(Settings& settings);

}  // namespace quelmark

#endif  // QUELMARK_SETTINGS_SETTINGS_H_
