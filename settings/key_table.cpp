// The keys of quelmark.ini and of the override lines, and what each one
// accepts. A pair that fits no key, or a value a key does not take, changes
// nothing and says nothing: a settings line can never end the run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "settings/settings.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

using Apply = void (*)(Settings&, BaseSettings&, const Text&);

// One row of kKeys: the name, in upper case because applySetting upper-cases the key before
// comparing, and the function that stores the value. The row's index doubles as its bit number in
// givenKeys.
struct Key {
  std::string_view name;
  Apply apply;
  // Changes the run, not the base's settings: never part of givenKeys.
  bool runWide = false;
};
constexpr bool kRunWide = true;

// Any word but TRUE and FALSE leaves the bit as it was, so "YES" or "1" does not switch an option
// on.
template <std::uint16_t kBit>
void applyOption(Settings&, BaseSettings& target, const Text& value) {
  Text word = upperCase(value);
  if (word == "TRUE") {
    target.flags = static_cast<std::uint16_t>(target.flags | kBit);
  } else if (word == "FALSE") {
    target.flags = static_cast<std::uint16_t>(target.flags & ~kBit);
  }
}

// The members are template arguments, not parameters, so that one body serves all these text keys
// and each instance still fits the plain Apply pointer.
template <Text BaseSettings::*kField, std::uint8_t BaseSettings::*kLength, std::size_t kWidth>
void applyText(Settings&, BaseSettings& target, const Text& value) {
  target.*kField = value.first(kWidth);
  target.*kLength = static_cast<std::uint8_t>(value.size());
}

// The field takes the low 8 or 16 bits, as wide as it is.
template <auto kField>
void applyNumber(Settings&, BaseSettings& target, const Text& value) {
  using Field = std::remove_reference_t<decltype(target.*kField)>;
  // For example, 300 is stored as 44 in an 8-bit field and as 300 in a 16-bit one. An unreadable
  // value stores 0 and does not keep the earlier number.
  target.*kField = static_cast<Field>(textToInt(value));
}

// The index of `value` (any case) among `words`.
template <std::size_t kCount>
std::optional<std::size_t> wordIndex(const Text& value,
                                     const std::array<std::string_view, kCount>& words) {
  // Only the value is upper-cased, so a word list must be in upper case to match at all.
  Text word = upperCase(value);
  for (std::size_t i = 0; i < kCount; ++i) {
    if (word == words[i]) return i;
  }
  return std::nullopt;
}

void applyInsertBefore(Settings& settings, BaseSettings&, const Text& value) {
  settings.run.insertBefore = value;
}

void applyBbsPath(Settings& settings, BaseSettings&, const Text& value) {
  settings.run.bbsPath = addTrailingBackslash(value);
}

void applyTosserPath(Settings& settings, BaseSettings&, const Text& value) {
  settings.run.tosserPath = addTrailingBackslash(value);
}

void applyAnonymous(Settings&, BaseSettings& target, const Text& value) {
  // The position in this list is the number stored, NO being 0 and DEARABBY 3, so reordering the
  // words changes what is written to the field.
  static constexpr std::array<std::string_view, 5> kWords = {"NO", "ASK", "FORCED", "DEARABBY",
                                                             "ANYNAME"};
  if (auto index = wordIndex(value, kWords)) target.anonymous = static_cast<std::uint8_t>(*index);
}

// The key counts from 1, the field from 0: AKA 0 and an empty AKA wrap to 255.
void applyAka(Settings&, BaseSettings& target, const Text& value) {
  target.aka = static_cast<std::uint8_t>(textToInt(value) - 1);
}

void applyConnection(Settings& settings, BaseSettings&, const Text& value) {
  // Each use of the key appends, so a repeated CONNECTION builds a list and does not replace the
  // earlier address.
  addConnection(settings.connections, value);
}

// An empty value has no first character: no group.
void applyGroup(Settings& settings, BaseSettings&, const Text& value) {
  settings.run.groupLetter = value.empty() ? 0 : value.byteAt(0);
}

