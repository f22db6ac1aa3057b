// base.lst: one line per new message base (TAG FILENAME Description), with
// comments (';'), override lines (':') and empty lines between them.
#ifndef QUELMARK_SETTINGS_BASELIST_H_
#define QUELMARK_SETTINGS_BASELIST_H_

#include <cstdint>

#include "platform/files.h"
#include "settings/settings.h"
#include "text/text.h"

namespace quelmark {

enum class LineKind { empty, comment, override, base };

// Decided by the first character alone.
LineKind classifyLine(const Text& line);

struct BaseLine {
  Text tag;          // upper-cased
  Text fileName;     // as written
  Text description;  // as written, colour codes kept
};

// Fields are separated by one blank each; a second blank belongs to the
// next field.
BaseLine splitBaseLine(const Text& line);

// The list's name in the run folder.
inline constexpr const char* kBaseListName = "base.lst";

// Counts the base lines of the list opened at its start, and notes the
// wide INSERTBEFORE lines among its override lines in `settings`: the one
// pass that reads every line, wherever the run stops later.
std::uint32_t countBaseLines(TextFile& list, Settings& settings);

}  // namespace quelmark

#endif  // QUELMARK_SETTINGS_BASELIST_H_
