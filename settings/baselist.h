// base.lst: one line per new message base (TAG FILENAME Description), with
// comments (';'), override lines (':') and empty lines between them.
#ifndef QUELMARK_SETTINGS_BASELIST_H_
#define QUELMARK_SETTINGS_BASELIST_H_

#include <cstdint>

#include "platform/files.h"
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

// Counts the base lines from the list's current position to its end.
std::uint32_t countBaseLines(TextFile& list);

}  // namespace quelmark

#endif  // QUELMARK_SETTINGS_BASELIST_H_
