// The GEcho area record, 244 bytes:
//
//   offset width  field
//        0    51  areaName     zero-terminated, at most 50 characters
//       51    61  comment      zero-terminated, at most 60 characters
//      112   114  messagePath  zero-terminated
//      226     1  group        the group letter, 0 for none
//      227     2  areaFlags    bit 10 always, and the five tosser options
//      229     1  0
//      230     1  originAka    its low 8 bits
//      231     4  akaMask      the bit of the origin AKA
//      235     7  0
//      242     1  2
//      243     1  0
#include <span>

#include "text/helpers.h"
#include "tosser/gecho.h"

namespace quelmark {

namespace {

constexpr std::size_t kAreaName = 0;
// One byte more than the longest text, for the terminator: 50 + 1 = 51, which is where the comment
// begins.
constexpr std::size_t kAreaNameWidth = GechoAreaRecord::kAreaNameLength + 1;
constexpr std::size_t kComment = 51;
constexpr std::size_t kCommentWidth = GechoAreaRecord::kCommentLength + 1;
constexpr std::size_t kMessagePath = 112;
// Room for 113 characters and the terminator.
constexpr std::size_t kMessagePathWidth = 114;
constexpr std::size_t kGroup = 226;
constexpr std::size_t kAreaFlags = 227;
constexpr std::size_t kOriginAka = 230;
constexpr std::size_t kAkaMask = 231;
constexpr std::size_t kFormatByte = 242;
// The path field must end where the group byte starts, 112 + 114 = 226, and the byte behind
// kFormatByte must be the last of the record, 242 + 2 = 244. A changed offset that breaks either
// fails to compile.
static_assert(kMessagePath + kMessagePathWidth == kGroup);
static_assert(kFormatByte + 2 == GechoAreaRecord::kSize);

constexpr std::uint16_t kAlwaysSet = 0x0400;

// Each tosser option of the base settings and its bit in areaFlags.
struct FlagBit {
  std::uint16_t option;
  std::uint16_t areaFlag;
};
// Read in both directions: fillGechoTemplate turns options into area bits, optionFlags turns them
// back, and otherFlags masks them out. A new row therefore changes all three. Together the five
// bits make 0x094A, and 0x0D4A with the always-set bit.
constexpr FlagBit kFlagBits[] = {
    {option::kSecurity, 0x0002},    {option::kVisible, 0x0008},    {option::kTinySeenBy, 0x0040},
    {option::kCheckSeenBy, 0x0100}, {option::kHideSeenBy, 0x0800},
};

// The range is not checked here: at + width must stay within the 244 bytes, which the constants
// above ensure.
std::span<std::uint8_t> field(GechoAreaRecord& record, std::size_t at, std::size_t width) {
  return std::span<std::uint8_t>(record.bytes).subspan(at, width);
}

std::span<const std::uint8_t> field(const GechoAreaRecord& record, std::size_t at,
                                    std::size_t width) {
  return std::span<const std::uint8_t>(record.bytes).subspan(at, width);
}

// Writes the characters and one zero; the bytes behind it stay as they are.
void putText(GechoAreaRecord& record, std::size_t at, std::size_t width, const Text& text) {
  // Cutting to width - 1 characters leaves room for the zero, so a long text cannot run into the
  // next field.
  toZeroTerminated(text.first(width - 1), field(record, at, width));
}

}  // namespace

// Reading ends at the terminator, so the tail of an earlier, longer name is not returned.
Text GechoAreaRecord::areaName() const {
  return fromZeroTerminated(field(*this, kAreaName, kAreaNameWidth));
}
Text GechoAreaRecord::comment() const {
  return fromZeroTerminated(field(*this, kComment, kCommentWidth));
}
Text GechoAreaRecord::messagePath() const {
  return fromZeroTerminated(field(*this, kMessagePath, kMessagePathWidth));
}
std::uint8_t GechoAreaRecord::group() const { return getU8(bytes, kGroup); }
std::uint16_t GechoAreaRecord::areaFlags() const { return getU16(bytes, kAreaFlags); }

// Bits without a row in the table are ignored: 0x0C02 gives kSecurity | kHideSeenBy, and the
// always-set bit adds nothing.
std::uint16_t GechoAreaRecord::optionFlags() const {
  std::uint16_t options = 0;
  for (const FlagBit& bit : kFlagBits) {
    if ((areaFlags() & bit.areaFlag) != 0) options |= bit.option;
  }
  return options;
}

// The casts bring the complements back to 16 bits, since ~ works on a promoted int. 0x0C02 leaves
// 0, while 0x0C03 leaves 1.
std::uint16_t GechoAreaRecord::otherFlags() const {
  std::uint16_t other = areaFlags() & static_cast<std::uint16_t>(~kAlwaysSet);
  for (const FlagBit& bit : kFlagBits) other &= static_cast<std::uint16_t>(~bit.areaFlag);
  return other;
}

std::uint8_t GechoAreaRecord::originAka() const { return getU8(bytes, kOriginAka); }
std::uint32_t GechoAreaRecord::akaMask() const { return getU32(bytes, kAkaMask); }

// Writes bytes 227 to 243 completely, so their earlier content does not matter, and leaves the
// texts and the group alone. It can therefore run before or after fillGechoBase.
void fillGechoTemplate(GechoAreaRecord& record, const BaseSettings& base) {
  std::uint16_t flags = kAlwaysSet;
  for (const FlagBit& bit : kFlagBits) {
    if ((base.flags & bit.option) != 0) flags |= bit.areaFlag;
  }
  putU16(record.bytes, kAreaFlags, flags);
  putU8(record.bytes, kAreaFlags + 2, 0);
  // Only the low byte fits: 300 is stored as 44.
  putU8(record.bytes, kOriginAka, static_cast<std::uint8_t>(base.originAka));
  putU32(record.bytes, kAkaMask, integerPower(2, base.originAka));
  // The gap between mask and format byte, 235 to 241, is 242 - 235 = 7 bytes.
  putZeros(record.bytes, kAkaMask + 4, kFormatByte - (kAkaMask + 4));
  putU8(record.bytes, kFormatByte, 2);
  putU8(record.bytes, kFormatByte + 1, 0);
}

void fillGechoBase(GechoAreaRecord& record, const Text& tag, const Text& description,
                   const Text& messagePath, std::uint8_t groupLetter) {
  putText(record, kAreaName, kAreaNameWidth, upperCase(tag));
  // The codes are removed before putText cuts the text, so they use up none of the 60 characters.
  putText(record, kComment, kCommentWidth, stripColourCodes(description));
  putText(record, kMessagePath, kMessagePathWidth, messagePath);
  putU8(record.bytes, kGroup, groupLetter);
}

}  // namespace quelmark
