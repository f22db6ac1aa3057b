#include "bbs/bbs.h"
#include "text/helpers.h"

namespace quelmark {

// No separator is put between the two: an echomail path without its
// backslash runs straight into the file name. A join of 40 characters or
// more that does not end in a backslash stays without one.
Text buildMessagePath(const Text& echomailPath, const Text& fileName) {
  Text joined = (echomailPath + fileName).first(kMessagePathLength);
  return addTrailingBackslash(joined).first(kMessagePathLength);
}

}  // namespace quelmark
