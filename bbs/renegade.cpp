#include "bbs/renegade.h"

#include <algorithm>
#include <array>

#include "bbs/bbs.h"
#include "bbs/fields.h"
#include "bbs/insertion.h"
#include "bbs/listing.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

// RENEGADE.DAT, record 0; the rest of it is the package's. Each layout
// keeps the fields read in places of its own.
struct ConfigFields {
  std::size_t size;  // of the record; the later builds' smallest
  TextField dataDirectory;
  std::size_t addressTable;  // 21 entries of 8 bytes: zone, net, node, point (words)
  TextField messageRoot;
  TextField messageDirectory;  // the board's own message files
  TextField defaultOrigin;     // what the board's editors give a new base
};
constexpr std::size_t kAddressWidth = 8;

// The older builds, 9471 bytes:
//   offset    0  text of n      dataDirectory
//   offset  164  text of 40     messageDirectory
//   offset 6387  text of 50     defaultOrigin
//   offset 6448  21 x 8 bytes   addressTable
//   offset 6616  text of n      messageRoot
// A length byte of the data directory or the message root can say anything
// up to 255; that stays inside the record.
constexpr ConfigFields kOlderConfig{
    9471, {0, Text::kMaxLength}, 6448, {6616, Text::kMaxLength}, {164, 40}, {6387, 50}};

// The Y2K builds, 9473 bytes:
//   offset    0  text of 40     dataDirectory
//   offset  164  text of 40     messageDirectory
//   offset 6389  text of 50     defaultOrigin
//   offset 6450  21 x 8 bytes   addressTable
//   offset 6618  text of 40     messageRoot
constexpr ConfigFields kY2kConfig{9473, {0, 40}, 6450, {6618, 40}, {164, 40}, {6389, 50}};

// Releases 1.19 to 1.40, 11392, 11422, 11471 or 11473 bytes (each build
// appended fields to the one before):
//   offset  224  text of 50     defaultOrigin
//   offset  275  text of 40     dataDirectory
//   offset  398  text of 40     messageDirectory
//   offset  726  text of 40     messageRoot: the default echomail directory
//   offset 3024  21 x 8 bytes   addressTable
constexpr ConfigFields kLaterConfig{11392, {275, 40}, 3024, {726, 40}, {398, 40}, {224, 50}};
constexpr std::array<std::size_t, 4> kLaterSizes{11392, 11422, 11471, 11473};

constexpr FieldSpan addressSpan(const ConfigFields& f) {
  return {f.addressTable, RenegadeConfig::kAddressCount * kAddressWidth};
}
constexpr bool apart(FieldSpan a, FieldSpan b) {
  return a.at + a.width <= b.at || b.at + b.width <= a.at;
}
constexpr bool inside(FieldSpan a, std::size_t size) { return a.at + a.width <= size; }
// The fields lie inside the record, none over another. The older data
// directory's room is what the Y2K builds give it, 40: its length byte may
// say more, and then runs over the fields behind it, as the board reads it.
constexpr bool holdsItsFields(const ConfigFields& f) {
  const FieldSpan fields[] = {
      {f.dataDirectory.at, std::min<std::size_t>(f.dataDirectory.width(), 41)},
      addressSpan(f),
      span(f.messageRoot),
      span(f.messageDirectory),
      span(f.defaultOrigin)};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (!inside(fields[i], f.size)) return false;
    for (std::size_t j = i + 1; j < std::size(fields); ++j) {
      if (!apart(fields[i], fields[j])) return false;
    }
  }
  return true;
}
static_assert(holdsItsFields(kOlderConfig) && holdsItsFields(kY2kConfig) &&
              holdsItsFields(kLaterConfig));
static_assert(kOlderConfig.size == RenegadeConfig::kOlderSize &&
              kY2kConfig.size == RenegadeConfig::kY2kSize && kLaterConfig.size == kLaterSizes[0]);

const ConfigFields& fieldsOf(RenegadeLayout layout) {
  switch (layout) {
    case RenegadeLayout::y2k:
      return kY2kConfig;
    case RenegadeLayout::later:
      return kLaterConfig;
    case RenegadeLayout::older:
      break;
  }
  return kOlderConfig;
}

