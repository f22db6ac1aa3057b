// The building blocks of the BBS record codecs: a length-prefixed text at a
// fixed offset, and a compile-time check that a field table covers its
// record without a gap or an overlap.
#ifndef QUELMARK_BBS_FIELDS_H_
#define QUELMARK_BBS_FIELDS_H_

#include <cstddef>
#include <initializer_list>

#include "text/bytes.h"
#include "text/text.h"

namespace quelmark {

// A text of `maxLength`: one length byte, then room for maxLength characters.
struct TextField {
  std::size_t at;
  std::size_t maxLength;
  constexpr std::size_t width() const { return maxLength + 1; }
};

inline void putText(Bytes record, TextField field, const Text& text) {
  putPrefixed(record, field.at, field.maxLength, text);
}
// A length byte beyond the field is cut to the field.
inline Text getText(ConstBytes record, TextField field) {
  return getPrefixed(record, field.at, field.maxLength);
}

struct FieldSpan {
  std::size_t at;
  std::size_t width;
};

// The bytes a text field takes: its length byte and its room.
constexpr FieldSpan span(TextField f) { return {f.at, f.width()}; }

// True when the rows, in order, tile bytes 0 to size - 1 exactly.
constexpr bool coversRecord(std::initializer_list<FieldSpan> rows, std::size_t size) {
  std::size_t next = 0;
  for (const FieldSpan& row : rows) {
    if (row.at != next) return false;
    next += row.width;
  }
  return next == size;
}

}  // namespace quelmark

#endif  // QUELMARK_BBS_FIELDS_H_
