// The echolists quelmark-import reads: a .NA list (TAG Description) or an
// AREAS.BBS (a system line, then PATH TAG [address...]), told apart by
// their content.
#ifndef QUELMARK_IMPORT_IMPORT_LISTS_H_
#define QUELMARK_IMPORT_IMPORT_LISTS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "text/text.h"

namespace quelmark {

enum class ListFormat : std::uint8_t { na, areasBbs };

// A tag begins with a letter or a digit (ASCII).
bool isTagStart(char c);

// "na" or "areas-bbs".
std::optional<ListFormat> listFormatOfWord(std::string_view word);
// "a .NA echolist" or "an AREAS.BBS".
std::string_view listFormatName(ListFormat format);

struct ListSurvey {
  ListFormat format = ListFormat::na;  // as the content shows it
  // The first line of the form "Area TAG 0 ! Description" of a file-echo
  // list, 0 when there is none.
  std::uint32_t fileEchoLine = 0;
};

// Reads the whole list from its current place.
ListSurvey surveyList(TextFile& list);

// One line of a list, as its format reads it.
struct ListLine {
  enum class Kind : std::uint8_t {
    blank,
    comment,      // a comment, banner or ruler
    systemLine,   // the first line of an AREAS.BBS
    noTag,        // an AREAS.BBS line with a path alone
    passthrough,  // an AREAS.BBS area that has no message base
    area,
  };
  Kind kind = Kind::blank;
  std::uint32_t number = 0;  // counted from 1
  Text text;                 // the whole line
  Text tag;                  // as written; for passthrough and area
  // For an area: as written, tabs as blanks, the trailing blanks dropped;
  // the tag when the list gives none.
  Text description;
};

// Calls `visit` for every line of the list from its current place.
void readList(TextFile& list, ListFormat format, const std::function<void(const ListLine&)>& visit);

}  // namespace quelmark

#endif  // QUELMARK_IMPORT_IMPORT_LISTS_H_