// MBASES.DAT, no header. Both records keep these fields at 0 to 257:
//   offset width
//        0    41  name             text of 40: the description, colour codes kept
//       41     9  fileName         text of 8
//       50    41  messagePath      text of 40
//       91    21  acs              text of 20
//      112    21  postAcs          text of 20
//      133    21  mciAcs           text of 20
//      154    21  sysopAcs         text of 20: s255 when no SYSOPACS was given
//      175     2  maxMessages
//      177     1  anonymous        0 NO, 1 ASK, 2 FORCED, 3 DEARABBY, 4 ANYNAME
//      178    21  (the record's own, below)
//      199     2  flags            translated from the option bits (table per record)
//      201     2  areaType         always 1: echomail
//      203    51  originLine       text of 50
//      254     1  textColor
//      255     1  quoteColor
//      256     1  tearColor
//      257     1  originLineColor
// The templates are never cleared: a field that is never written stays
// zero, and a text's bytes past its length keep what a longer earlier
// value left.
constexpr TextField kName{0, 40};
constexpr TextField kFileName{41, 8};
constexpr TextField kMessagePath{50, 40};
constexpr TextField kAcs{91, 20};
constexpr TextField kPostAcs{112, 20};
constexpr TextField kMciAcs{133, 20};
constexpr TextField kSysopAcs{154, 20};
constexpr std::size_t kMaxMessages = 175;
constexpr std::size_t kAnonymous = 177;
constexpr std::size_t kFlags = 199;
constexpr std::size_t kAreaType = 201;
constexpr std::uint16_t kEchomail = 1;
constexpr TextField kOriginLine{203, 50};
constexpr std::size_t kTextColor = 254;
constexpr std::size_t kQuoteColor = 255;
constexpr std::size_t kTearColor = 256;
constexpr std::size_t kOriginLineColor = 257;

// The 272-byte record, after the shared fields:
//      178    21  zero
//      258     1  aka              the AKA index: the AKA key minus one
//      259     2  serialNumber     the QWK conference number
//      261    11  zero
constexpr FieldSpan kZeroMiddle{178, 21};
constexpr std::size_t kAka = 258;
constexpr std::size_t kSerialNumber = 259;
constexpr FieldSpan kZeroEnd{261, 11};

static_assert(
    coversRecord({span(kName),           span(kFileName), span(kMessagePath), span(kAcs),
                  span(kPostAcs),        span(kMciAcs),   span(kSysopAcs),    {kMaxMessages, 2},
                  {kAnonymous, 1},       kZeroMiddle,     {kFlags, 2},        {kAreaType, 2},
                  span(kOriginLine),     {kTextColor, 1}, {kQuoteColor, 1},   {kTearColor, 1},
                  {kOriginLineColor, 1}, {kAka, 1},       {kSerialNumber, 2}, kZeroEnd},
                 RenegadeAreaRecord::kSize));

// The 413-byte record, after the shared fields:
//      178    21  password         text of 20, empty
//      258     1  readMenu         the message read menu, 0
//      259    71  quoteStart       text of 70: what the board's editor gives a new area
//      330    71  quoteEnd         text of 70: likewise
//      401     9  prePostFile      text of 8, empty
//      410     1  aka              the AKA index: the AKA key minus one
//      411     2  qwkIndex         the QWK conference number
constexpr TextField kPassword{178, 20};
constexpr std::size_t kReadMenu = 258;
constexpr TextField kQuoteStart{259, 70};
constexpr TextField kQuoteEnd{330, 70};
constexpr TextField kPrePostFile{401, 8};
constexpr std::size_t kLaterAka = 410;
constexpr std::size_t kQwkIndex = 411;
constexpr std::string_view kEditorQuoteStart = "|03Quoting message from |11@F |03to |11@T";
constexpr std::string_view kEditorQuoteEnd = "|03on |11@D|03.";

static_assert(
    coversRecord({span(kName),           span(kFileName), span(kMessagePath), span(kAcs),
                  span(kPostAcs),        span(kMciAcs),   span(kSysopAcs),    {kMaxMessages, 2},
                  {kAnonymous, 1},       span(kPassword), {kFlags, 2},        {kAreaType, 2},
                  span(kOriginLine),     {kTextColor, 1}, {kQuoteColor, 1},   {kTearColor, 1},
                  {kOriginLineColor, 1}, {kReadMenu, 1},  span(kQuoteStart),  span(kQuoteEnd),
                  span(kPrePostFile),    {kLaterAka, 1},  {kQwkIndex, 2}},
                 RenegadeLaterAreaRecord::kSize));

