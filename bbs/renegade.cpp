#include "bbs/renegade.h"

#include <array>

#include "bbs/bbs.h"
#include "bbs/fields.h"

namespace quelmark {

namespace {

// RENEGADE.DAT, record 0 (9471 bytes); the rest of it is the package's:
//   offset    0  text of n      dataDirectory
//   offset 6448  21 x 8 bytes   addressTable: zone, net, node, point (words)
//   offset 6616  text of n      messageRoot
// A length byte can say anything up to 255; that stays inside the record.
constexpr TextField kDataDirectory{0, Text::kMaxLength};
constexpr std::size_t kAddressTable = 6448;
constexpr std::size_t kAddressWidth = 8;
constexpr TextField kMessageRoot{6616, Text::kMaxLength};
static_assert(kAddressTable + RenegadeConfig::kAddressCount * kAddressWidth == kMessageRoot.at);
static_assert(kMessageRoot.at + kMessageRoot.width() <= RenegadeConfig::kSize);

// MBASES.DAT, one 272-byte record per base, no header:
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
//      178    21  zero
//      199     2  flags            translated from the option bits (kFlagBits)
//      201     2  always 1
//      203    51  originLine       text of 50
//      254     1  textColor
//      255     1  quoteColor
//      256     1  tearColor
//      257     1  originLineColor
//      258     1  aka              the AKA index: the AKA key minus one
//      259     2  serialNumber     the record count when the record was built
//      261    11  zero
// The template is never cleared: the zero ranges are never written, and a
// text's bytes past its length keep what a longer earlier value left.
constexpr TextField kName{0, 40};
constexpr TextField kFileName{41, 8};
constexpr TextField kMessagePath{50, 40};
constexpr TextField kAcs{91, 20};
constexpr TextField kPostAcs{112, 20};
constexpr TextField kMciAcs{133, 20};
constexpr TextField kSysopAcs{154, 20};
constexpr std::size_t kMaxMessages = 175;
constexpr std::size_t kAnonymous = 177;
constexpr FieldSpan kZeroMiddle{178, 21};
constexpr std::size_t kFlags = 199;
constexpr std::size_t kFixedOne = 201;
constexpr TextField kOriginLine{203, 50};
constexpr std::size_t kTextColor = 254;
constexpr std::size_t kQuoteColor = 255;
constexpr std::size_t kTearColor = 256;
constexpr std::size_t kOriginLineColor = 257;
constexpr std::size_t kAka = 258;
constexpr std::size_t kSerialNumber = 259;
constexpr FieldSpan kZeroEnd{261, 11};

static_assert(
    coversRecord({span(kName),           span(kFileName), span(kMessagePath), span(kAcs),
                  span(kPostAcs),        span(kMciAcs),   span(kSysopAcs),    {kMaxMessages, 2},
                  {kAnonymous, 1},       kZeroMiddle,     {kFlags, 2},        {kFixedOne, 2},
                  span(kOriginLine),     {kTextColor, 1}, {kQuoteColor, 1},   {kTearColor, 1},
                  {kOriginLineColor, 1}, {kAka, 1},       {kSerialNumber, 2}, kZeroEnd},
                 RenegadeAreaRecord::kSize));

struct FlagBit {
  std::uint16_t setting;  // bit of BaseSettings::flags
  std::uint16_t record;   // bit of the record's flags
};
constexpr std::array<FlagBit, 8> kFlagBits{{
    {option::kRealName, 0x0002},
    {option::kInternet, 0x0008},
    {option::kFilter, 0x0010},
    {option::kStripKludge, 0x0020},
    {option::kStripSeenBy, 0x0040},
    {option::kStripOrigin, 0x0080},
    {option::kAllowPrivate, 0x0100},
    {option::kAddOrigin, 0x0800},
}};

std::uint16_t recordFlags(std::uint16_t settingFlags) {
  std::uint16_t flags = 0;
  for (const FlagBit& bit : kFlagBits) {
    if (settingFlags & bit.setting) flags |= bit.record;
  }
  return flags;
}

}  // namespace

Text RenegadeConfig::dataDirectory() const { return getText(bytes, kDataDirectory); }
Text RenegadeConfig::messageRoot() const { return getText(bytes, kMessageRoot); }

NodeAddress RenegadeConfig::address(std::size_t k) const {
  if (k >= kAddressCount) return NodeAddress{};
  std::size_t at = kAddressTable + k * kAddressWidth;
  return NodeAddress{getU16(bytes, at), getU16(bytes, at + 2), getU16(bytes, at + 4),
                     getU16(bytes, at + 6)};
}

void RenegadeConfig::setDataDirectory(const Text& directory) {
  putText(bytes, kDataDirectory, directory);
}
void RenegadeConfig::setMessageRoot(const Text& directory) {
  putText(bytes, kMessageRoot, directory);
}

void RenegadeConfig::setAddress(std::size_t k, const NodeAddress& address) {
  std::size_t at = kAddressTable + k * kAddressWidth;
  putU16(bytes, at, address.zone);
  putU16(bytes, at + 2, address.net);
  putU16(bytes, at + 4, address.node);
  putU16(bytes, at + 6, address.point);
}

Text RenegadeAreaRecord::name() const { return getText(bytes, kName); }
Text RenegadeAreaRecord::fileName() const { return getText(bytes, kFileName); }
Text RenegadeAreaRecord::messagePath() const { return getText(bytes, kMessagePath); }
Text RenegadeAreaRecord::acs() const { return getText(bytes, kAcs); }
std::uint8_t RenegadeAreaRecord::anonymous() const { return getU8(bytes, kAnonymous); }
std::uint8_t RenegadeAreaRecord::aka() const { return getU8(bytes, kAka); }
Text RenegadeAreaRecord::originLine() const { return getText(bytes, kOriginLine); }
std::uint16_t RenegadeAreaRecord::serialNumber() const { return getU16(bytes, kSerialNumber); }
Text RenegadeAreaRecord::postAcs() const { return getText(bytes, kPostAcs); }
std::uint16_t RenegadeAreaRecord::maxMessages() const { return getU16(bytes, kMaxMessages); }
std::uint16_t RenegadeAreaRecord::flags() const { return getU16(bytes, kFlags); }

std::uint16_t RenegadeAreaRecord::optionFlags() const {
  std::uint16_t options = 0;
  for (const FlagBit& bit : kFlagBits) {
    if (flags() & bit.record) options |= bit.setting;
  }
  return options;
}

std::uint16_t RenegadeAreaRecord::otherFlags() const {
  std::uint16_t other = flags();
  for (const FlagBit& bit : kFlagBits) other &= static_cast<std::uint16_t>(~bit.record);
  return other;
}

void fillRenegadeTemplate(RenegadeAreaRecord& record, const BaseSettings& base) {
  Bytes b = record.bytes;
  putText(b, kAcs, base.acs);
  putText(b, kPostAcs, base.postAcs);
  putText(b, kMciAcs, base.mciAcs);
  // An empty condition is true for every user: without a SYSOPACS line the
  // base's sysop is whom the board's own editor makes it, the sysop alone.
  putText(b, kSysopAcs, wasGiven(base, "SYSOPACS") ? base.sysopAcs : Text("s255"));
  putU16(b, kMaxMessages, base.maxMessages);
  putU8(b, kAnonymous, base.anonymous);
  putU16(b, kFlags, recordFlags(base.flags));
  putText(b, kOriginLine, base.originLine);
  putU8(b, kTextColor, base.textColor);
  putU8(b, kQuoteColor, base.quoteColor);
  putU8(b, kTearColor, base.tearColor);
  putU8(b, kOriginLineColor, base.originLineColor);
  putU8(b, kAka, base.aka);
}

void buildRenegadeRecord(BbsState& bbs, BbsKind kind, const Text& description, const Text& fileName,
                         const Text& messagePath) {
  Bytes b = bbs.renegadeTemplate.bytes;
  putText(b, kName, description);
  putText(b, kFileName, fileName);
  putText(b, kMessagePath, messagePath);
  putU16(b, kFixedOne, 1);
  if (kind == BbsKind::renegade) {
    // MBASES.DAT not open (a kind changed by an override line) stops with 103.
    std::uint64_t count = bbs.messageBases.size() / RenegadeAreaRecord::kSize;
    putU16(b, kSerialNumber, static_cast<std::uint16_t>(count));
  }
}

}  // namespace quelmark
