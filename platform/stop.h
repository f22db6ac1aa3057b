// The one way a run ends early. Every failure is fatal: the code that meets
// it throws a Stop, nothing catches it on the way, and main runs the exit
// step. The failure address names the raising place in the source, so the
// same place gives the same address in every run of the same build.
#ifndef QUELMARK_PLATFORM_STOP_H_
#define QUELMARK_PLATFORM_STOP_H_

#include <cstdint>
#include <optional>
#include <string>

#include "text/text.h"

namespace quelmark {

// Stop codes of the program's own; every other code is a host I/O result.
namespace stopcode {
inline constexpr std::int16_t kReadError = 7;           // "Error reading NAME"
inline constexpr std::int16_t kHeaderShort = 8;         // AREAFILE header
inline constexpr std::int16_t kHeaderIncompatible = 9;  // AREAFILE record size
inline constexpr std::int16_t kInvalidPosition = 10;    // "Invalid insert position"
inline constexpr std::int16_t kIncompatibleSize = 11;   // "Incompatible NAME record size"
inline constexpr std::int16_t kTosserConfig = 19;       // a Linux tosser's config refused
inline constexpr std::int16_t kTosserBusy = 20;         // the tosser runs: its lock is held
inline constexpr std::int16_t kUserBreak = 255;
}  // namespace stopcode

// The exit codes of the programs besides 0 and a stop's code (its low 8
// bits), the same in all three.
inline constexpr int kOutputFailed = 1;      // any: standard output did not take the report
inline constexpr int kImportListFailed = 1;  // quelmark-import: a list refused or unread
inline constexpr int kListFailed = 2;        // quelmark-list: a file it cannot list
namespace backupexit {
inline constexpr int kRefused = 13;  // an interrupted run waits, or a run is in progress
inline constexpr int kFailed = 14;   // --restore or --list-backups could not do it
}  // namespace backupexit
inline constexpr int kUsageExit = 64;  // any: a command line not understood

struct FailureAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  friend bool operator==(const FailureAddress&, const FailureAddress&) = default;
};

// A place in the source, taken at the call site as a default argument.
// (Our own rather than std::source_location, which not every compiler
// that builds the fuzz targets has.)
struct Where {
  const char* file = "";
  unsigned line = 0;
  static constexpr Where current(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return Where{file, line};
  }
};

FailureAddress failureAddressOf(const Where& where);

struct Stop {
  std::int16_t code = 0;
  // Absent for a user break, which ends the run without a report.
  std::optional<FailureAddress> address;
  // The text of a stop with a code of the program's own; empty otherwise.
  Text message;
  // Why, in the host's words, where the place of the stop knows more than
  // its code says; empty otherwise.
  std::string reason;
};

// Stops the run with a host I/O result or another code without a text.
[[noreturn]] void raiseStop(std::int16_t code, Where where = Where::current());
// Stops the run with a code of the program's own and its text.
[[noreturn]] void raiseStop(std::int16_t code, const Text& message, Where where = Where::current());
// A host I/O result with the reason the stop's own place gives it.
[[noreturn]] void raiseStopBecause(std::int16_t code, std::string reason,
                                   Where where = Where::current());
// "Error reading " + name, code 7, always from this one place.
[[noreturn]] void fatalReadError(const Text& name);
// "Incompatible " + name + " record size", code 11: a file whose length is
// not a whole number of its records.
[[noreturn]] void raiseIncompatibleSize(const char* name, Where where = Where::current());

struct StopState {
  std::int16_t code = 0;
  std::optional<FailureAddress> address;  // only a fatal stop has one
  Text haltMessage;                       // never cleared
  std::string reason;                     // the stop's, in the host's words
};

// Takes a caught stop into the run's state.
void recordStop(StopState& state, const Stop& stop);

// The table text for the code's low 8 bits, else haltMessage, else
// "Unknown error".
Text runErrorText(std::int16_t code, const Text& haltMessage);

// "Error #7: Error reading BASE.LST at 1A2B:0042."
std::string errorReportLine(const StopState& state);

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_STOP_H_