struct FlagBit {
  std::uint16_t setting;  // bit of BaseSettings::flags
  std::uint16_t record;   // bit of the record's flags
  std::string_view key;   // the option key that sets it
};
using FlagTable = std::array<FlagBit, 8>;
constexpr FlagTable kFlagBits{{
    {option::kRealName, 0x0002, "REALNAME"},
    {option::kInternet, 0x0008, "INTERNET"},
    {option::kFilter, 0x0010, "FILTER"},
    {option::kStripKludge, 0x0020, "STRIPKLUDGE"},
    {option::kStripSeenBy, 0x0040, "STRIPSEENBY"},
    {option::kStripOrigin, 0x0080, "STRIPORIGIN"},
    {option::kAllowPrivate, 0x0100, "ALLOWPRIVATE"},
    {option::kAddOrigin, 0x0800, "ADDORIGIN"},
}};
// The same meanings in the 413-byte record's bits.
constexpr FlagTable kLaterFlagBits{{
    {option::kRealName, 0x0001, "REALNAME"},
    {option::kInternet, 0x0400, "INTERNET"},
    {option::kFilter, 0x0004, "FILTER"},
    {option::kStripKludge, 0x0040, "STRIPKLUDGE"},
    {option::kStripSeenBy, 0x0080, "STRIPSEENBY"},
    {option::kStripOrigin, 0x0100, "STRIPORIGIN"},
    {option::kAllowPrivate, 0x0008, "ALLOWPRIVATE"},
    {option::kAddOrigin, 0x0200, "ADDORIGIN"},
}};

std::uint16_t recordFlags(const FlagTable& table, std::uint16_t settingFlags) {
  std::uint16_t flags = 0;
  for (const FlagBit& bit : table) {
    if (settingFlags & bit.setting) flags |= bit.record;
  }
  return flags;
}

std::uint16_t optionsOf(const FlagTable& table, std::uint16_t flags) {
  std::uint16_t options = 0;
  for (const FlagBit& bit : table) {
    if (flags & bit.record) options |= bit.setting;
  }
  return options;
}

std::uint16_t bitsOfNoOption(const FlagTable& table, std::uint16_t flags) {
  for (const FlagBit& bit : table) flags &= static_cast<std::uint16_t>(~bit.record);
  return flags;
}

// The record's bits whose option keys a line gave.
std::uint16_t givenFlagBits(const FlagTable& table, const BaseSettings& base) {
  std::uint16_t bits = 0;
  for (const FlagBit& bit : table) {
    if (wasGiven(base, bit.key)) bits |= bit.record;
  }
  return bits;
}

// Where no line gave ORIGINLINE, the board's default origin, as its own
// editors give a new base.
Text originOf(const BaseSettings& base, const RenegadeDefaults& board) {
  return wasGiven(base, "ORIGINLINE") ? base.originLine : board.origin;
}

void fillSharedFields(Bytes b, const FlagTable& table, const BaseSettings& base,
                      const RenegadeDefaults& board) {
  putText(b, kAcs, base.acs);
  putText(b, kPostAcs, base.postAcs);
  putText(b, kMciAcs, base.mciAcs);
  // An empty condition is true for every user: without a SYSOPACS line the
  // base's sysop is whom the board's own editor makes it, the sysop alone.
  putText(b, kSysopAcs, wasGiven(base, "SYSOPACS") ? base.sysopAcs : Text("s255"));
  putU16(b, kMaxMessages, base.maxMessages);
  putU8(b, kAnonymous, base.anonymous);
  putU16(b, kFlags, recordFlags(table, base.flags));
  putText(b, kOriginLine, originOf(base, board));
  putU8(b, kTextColor, base.textColor);
  putU8(b, kQuoteColor, base.quoteColor);
  putU8(b, kTearColor, base.tearColor);
  putU8(b, kOriginLineColor, base.originLineColor);
}

// A field of the record and the key that fills it.
struct KeyedField {
  std::string_view key;
  FieldSpan bytes;
  void (*put)(Bytes, const BaseSettings&);
};
template <Text BaseSettings::*kValue, TextField kField>
void putTextOf(Bytes b, const BaseSettings& base) {
  putText(b, kField, base.*kValue);
}
template <auto kValue, std::size_t kAt>
void putByteOf(Bytes b, const BaseSettings& base) {
  putU8(b, kAt, static_cast<std::uint8_t>(base.*kValue));
}
void putMaxMessages(Bytes b, const BaseSettings& base) {
  putU16(b, kMaxMessages, base.maxMessages);
}