void applyBbsSoftware(Settings& settings, BaseSettings&, const Text& value) {
  static constexpr std::array<std::string_view, 2> kWords = {"RENEGADE", "INIQUITY"};
  if (auto index = wordIndex(value, kWords)) {
    // Anything but index 0 is taken as INIQUITY, which holds for two words only; a third needs its
    // own branch.
    settings.run.bbsKind = *index == 0 ? BbsKind::renegade : BbsKind::iniquity;
  }
}

void applyTosser(Settings& settings, BaseSettings&, const Text& value) {
  // Both arrays are read with the same index, so a new tosser goes into each at the same position.
  // The enumerator values themselves do not matter.
  static constexpr std::array<TosserKind, 3> kKinds = {TosserKind::gecho, TosserKind::hpt,
                                                       TosserKind::crashmail};
  static constexpr std::array<std::string_view, 3> kWords = {"GECHO", "HPT", "CRASHMAIL"};
  if (auto index = wordIndex(value, kWords)) settings.run.tosserKind = kKinds[*index];
}

template <Text RunSettings::*kField>
void applyRunText(Settings& settings, BaseSettings&, const Text& value) {
  settings.run.*kField = value;
}

// The base's file name is appended to it directly, so it keeps no added
// backslash; the value must bring its own.
void applyEchomailPath(Settings& settings, BaseSettings&, const Text& value) {
  settings.run.echomailPath = upperCase(value);
}

// applySetting and wasGiven both take a key's bit from its row here, so they agree whatever the
// order; ACS is at index 11 and uses bit 11. The size must match the rows: a spare one would have
// an empty name and a null function, which an empty key would match and call.
constexpr std::array<Key, 39> kKeys = {{
    {kInsertBeforeKey, applyInsertBefore, kRunWide},
    {"BBSPATH", applyBbsPath, kRunWide},
    {"TOSSERPATH", applyTosserPath, kRunWide},
    {"REALNAME", applyOption<option::kRealName>},
    {"INTERNET", applyOption<option::kInternet>},
    {"FILTER", applyOption<option::kFilter>},
    {"STRIPKLUDGE", applyOption<option::kStripKludge>},
    {"STRIPSEENBY", applyOption<option::kStripSeenBy>},
    {"STRIPORIGIN", applyOption<option::kStripOrigin>},
    {"ALLOWPRIVATE", applyOption<option::kAllowPrivate>},
    {"ADDORIGIN", applyOption<option::kAddOrigin>},
    {"ACS", applyText<&BaseSettings::acs, &BaseSettings::acsLength, 20>},
    {"POSTACS", applyText<&BaseSettings::postAcs, &BaseSettings::postAcsLength, 20>},
    {"MCIACS", applyText<&BaseSettings::mciAcs, &BaseSettings::mciAcsLength, 20>},
    {"SYSOPACS", applyText<&BaseSettings::sysopAcs, &BaseSettings::sysopAcsLength, 20>},
    {"ANONYMOUS", applyAnonymous},
    {"MAXMESSAGES", applyNumber<&BaseSettings::maxMessages>},
    {"ORIGINLINE", applyText<&BaseSettings::originLine, &BaseSettings::originLineLength, 50>},
    {"ORIGINLINENUM", applyNumber<&BaseSettings::originLineNum>},
    {"TEXTCOLOR", applyNumber<&BaseSettings::textColor>},
    {"QUOTECOLOR", applyNumber<&BaseSettings::quoteColor>},
    {"TEARCOLOR", applyNumber<&BaseSettings::tearColor>},
    {"ORIGINLINECOLOR", applyNumber<&BaseSettings::originLineColor>},
    {"AKA", applyAka},
    {"SECURITY", applyOption<option::kSecurity>},
    {"VISIBLE", applyOption<option::kVisible>},
    {"TINYSB", applyOption<option::kTinySeenBy>},
    {"CHECKSB", applyOption<option::kCheckSeenBy>},
    {"HIDESB", applyOption<option::kHideSeenBy>},
    {"ORIGINAKA", applyNumber<&BaseSettings::originAka>},
    {"CONNECTION", applyConnection, kRunWide},
    {"GROUP", applyGroup, kRunWide},
    {"BBSSOFTWARE", applyBbsSoftware, kRunWide},
    {"TOSSER", applyTosser, kRunWide},
    {kEchomailPathKey, applyEchomailPath, kRunWide},
    {"SPONSOR", applyText<&BaseSettings::sponsor, &BaseSettings::sponsorLength, 36>},
    {"TOSSERCONFIG", applyRunText<&RunSettings::tosserConfig>, kRunWide},
    {"TOSSERAREAS", applyRunText<&RunSettings::tosserAreas>, kRunWide},
    {"TOSSERAKA", applyRunText<&RunSettings::tosserAka>, kRunWide},
}};
// Shifting a 64-bit value by 64 or more is undefined, so a 65th row needs a wider givenKeys first.
static_assert(kKeys.size() <= 64, "givenKeys has a bit for each key");

