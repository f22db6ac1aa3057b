// Writing hpt's lines: one EchoArea line per area, in the words hpt reads
// back as they were meant, nothing in them run, expanded or cut.
#include <cctype>

#include "hpt/hpt.h"

namespace quelmark {

namespace {

// Takes an unsigned char so that bytes from 0x80 up do not turn negative and pass for control
// characters. A tab counts as one, so callers test for blanks first.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string hptDescription(std::string_view text, char commentChar) {
  std::vector<std::string> words(1);
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t') {
      // A new word starts only after a non-empty one, so a run of blanks gives a single break. A
      // blank at the end leaves an empty last word, which the joining loop skips.
      if (!words.back().empty()) words.emplace_back();
    } else if (isControl(byte)) {
      // The byte vanishes without ending the word: "a", 0x01, "b" becomes "ab".
      continue;
    } else if (c == '"' || c == '`') {
      words.back().push_back('\'');
    } else if (c == '[') {
      // hpt replaces the name "[" between brackets with a bracket, so "[x]" is written "[[]x]" and
      // read back as "[x]". The closing bracket needs no change.
      words.back() += "[[]";
    } else {
      words.back().push_back(c);
    }
  }
  std::string escaped;
  for (const std::string& word : words) {
    // With '#' as the comment character, "Chat # news" becomes "Chat news", while "C#" stays
    // whole.
    if (word.empty() || (word.size() == 1 && word[0] == commentChar)) continue;
    if (!escaped.empty()) escaped.push_back(' ');
    escaped += word;
  }
  return escaped;
}

// Checks and escapes nothing: tag, path and group must have passed the functions below, and the
// description must come from hptDescription, or a quote in it would end the text early.
std::string hptAreaLine(const HptNewArea& area) {
  std::string line =
      "EchoArea " + area.tag + " " + area.path + " -b Msg -a " + formatAddress(area.aka);
  if (area.group != 0) line += " -g " + std::string(1, static_cast<char>(area.group));
  if (!area.description.empty()) line += " -d \"" + area.description + "\"";
  for (std::size_t i = 0; i < area.links.size(); ++i) {
    // Links 21:1/100 and 21:1/101 give " 21:1/100 -def 21:1/101": the option belongs to the link
    // before it.
    line += " " + formatAddress(area.links[i]);
    if (i == 0) line += " -def";
  }
  return line;
}

std::string hptIncludeLine(const std::string& areasFile) { return "include " + areasFile; }

std::string hptTagProblem(std::string_view tag, char commentChar) {
  if (tag.empty()) return "the tag is empty";
  if (tag.front() == '-' || tag.front() == commentChar) {
    return "hpt reads a tag that starts with '" + std::string(1, tag.front()) +
           "' as an option or a comment";
  }
  for (char c : tag) {
    unsigned char byte = static_cast<unsigned char>(c);
    // The lower bound takes in the blank, which would split the tag into two words.
    if (byte <= 0x20 || byte >= 0x7F) return "hpt takes a tag of printable ASCII only";
    if (c == '"' || c == '`' || c == '[' || c == ']') {
      return "hpt would read the '" + std::string(1, c) + "' in the tag as a quote or expansion";
    }
  }
  return {};
}

std::string hptPathProblem(std::string_view path) {
  for (char c : path) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t') return "hpt cannot read a path that holds a blank";
    if (isControl(byte)) return "the path holds a control character";
    if (c == '"' || c == '`' || c == '[') {
      return "hpt would read the '" + std::string(1, c) + "' in the path as a quote or expansion";
    }
  }
  return {};
}

std::string hptGroupProblem(std::uint8_t group) {
  if (group == 0 || std::isalnum(group) != 0) return {};
  return "hpt takes a group of letters and digits";
}

}  // namespace quelmark