constexpr std::array<KeyedField, 11> kKeyedFields{{
    {"ACS", span(kAcs), putTextOf<&BaseSettings::acs, kAcs>},
    {"POSTACS", span(kPostAcs), putTextOf<&BaseSettings::postAcs, kPostAcs>},
    {"MCIACS", span(kMciAcs), putTextOf<&BaseSettings::mciAcs, kMciAcs>},
    {"SYSOPACS", span(kSysopAcs), putTextOf<&BaseSettings::sysopAcs, kSysopAcs>},
    {"MAXMESSAGES", {kMaxMessages, 2}, putMaxMessages},
    {"ANONYMOUS", {kAnonymous, 1}, putByteOf<&BaseSettings::anonymous, kAnonymous>},
    {"TEXTCOLOR", {kTextColor, 1}, putByteOf<&BaseSettings::textColor, kTextColor>},
    {"QUOTECOLOR", {kQuoteColor, 1}, putByteOf<&BaseSettings::quoteColor, kQuoteColor>},
    {"TEARCOLOR", {kTearColor, 1}, putByteOf<&BaseSettings::tearColor, kTearColor>},
    {"ORIGINLINECOLOR",
     {kOriginLineColor, 1},
     putByteOf<&BaseSettings::originLineColor, kOriginLineColor>},
    {"AKA", {kLaterAka, 1}, putByteOf<&BaseSettings::aka, kLaterAka>},
}};

// The template's fields that no key fills.
constexpr FieldSpan kTemplateOnly[] = {
    span(kPassword), span(kQuoteStart), span(kQuoteEnd), span(kPrePostFile), {kReadMenu, 1}};

void copySpan(Bytes b, ConstBytes from, FieldSpan field) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(field.at), field.width,
              b.begin() + static_cast<std::ptrdiff_t>(field.at));
}

void fillFromTemplate(Bytes b, ConstBytes from, const BaseSettings& base,
                      const RenegadeDefaults& board) {
  for (const KeyedField& field : kKeyedFields) {
    if (wasGiven(base, field.key)) {
      field.put(b, base);
    } else {
      copySpan(b, from, field.bytes);
    }
  }
  for (FieldSpan field : kTemplateOnly) copySpan(b, from, field);
  const std::uint16_t given = givenFlagBits(kLaterFlagBits, base);
  putU16(b, kFlags,
         static_cast<std::uint16_t>((getU16(from, kFlags) & ~given) |
                                    (recordFlags(kLaterFlagBits, base.flags) & given)));
  if (wasGiven(base, "ORIGINLINE")) {
    putText(b, kOriginLine, base.originLine);
  } else {
    copySpan(b, from, span(kOriginLine));
    if (from[kOriginLine.at] == 0) putText(b, kOriginLine, board.origin);
  }
}

void buildSharedFields(Bytes b, const Text& description, const Text& fileName,
                       const Text& messagePath) {
  putText(b, kName, description);
  putText(b, kFileName, fileName);
  putText(b, kMessagePath, messagePath);
  putU16(b, kAreaType, kEchomail);
}

}  // namespace

std::optional<RenegadeLayout> renegadeLayoutOfSize(std::uint64_t size) {
  if (std::ranges::find(kLaterSizes, size) != kLaterSizes.end()) return RenegadeLayout::later;
  if (size != 0 && size % kOlderConfig.size == 0) return RenegadeLayout::older;
  if (size != 0 && size % kY2kConfig.size == 0) return RenegadeLayout::y2k;
  return std::nullopt;
}

std::string_view renegadeLayoutName(RenegadeLayout layout) {
  switch (layout) {
    case RenegadeLayout::y2k:
      return "the Y2K builds";
    case RenegadeLayout::later:
      return "releases 1.19 to 1.40";
    case RenegadeLayout::older:
      break;
  }
  return "the older builds";
}

std::size_t messageBaseRecordSize(RenegadeLayout layout) {
  return layout == RenegadeLayout::later ? RenegadeLaterAreaRecord::kSize
                                         : RenegadeAreaRecord::kSize;
}

RenegadeConfig::RenegadeConfig() : RenegadeConfig(RenegadeLayout::older) {}

RenegadeConfig::RenegadeConfig(RenegadeLayout layout, std::size_t size)
    : layout(layout), bytes(std::max(size, fieldsOf(layout).size)) {}

