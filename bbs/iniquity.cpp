#include "bbs/iniquity.h"

#include "bbs/bbs.h"
#include "bbs/fields.h"

namespace quelmark {

namespace {

// iniquity.dat, record 0 (10000 bytes); only the data directory is read.
constexpr TextField kDataDirectory{404, Text::kMaxLength};
static_assert(kDataDirectory.at + kDataDirectory.width() <= IniquityConfig::kSize);

// MSGAREA.DAT, one 299-byte record per base, no header:
//   offset width
//        0    41  name             text of 40: the description, colour codes kept
//       41     9  fileName         text of 8
//       50    41  messagePath      text of 40
//       91    37  sponsor          text of 36
//      128    21  acs              text of 20
//      149    21  postAcs          text of 20
//      170     2  maxMessages
//      172     2  always 0
//      174    21  never written (zero in a fresh template)
//      195     1  flags            REALNAME 0x02, ALLOWPRIVATE 0x04
//      196     1  always 2
//      197     1  originLineNum    1 when no ORIGINLINENUM was given
//      198     1  aka              the AKA key itself: the stored index plus one
//      199    17  text of 16       the file name again
//      216    83  zero, written for every base
// A text's bytes past its length keep what a longer earlier value left.
constexpr TextField kName{0, 40};
constexpr TextField kFileName{41, 8};
constexpr TextField kMessagePath{50, 40};
constexpr TextField kSponsor{91, 36};
constexpr TextField kAcs{128, 20};
constexpr TextField kPostAcs{149, 20};
constexpr std::size_t kMaxMessages = 170;
constexpr std::size_t kFixedZeroWord = 172;
constexpr FieldSpan kUntouched{174, 21};
constexpr std::size_t kFlags = 195;
constexpr std::size_t kFixedTwo = 196;
constexpr std::size_t kOriginLineNum = 197;
constexpr std::size_t kAka = 198;
constexpr TextField kFileNameCopy{199, 16};
constexpr FieldSpan kZeroEnd{216, 83};

static_assert(coversRecord({span(kName),
                            span(kFileName),
                            span(kMessagePath),
                            span(kSponsor),
                            span(kAcs),
                            span(kPostAcs),
                            {kMaxMessages, 2},
                            {kFixedZeroWord, 2},
                            kUntouched,
                            {kFlags, 1},
                            {kFixedTwo, 1},
                            {kOriginLineNum, 1},
                            {kAka, 1},
                            span(kFileNameCopy),
                            kZeroEnd},
                           IniquityAreaRecord::kSize));

constexpr std::uint8_t kRealNameBit = 0x02;
constexpr std::uint8_t kAllowPrivateBit = 0x04;

std::uint8_t recordFlags(std::uint16_t settingFlags) {
  std::uint8_t flags = 0;
  if (settingFlags & option::kRealName) flags |= kRealNameBit;
  if (settingFlags & option::kAllowPrivate) flags |= kAllowPrivateBit;
  return flags;
}

}  // namespace

Text IniquityConfig::dataDirectory() const { return getText(bytes, kDataDirectory); }
void IniquityConfig::setDataDirectory(const Text& directory) {
  putText(bytes, kDataDirectory, directory);
}

Text IniquityAreaRecord::name() const { return getText(bytes, kName); }
Text IniquityAreaRecord::fileName() const { return getText(bytes, kFileName); }
Text IniquityAreaRecord::messagePath() const { return getText(bytes, kMessagePath); }
Text IniquityAreaRecord::sponsor() const { return getText(bytes, kSponsor); }
Text IniquityAreaRecord::acs() const { return getText(bytes, kAcs); }
Text IniquityAreaRecord::postAcs() const { return getText(bytes, kPostAcs); }
std::uint16_t IniquityAreaRecord::maxMessages() const { return getU16(bytes, kMaxMessages); }
std::uint8_t IniquityAreaRecord::flags() const { return getU8(bytes, kFlags); }

std::uint16_t IniquityAreaRecord::optionFlags() const {
  std::uint16_t options = 0;
  if (flags() & kRealNameBit) options |= option::kRealName;
  if (flags() & kAllowPrivateBit) options |= option::kAllowPrivate;
  return options;
}

std::uint8_t IniquityAreaRecord::otherFlags() const {
  return static_cast<std::uint8_t>(flags() & ~(kRealNameBit | kAllowPrivateBit));
}

std::uint8_t IniquityAreaRecord::aka() const { return getU8(bytes, kAka); }

void fillIniquityTemplate(IniquityAreaRecord& record, const BaseSettings& base) {
  Bytes b = record.bytes;
  putText(b, kSponsor, base.sponsor);
  putText(b, kAcs, base.acs);
  putText(b, kPostAcs, base.postAcs);
  putU16(b, kMaxMessages, base.maxMessages);
  putU16(b, kFixedZeroWord, 0);
  putU8(b, kFlags, recordFlags(base.flags));
  // The board numbers its origin lines from 1, as its editor starts a new area.
  putU8(b, kOriginLineNum, wasGiven(base, "ORIGINLINENUM") ? base.originLineNum : 1);
  putU8(b, kAka, static_cast<std::uint8_t>(base.aka + 1));
}

void buildIniquityRecord(IniquityAreaRecord& record, const Text& description, const Text& fileName,
                         const Text& messagePath) {
  Bytes b = record.bytes;
  putText(b, kName, description);
  putText(b, kFileName, fileName);
  putText(b, kMessagePath, messagePath);
  putU8(b, kFixedTwo, 2);
  putText(b, kFileNameCopy, fileName);
  putZeros(b, kZeroEnd.at, kZeroEnd.width);
}

}  // namespace quelmark
