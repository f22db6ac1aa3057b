// quelmark-import's file names: the 8-character DOS name of each imported
// area, made from its tag and unique on the board.
#ifndef QUELMARK_IMPORT_IMPORT_NAMES_H_
#define QUELMARK_IMPORT_IMPORT_NAMES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "text/text.h"

namespace quelmark {

// The tag upper-cased, with only the characters a DOS file name may hold
// (letters, digits and _ - ! # $ % & ' ( ) @ ^ { } ~), cut to 8; empty when
// the tag holds none of them.
Text dosNameOf(const Text& tag);

// The name the tag gets where nothing is taken: dosNameOf, numbered where
// that is a DOS device's name (CON -> CON1).
Text unnumberedNameOf(const Text& tag);

// The names already used, compared as the BBS compares them: the first 8
// characters without regard to case.
class FileNameBook {
 public:
  // `onBoard` tells whether the board already has something of that name
  // beyond the names taken here (its message directory's entries).
  explicit FileNameBook(std::function<bool(const Text&)> onBoard = {});

  void take(const Text& name);
  bool taken(const Text& name) const;
  // The tag's own name when it is free and no DOS device's (CON -> CON1),
  // else that name with the lowest free number in place of its end
  // (appended while the whole fits in 8: ADS -> ADS1, FSX_GENE -> FSX_GEN1
  // ... FSX_GE10), or a number alone for a tag without a usable character.
  // The name given is taken.
  Text claim(const Text& tag);

 private:
  std::set<std::string> names_;
  std::function<bool(const Text&)> onBoard_;
  // The number to try first for each tag's own name: every lower one was
  // taken when it was last claimed, and names are never given back.
  std::map<std::string, std::uint32_t> nextNumber_;
};

}  // namespace quelmark

#endif  // QUELMARK_IMPORT_IMPORT_NAMES_H_