RenegadeConfig readRenegadeConfig(const DataFile& file, RenegadeLayout layout) {
  // A file cut short since its length was told is a read past its end.
  RenegadeConfig config(layout, layout == RenegadeLayout::later ? file.size() : 0);
  file.readExactAt(0, config.bytes);
  return config;
}

Text RenegadeConfig::dataDirectory() const {
  return getText(bytes, fieldsOf(layout).dataDirectory);
}
Text RenegadeConfig::messageRoot() const { return getText(bytes, fieldsOf(layout).messageRoot); }
Text RenegadeConfig::messageDirectory() const {
  return getText(bytes, fieldsOf(layout).messageDirectory);
}
Text RenegadeConfig::defaultOrigin() const {
  return getText(bytes, fieldsOf(layout).defaultOrigin);
}

NodeAddress RenegadeConfig::address(std::size_t k) const {
  if (k >= kAddressCount) return NodeAddress{};
  std::size_t at = fieldsOf(layout).addressTable + k * kAddressWidth;
  return NodeAddress{getU16(bytes, at), getU16(bytes, at + 2), getU16(bytes, at + 4),
                     getU16(bytes, at + 6)};
}

void RenegadeConfig::setDataDirectory(const Text& directory) {
  putText(bytes, fieldsOf(layout).dataDirectory, directory);
}
void RenegadeConfig::setMessageRoot(const Text& directory) {
  putText(bytes, fieldsOf(layout).messageRoot, directory);
}
void RenegadeConfig::setMessageDirectory(const Text& directory) {
  putText(bytes, fieldsOf(layout).messageDirectory, directory);
}
void RenegadeConfig::setDefaultOrigin(const Text& origin) {
  putText(bytes, fieldsOf(layout).defaultOrigin, origin);
}

void RenegadeConfig::setAddress(std::size_t k, const NodeAddress& address) {
  std::size_t at = fieldsOf(layout).addressTable + k * kAddressWidth;
  putU16(bytes, at, address.zone);
  putU16(bytes, at + 2, address.net);
  putU16(bytes, at + 4, address.node);
  putU16(bytes, at + 6, address.point);
}

template <std::size_t Size>
Text RenegadeRecordImage<Size>::name() const {
  return getText(bytes, kName);
}
template <std::size_t Size>
Text RenegadeRecordImage<Size>::fileName() const {
  return getText(bytes, kFileName);
}
template <std::size_t Size>
Text RenegadeRecordImage<Size>::messagePath() const {
  return getText(bytes, kMessagePath);
}
template <std::size_t Size>
Text RenegadeRecordImage<Size>::acs() const {
  return getText(bytes, kAcs);
}
template <std::size_t Size>
Text RenegadeRecordImage<Size>::postAcs() const {
  return getText(bytes, kPostAcs);
}
template <std::size_t Size>
std::uint16_t RenegadeRecordImage<Size>::maxMessages() const {
  return getU16(bytes, kMaxMessages);
}
template <std::size_t Size>
std::uint8_t RenegadeRecordImage<Size>::anonymous() const {
  return getU8(bytes, kAnonymous);
}
template <std::size_t Size>
std::uint16_t RenegadeRecordImage<Size>::flags() const {
  return getU16(bytes, kFlags);
}
template <std::size_t Size>
Text RenegadeRecordImage<Size>::originLine() const {
  return getText(bytes, kOriginLine);
}
template struct RenegadeRecordImage<RenegadeAreaRecord::kSize>;
template struct RenegadeRecordImage<RenegadeLaterAreaRecord::kSize>;

std::uint8_t RenegadeAreaRecord::aka() const { return getU8(bytes, kAka); }
std::uint16_t RenegadeAreaRecord::serialNumber() const { return getU16(bytes, kSerialNumber); }
std::uint16_t RenegadeAreaRecord::optionFlags() const { return optionsOf(kFlagBits, flags()); }
std::uint16_t RenegadeAreaRecord::otherFlags() const { return bitsOfNoOption(kFlagBits, flags()); }

std::uint8_t RenegadeLaterAreaRecord::aka() const { return getU8(bytes, kLaterAka); }
std::uint16_t RenegadeLaterAreaRecord::qwkIndex() const { return getU16(bytes, kQwkIndex); }
Text RenegadeLaterAreaRecord::quoteStart() const { return getText(bytes, kQuoteStart); }
Text RenegadeLaterAreaRecord::quoteEnd() const { return getText(bytes, kQuoteEnd); }
std::uint16_t RenegadeLaterAreaRecord::optionFlags() const {
  return optionsOf(kLaterFlagBits, flags());
}
std::uint16_t RenegadeLaterAreaRecord::otherFlags() const {
  return bitsOfNoOption(kLaterFlagBits, flags());
}

