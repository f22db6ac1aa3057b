/*
 * Compares the whole text of summaryLine for hand-filled summaries, without a run or a board
 * behind them.
 */
#include "run/summary.h"

#include <gtest/gtest.h>

namespace quelmark {
namespace {

TEST(SummaryLineTest, TellsWhatAsksTheUplinkForTheNewAreas) {
  // The values follow the member order of RunSummary, so a member inserted in the middle shifts
  // the ones after it.
  RunSummary crashmail{true, 2, false, "000001-20270101-120000", 2, "", ""};
  EXPECT_EQ(summaryLine(crashmail),
            "2 bases added; backup 000001-20270101-120000; quelmark --restore undoes it; "
            "areafix.txt asks the uplink's areafix for the new areas");
  RunSummary hpt{true, 1, true, "", 1, "21:1/100", "fido/config"};
  EXPECT_EQ(summaryLine(hpt),
            "1 base added before the run ended; no backup was kept; fido/config now includes "
            "our areas; areafix.txt asks the uplink's areafix for the new area (or: hpt afix -f "
            "21:1/100 \"+TAG\" for each)");
}

}  // namespace
}  // namespace quelmark
