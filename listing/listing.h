// quelmark-list: shows what MBASES.DAT, MSGAREA.DAT or AREAFILE.GE hold,
// one line per record or area, and what RENEGADE.DAT gives a run, without
// ever writing to the file.
#ifndef QUELMARK_LISTING_LISTING_H_
#define QUELMARK_LISTING_LISTING_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "text/glyphs.h"

#include "platform/stop.h"

namespace quelmark {

// MBASES.DAT as `renegade` is read in 413-byte records when its length is
// a whole number of them and not of 272-byte ones, else in 272-byte ones.
enum class ListKind : std::uint8_t {
  renegade,
  renegade272,
  renegade413,
  renegadeConfig,
  iniquity,
  gecho,
  gechoIndex,
  hpt,
  crashmail
};

// By the file's base name, without regard to case: MBASES.DAT, MSGAREA.DAT,
// AREAFILE.GE, AREAFILE.GEX, RENEGADE.DAT, crashmail.prefs (hpt's main file
// has no name of its own: --kind hpt).
std::optional<ListKind> listKindOfName(std::string_view path);
// "renegade", "renegade272", "renegade413", "renegade-config", "iniquity",
// "gecho", "gecho-index", "hpt" or "crashmail", without regard to case.
std::optional<ListKind> listKindOfWord(std::string_view word);

struct ListRequest {
  enum class Action : std::uint8_t { list, help, version, usageError };
  Action action = Action::list;
  std::string path;
  std::optional<ListKind> kind;  // from --kind; else from the name
  std::string error;             // for usageError
};
// [--kind KIND] FILE, --kind=KIND; -h or --help, -V or --version, which win
// over anything else given; "--" ends the options.
ListRequest parseListArguments(std::span<const std::string> args);

std::string_view listUsage();

// Writes the listing of the file at the host path `path`, taken exactly as
// given. A file of unknown kind or one that cannot be opened, and a
// RENEGADE.DAT of no known layout: a message on `err` and kListFailed. A
// trailing partial record is noted in the listing. An index is listed with
// the areas of the AREAFILE.GE beside it (its name found without regard to
// case). A GEcho header that
// the program would refuse stops as its check does (8, 9); a failing read
// stops with 100, after what was read is listed.
int listFile(std::ostream& out, std::ostream& err, const std::string& path,
             std::optional<ListKind> kind);

// The inspector's exit code and one-line message for a stop of listFile.
int listExitCode(const Stop& stop);
std::string listStopMessage(const std::string& path, const Stop& stop);

}  // namespace quelmark

#endif  // QUELMARK_LISTING_LISTING_H_
