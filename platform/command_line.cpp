/*
 * Wraps CLI11 so that a command line is either accepted whole or refused with one message. A
 * caller declares its options on the app first, then parseCommandLine checks the arguments and
 * runs the parser; its text can go on to refuseCommandLine, which prints it and gives the exit
 * code. asksFor reads the raw arguments and needs no parse.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "text/glyphs.h"

namespace quelmark {

void prepareCommandLine(CLI::App& app) { app.set_help_flag(); }

CLI::Option* addOnceFlag(CLI::App& app, const std::string& names, bool& value) {
  return app.add_flag(names, value)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

void standsAlone(CLI::Option* option, std::initializer_list<CLI::Option*> others) {
  for (CLI::Option* other : others) option->excludes(other);
}

std::optional<std::string> parseCommandLine(CLI::App& app, std::span<const std::string> args) {
  // CLI11 would take --flag=false as the flag left off.
  for (const std::string& arg : args) {
    // After "--" come plain operands, so an equals sign there means nothing special.
    if (arg == "--") break;
    std::size_t equals = arg.find('=');
    if (!arg.starts_with("--") || equals == std::string::npos) continue;
    const CLI::Option* option = app.get_option_no_throw(arg.substr(0, equals));
    // An expected maximum of 0 marks a flag. If --quiet is one, --quiet=false is refused with
    // "--quiet takes no value", while an option that takes a value passes on to the parser.
    if (option != nullptr && option->get_expected_max() == 0) {
      return shownSafely(arg.substr(0, equals)) + " takes no value";
    }
  }
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // The parser's message can quote what the user typed, so it goes through shownSafely as well.
    return shownSafely(error.what());
  }
  return std::nullopt;
}

bool asksFor(std::span<const std::string> args, std::initializer_list<std::string_view> names) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (std::find(names.begin(), names.end(), arg) != names.end()) return true;
  }
  return false;
}

int refuseCommandLine(std::string_view program, std::string_view error, std::string_view note,
                      std::string_view usageLine) {
  std::string message = std::string(program) + ": " + std::string(error) + " (" +
                        std::string(note) + "; see --help)\n" + std::string(usageLine);
  std::fwrite(message.data(), 1, message.size(), stderr);
  return kUsageExit;
}

std::string_view firstLine(std::string_view text) {
  std::size_t end = text.find('\n');
  // The + 1 keeps the line end: "ab\ncd" gives "ab\n", and a text without one comes back whole.
  return end == std::string_view::npos ? text : text.substr(0, end + 1);
}

}  // namespace quelmark
