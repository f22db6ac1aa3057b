// A run that fails where no one sees its screen (standard output to a
// file, as from cron or a script): its error line and the reason, in the
// host's words, on standard error.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "tests/support/boards.h"
#include "tests/support/fixture.h"

namespace quelmark {
namespace {

using testing::FixtureFolder;
using testing::Package;

TEST(ErrorReportTest, AFailedRunTellsStandardErrorWhatFailedAndWhy) {
  const std::string renegade = "BBSSOFTWARE=RENEGADE\r\nBBSPATH=C:\\BBS\r\n";
  struct Case {
    const char* name;
    std::function<void(const FixtureFolder&)> spoil;
    int exitCode;
    const char* error;   // the error line, up to " at "
    std::string reason;  // "FOLDER" stands for the run folder
    bool asSysop = false;
    bool noBackup = false;
    // The summary line after them, of a run that changed the board first.
    const char* summary = "";
  } cases[] = {
      {"no quelmark.ini",
       [](const FixtureFolder& folder) { std::filesystem::remove(folder.file("quelmark.ini")); }, 7,
       "Error #7: Error reading QUELMARK.INI",
       "  quelmark.ini is FOLDER/quelmark.ini on this system: No such file or directory."},
      {"a drive without its DRIVEC key",
       [&](const FixtureFolder& folder) { folder.write("quelmark.ini", renegade); }, 7,
       "Error #7: Error reading RENEGADE.DAT",
       "  C:\\BBS\\RENEGADE.DAT: drive C: has no DRIVEC key in quelmark.ini."},
      {"a DRIVEC naming a missing folder",
       [&](const FixtureFolder& folder) {
         folder.write("quelmark.ini", renegade + "DRIVEC=nowhere\r\n");
       },
       7, "Error #7: Error reading RENEGADE.DAT",
       "  C:\\BBS\\RENEGADE.DAT is FOLDER/nowhere/BBS/RENEGADE.DAT on this system: No such file "
       "or directory."},
      {"an MBASES.DAT that may not be written",
       [](const FixtureFolder& folder) {
         ::chmod(folder.file("BBS/DATA/MBASES.DAT").c_str(), 0444);
       },
       7, "Error #7: Error reading MBASES.DAT",
       "  BBS\\DATA\\MBASES.DAT is FOLDER/BBS/DATA/MBASES.DAT on this system: Permission denied.",
       true},
      {"no message root",
       [](const FixtureFolder& folder) { std::filesystem::remove(folder.file("MSGS")); }, 3,
       "Error #3: Path not found",
       "  MSGS\\B000 is FOLDER/MSGS/B000 on this system: No such file or directory.", false, false,
       "0 bases added before the run ended; backup \\S+; quelmark --restore undoes it\n"},
      {"an AREAFILE.GE at the 4 GiB of its index",
       [](const FixtureFolder& folder) {
         // Sparse: whole areas up to the first that passes 4 GiB.
         const std::uint64_t header = 6;
         const std::uint64_t areas = ((std::uint64_t{1} << 32) - header) / testing::kAreaSize + 1;
         std::filesystem::resize_file(folder.file("GECHO/AREAFILE.GE"),
                                      header + areas * testing::kAreaSize);
       },
       101, "Error #101: Disk write error",
       "  AREAFILE.GE would pass 4 GiB, the largest offset the index can hold.", false, true},
  };
  for (const Case& c : cases) {
    FixtureFolder folder;
    testing::writeBoard(folder, {Package::renegade, 0, 1}, "");
    c.spoil(folder);
    testing::ProcessOptions options;
    options.args = {"--no-pause"};
    if (c.noBackup) options.args.push_back("--no-backup");
    options.asSysop = c.asSysop;
    testing::ProcessResult result = testing::runQuelmark(folder.path(), options);
    if (result.exitCode == 125) {
      ADD_FAILURE() << c.name << ": this process cannot give up root's override of file modes";
      continue;
    }
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.out << result.err;
    std::string reason = c.reason;
    if (std::size_t at = reason.find("FOLDER"); at != std::string::npos) {
      reason.replace(at, 6, folder.path());
    }
    EXPECT_TRUE(std::regex_match(
        result.err, std::regex(std::regex_replace(c.error, std::regex("[.#\\\\]"), "\\$&") +
                               " at [0-9A-F]{4}:[0-9A-F]{4}\\.\n" +
                               std::regex_replace(reason, std::regex("[.\\\\/()]"), "\\$&") + "\n" +
                               c.summary)))
        << c.name << ":\n"
        << result.err;
    // The screen itself is as it was: the error line on its row, no reason.
    EXPECT_NE(result.out.find(c.error), std::string::npos) << c.name;
    EXPECT_EQ(result.out.find(" on this system"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace quelmark
