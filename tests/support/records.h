// Helpers of the record tests: catching a stop, and files of numbered records
// with a model of what inserting into them must give.
#ifndef QUELMARK_TESTS_SUPPORT_RECORDS_H_
#define QUELMARK_TESTS_SUPPORT_RECORDS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/stop.h"
#include "settings/settings.h"
#include "tests/support/stops.h"

namespace quelmark::testing {

// The bytes of a record codec's image.
template <typename AreaRecord>
std::vector<std::uint8_t> bytesOf(const AreaRecord& record) {
  return std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end());
}

// Every settings field with a value of its own, given by a line, every
// option bit on (bit 7 and the tosser's bits too, which must not reach the
// record).
inline BaseSettings fullSettings() {
  BaseSettings base;
  base.flags = 0x3FFF;
  base.acs = "s20";
  base.postAcs = "s30";
  base.mciAcs = "s40";
  base.sysopAcs = "s255";
  base.anonymous = 3;
  base.maxMessages = 500;
  base.originLine = "Quelmark test board";
  base.sponsor = "Sysop Sam";
  base.originLineNum = 4;
  base.textColor = 7;
  base.quoteColor = 3;
  base.tearColor = 9;
  base.originLineColor = 14;
  base.aka = 2;
  base.originAka = 5;
  base.givenKeys = ~std::uint64_t{0};
  return base;
}

using Record = std::vector<std::uint8_t>;

// Record `k` of a test file: its number in the first four bytes, then a
// pattern of the number and the place, so a record moved, torn or lost shows.
inline Record numberedRecord(std::size_t k, std::size_t size) {
  Record record(size);
  for (std::size_t i = 0; i < size; ++i) {
    record[i] = static_cast<std::uint8_t>(i < 4 ? k >> (8 * i) : k * 31 + i * 7);
  }
  return record;
}

inline std::vector<Record> numberedRecords(std::size_t count, std::size_t size) {
  std::vector<Record> records;
  for (std::size_t k = 0; k < count; ++k) records.push_back(numberedRecord(k, size));
  return records;
}

inline std::vector<std::uint8_t> join(const std::vector<Record>& records) {
  std::vector<std::uint8_t> bytes;
  for (const Record& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

// Writes `text` into `bytes` from `at`: hand-written expected records.
inline void place(std::span<std::uint8_t> bytes, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace quelmark::testing

#endif  // QUELMARK_TESTS_SUPPORT_RECORDS_H_