void fillRenegadeTemplate(RenegadeAreaRecord& record, const BaseSettings& base,
                          const RenegadeDefaults& board) {
  fillSharedFields(record.bytes, kFlagBits, base, board);
  putU8(record.bytes, kAka, base.aka);
}

// The password, the read menu and the pre-post file are never written:
// empty, as the board's editor leaves them, or MBASES.DEF's.
void fillRenegadeLaterTemplate(RenegadeLaterAreaRecord& record, const BaseSettings& base,
                               const RenegadeDefaults& board) {
  Bytes b = record.bytes;
  if (board.baseTemplate != nullptr)
    return fillFromTemplate(b, board.baseTemplate->bytes, base, board);
  fillSharedFields(b, kLaterFlagBits, base, board);
  putText(b, kQuoteStart, Text(kEditorQuoteStart));
  putText(b, kQuoteEnd, Text(kEditorQuoteEnd));
  putU8(b, kLaterAka, base.aka);
}

RenegadeBaseTemplate readBaseTemplate(const PathMap& paths, const Text& dataDirectory) {
  RenegadeBaseTemplate found;
  HostPath host = resolvePath(paths, addTrailingBackslash(dataDirectory) + kBaseTemplateName);
  if (!fileExists(paths, host)) return found;
  found.hostPath = host.path;
  found.state = RenegadeBaseTemplate::State::unreadable;
  DataFile file;
  if (std::int16_t error = file.openReadOnly(host.path); error != 0) {
    std::string why = notAFile(host.path);
    found.problem = why.empty() ? runErrorText(error, Text()).str() : why;
    return found;
  }
  // It is the editor's file, not ours: a failing read is told of, and the
  // run goes on without it.
  try {
    found.size = file.size();
    if (found.size != RenegadeLaterAreaRecord::kSize) {
      found.state = RenegadeBaseTemplate::State::wrongSize;
      return found;
    }
    file.readExactAt(0, found.record.bytes);
    found.state = RenegadeBaseTemplate::State::used;
  } catch (const Stop& stop) {
    found.problem = runErrorText(stop.code, stop.message).str();
  }
  return found;
}

void buildRenegadeRecord(BbsState& bbs, BbsKind kind, const Text& description, const Text& fileName,
                         const Text& messagePath) {
  buildSharedFields(bbs.renegadeTemplate.bytes, description, fileName, messagePath);
  buildSharedFields(bbs.renegadeLaterTemplate.bytes, description, fileName, messagePath);
  if (kind != BbsKind::renegade) return;
  // Each base adds one record, so the records added since the open (the
  // slots still empty of a run of bases not counted) count the numbers
  // taken. MBASES.DAT not open (a kind changed by an override
  // line) stops with 103.
  const RenegadeLayout layout = bbs.renegadeConfig.layout;
  std::uint64_t added =
      recordCount(bbs.messageBases, messageBaseRecordSize(layout), bbs.gap) - bbs.recordsAtOpen;
  auto number = static_cast<std::uint16_t>(bbs.firstQwkNumber + added);
  if (layout == RenegadeLayout::later) {
    putU16(bbs.renegadeLaterTemplate.bytes, kQwkIndex, number);
  } else {
    putU16(bbs.renegadeTemplate.bytes, kSerialNumber, number);
  }
}

std::uint16_t templateQwkNumber(const BbsState& bbs) {
  return bbs.renegadeConfig.layout == RenegadeLayout::later ? bbs.renegadeLaterTemplate.qwkIndex()
                                                            : bbs.renegadeTemplate.serialNumber();
}

std::uint16_t firstQwkNumber(const DataFile& messageBases, RenegadeLayout layout) {
  const std::size_t at = layout == RenegadeLayout::later ? kQwkIndex : kSerialNumber;
  std::uint16_t largest = 0;
  forEachRecordImage(
      messageBases, messageBaseRecordSize(layout),
      [&](std::uint64_t, ConstBytes record) { largest = std::max(largest, getU16(record, at)); });
  return static_cast<std::uint16_t>(largest + 1);
}

}  // namespace quelmark