// DRIVEA to DRIVEZ: the host directory of that drive letter, used exactly as
// written. An empty value takes the drive away again, rather than mapping it
// to the host's root.
void applyDrive(Settings& settings, const Text& name, const Text& value) {
  if (!isDriveKey(name)) return;
  // The subtraction relies on the name being upper-cased already, as applySetting does; isDriveKey
  // upper-cases only its own copy. DRIVEC gives index 2.
  auto& drive = settings.paths.drives[static_cast<std::size_t>(name.view().back() - 'A')];
  if (value.empty()) {
    drive.reset();
  } else {
    drive = value.str();
  }
}

}  // namespace

bool isDriveKey(const Text& key) {
  constexpr std::string_view kPrefix = "DRIVE";
  Text upper = upperCase(key);
  std::string_view name = upper.view();
  // The length is compared first, so DRIVE alone and DRIVECC both fail and back() has a character
  // to read.
  return name.size() == kPrefix.size() + 1 && name.starts_with(kPrefix) && name.back() >= 'A' &&
         name.back() <= 'Z';
}

// The table is tried first, then the drive keys. The result is the table's own name for the key,
// even when the value was refused; a drive key and an unknown key both return an empty view.
std::string_view applySetting(Settings& settings, BaseSettings& target, const Text& key,
                              const Text& value) {
  Text name = upperCase(key);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (name == kKeys[i].name) {
      kKeys[i].apply(settings, target, value);
      // Set whether or not the function accepted the value: ANONYMOUS=MAYBE counts as given
      // although the field is unchanged.
      if (!kKeys[i].runWide) target.givenKeys |= std::uint64_t{1} << i;
      return kKeys[i].name;
    }
  }
  applyDrive(settings, name, value);
  return {};
}

std::int32_t insertPositionOf(const Text& insertBefore) {
  if (upperCase(insertBefore) == "END") return kInsertAtEnd;
  // The low 16 bits are read as a signed number, so 70000 becomes 4464 and 40000 becomes -25536.
  return static_cast<std::int16_t>(textToInt(insertBefore));
}

// Wide means that the number as written is not the position it is cut down to: 65536 is cut to 0
// and is wide, while -1 stays -1 and is not.
bool isWideInsertBefore(const Text& insertBefore) {
  if (upperCase(insertBefore) == "END") return false;
  // parseWholeNumber tells unreadable text from a written 0, which textToInt does not; such text
  // is never wide.
  std::optional<std::int32_t> written = parseWholeNumber(insertBefore);
  return written && *written != insertPositionOf(insertBefore);
}

// Records the line without applying it: run.insertBefore stays as it is, so a list can be scanned
// before its override lines take effect.
void noteInsertBefore(Settings& settings, std::string_view file, std::size_t line,
                      const KeyValue& pair) {
  if (upperCase(pair.key) != kInsertBeforeKey || !isWideInsertBefore(pair.value)) return;
  settings.wideInsertBefores.push_back({std::string(file), line, pair.value});
}

// The key is compared as it stands, so it must come in the table's upper-case spelling. For a
// run-wide key applySetting sets no bit, so having applied one does not make this true.
bool wasGiven(const BaseSettings& base, std::string_view key) {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (key == kKeys[i].name) return (base.givenKeys >> i) & 1;
  }
  return false;
}

}  // namespace quelmark
