// The command lines of the programs, parsed by CLI11. Each program declares
// its options on a CLI::App and prints its own usage text.
#ifndef QUELMARK_PLATFORM_COMMAND_LINE_H_
#define QUELMARK_PLATFORM_COMMAND_LINE_H_

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/stop.h"

namespace quelmark {

// An app without CLI11's own help flag, so that -h and --help are ordinary
// flags of the program and its usage text is its own.
void prepareCommandLine(CLI::App& app);

// A flag given more than once is refused, as a repeated word is not
// understood.
CLI::Option* addOnceFlag(CLI::App& app, const std::string& names, bool& value);

// The option may only stand alone on the command line.
void standsAlone(CLI::Option* option, std::initializer_list<CLI::Option*> others);

// Parses `args` (without the program's name). Gives nothing when the command
// line is understood, else why not, safe to show on a terminal.
std::optional<std::string> parseCommandLine(CLI::App& app, std::span<const std::string> args);

// Whether one of `args` before "--" is exactly one of `names`: --help and
// --version win over whatever else the command line holds.
bool asksFor(std::span<const std::string> args, std::initializer_list<std::string_view> names);

// "PROGRAM: ERROR (NOTE; see --help)" and the program's one line of usage
// on standard error; gives kUsageExit.
int refuseCommandLine(std::string_view program, std::string_view error, std::string_view note,
                      std::string_view usageLine);

// The first line of a usage text, its line end included.
std::string_view firstLine(std::string_view text);

}  // namespace quelmark

#endif  // QUELMARK_PLATFORM_COMMAND_LINE_H_
