/*
 * Checks the line errorReportLine builds from a stop's code, its own message and its failure
 * address, comparing it whole with cases for table texts, stops that bring their own text, unknown
 * codes and codes beyond 8 bits.
 */
#include "platform/stop.h"

#include <gtest/gtest.h>

namespace quelmark {
namespace {

// The offset 0x003A has leading zeros, so the expected lines also check that each half of the
// address is padded to four digits.
StopState stopWith(std::int16_t code, const Text& haltMessage = Text()) {
  return StopState{code, FailureAddress{0x1F40, 0x003A}, haltMessage, {}};
}

TEST(StopTest, ReportLines) {
  struct Case {
    StopState state;
    const char* line;
  } cases[] = {
      {stopWith(2), "Error #2: File not found at 1F40:003A."},
      {stopWith(7, "Error reading BASE.LST"), "Error #7: Error reading BASE.LST at 1F40:003A."},
      {stopWith(100), "Error #100: Disk read error at 1F40:003A."},
      {stopWith(32), "Error #32: Unknown error at 1F40:003A."},
      {stopWith(9, "Incompatible AREAFILE record size"),
       "Error #9: Incompatible AREAFILE record size at 1F40:003A."},
      {stopWith(216), "Error #216: General Protection fault at 1F40:003A."},
      // The table takes the low 8 bits; the number shows the whole code.
      {stopWith(258), "Error #258: File not found at 1F40:003A."},
      {stopWith(-254, "x"), "Error #-254: File not found at 1F40:003A."},
      // A table code wins over a left-over haltMessage.
      {stopWith(101, "Error reading MBASES.DAT"), "Error #101: Disk write error at 1F40:003A."},
  };
  for (const Case& c : cases) EXPECT_EQ(errorReportLine(c.state), c.line);
}

}  // namespace
}  // namespace quelmark
