// The small fixed parts of the tosser files.
//
// Area file header (first six bytes):   Connection entry (nine bytes):
//   0  2  headerSize                      0  2  zone
//   2  2  recordSize                      2  2  net
//   4  2  connectionSlots                 4  2  node
//                                         6  2  point
// Index entry (ten bytes):                8  1  0
//   0  6  0
//   6  4  recordOffset, where the area's record begins in AREAFILE.GE
#include "tosser/gecho.h"

namespace quelmark {

namespace {
constexpr std::size_t kRecordOffset = 6;
static_assert(kRecordOffset + 4 == GechoIndexEntry::kSize);
}  // namespace

void encodeGechoHeader(const GechoAreaFileHeader& header, Bytes into) {
  putU16(into, 0, header.headerSize);
  putU16(into, 2, header.recordSize);
  putU16(into, 4, header.connectionSlots);
}

GechoAreaFileHeader decodeGechoHeader(ConstBytes from) {
  return GechoAreaFileHeader{getU16(from, 0), getU16(from, 2), getU16(from, 4)};
}

GechoConnectionEntry encodeConnectionEntry(const NodeAddress& address) {
  GechoConnectionEntry entry;
  putU16(entry.bytes, 0, address.zone);
  putU16(entry.bytes, 2, address.net);
  putU16(entry.bytes, 4, address.node);
  putU16(entry.bytes, 6, address.point);
  putU8(entry.bytes, 8, 0);
  return entry;
}

NodeAddress decodeConnectionEntry(ConstBytes from) {
  return NodeAddress{getU16(from, 0), getU16(from, 2), getU16(from, 4), getU16(from, 6)};
}

std::uint32_t GechoIndexEntry::recordOffset() const { return getU32(bytes, kRecordOffset); }

void GechoIndexEntry::setRecordOffset(std::uint32_t offset) {
  putU32(bytes, kRecordOffset, offset);
}

}  // namespace quelmark
