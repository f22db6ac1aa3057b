// Reading and writing CrashMail II's one configuration file.
#include <cctype>

#include "crashmail/crashmail.h"
#include "platform/config_file.h"
#include "platform/stop.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

// Does not return, so callers can go on as if the value they checked were good.
[[noreturn]] void refuse(const std::string& file, std::size_t line, const std::string& why) {
  raiseStop(stopcode::kTosserConfig,
            shownPath(file) + " line " + std::to_string(line) + ": " + why);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a line as CrashMail reads them: blanks between, quotes
// around a word that holds blanks, a backslash before a character taken
// as it is. False for a quote left open.
bool wordsOf(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at >= line.size()) return true;
    std::string word;
    // A quote counts only at the start of a word: ab"c is one word with the quote in it. A pair of
    // quotes with nothing between gives an empty word, which still takes its place in the list.
    bool quoted = line[at] == '"';
    if (quoted) ++at;
    while (at < line.size()) {
      char c = line[at];
      if (quoted ? c == '"' : isBlank(c)) break;
      if (c == '\\' && at + 1 < line.size()) c = line[++at];
      word.push_back(c);
      ++at;
    }
    if (quoted) {
      if (at >= line.size()) return false;
      ++at;
    }
    words.push_back(std::move(word));
  }
}

// Reads word i as an address and stops the run when the word is absent or does not parse, so a
// returned address is always a parsed one.
NodeAddress addressOf(const std::string& file, std::size_t line, std::string_view keyword,
                      const std::vector<std::string>& words, std::size_t i) {
  if (i >= words.size()) refuse(file, line, std::string(keyword) + " without its address");
  if (auto address = parseFullAddress(words[i])) return *address;
  refuse(file, line, std::string(keyword) + " " + words[i] + " is not a full address");
}

}  // namespace

CrashmailConfig parseCrashmailConfig(const std::string& file, std::string_view content) {
  CrashmailConfig config;
  config.file = file;
  // Points at the area that following lines belong to. Adding to config.areas may move its
  // elements, so the pointer is set anew at each addition and must not be kept across one.
  CrashmailArea* area = nullptr;
  std::vector<std::string> words;
  std::size_t lineNumber = 0;
  while (!content.empty()) {
    std::string_view line = takeLine(content);
    // Counted before comments and blank lines are skipped, so the numbers match the lines of the
    // text itself; withCrashmailArea depends on that.
    ++lineNumber;
    if (!line.empty() && line.front() == ';') continue;
    if (!wordsOf(line, words)) refuse(file, lineNumber, "a quote is left open");
    if (words.empty()) continue;
    const std::string keyword = upperCaseString(words[0]);
    if (keyword == "AREA" || keyword == "NETMAIL" || keyword == "LOCALAREA") {
      if (words.size() < 2) refuse(file, lineNumber, keyword + " without its tag");
      area = &config.areas.emplace_back();
      area->keyword = keyword;
      area->tag = words[1];
      area->aka = addressOf(file, lineNumber, keyword, words, 2);
      if (words.size() > 3) area->type = upperCaseString(words[3]);
      if (words.size() > 4) area->path = words[4];
      // The area's own line goes in first and the later ones follow in rising order, which is what
      // withCrashmailArea relies on when it replaces them.
      area->lines.push_back(lineNumber);
    } else if (keyword == "AKA") {
      config.akas.push_back({addressOf(file, lineNumber, keyword, words, 1), lineNumber});
    } else if (keyword == "NODE") {
      // Neither AKA nor NODE ends the current area, so an EXPORT after one of them still belongs
      // to the area above it.
      config.nodes.push_back({addressOf(file, lineNumber, keyword, words, 1), lineNumber});
    } else if (area != nullptr && keyword == "EXPORT") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view node = words[i];
        // One leading mark is dropped before the address is read, and it is not kept in the parsed
        // area.
        if (!node.empty() && (node[0] == '%' || node[0] == '!' || node[0] == '@')) {
          node.remove_prefix(1);
        }
        auto address = parseFullAddress(node);
        if (!address) refuse(file, lineNumber, "EXPORT " + words[i] + " is not a full address");
        area->exports.push_back(*address);
      }
      area->lines.push_back(lineNumber);
    } else if (area != nullptr && keyword == "DESCRIPTION") {
      if (words.size() > 1) area->description = words[1];
      area->lines.push_back(lineNumber);
    } else if (area != nullptr && (keyword == "GROUP" || keyword == "UNCONFIRMED")) {
      // A GROUP line has only its number recorded, not its value. Keywords that match no branch
      // are passed over without even that, so they stay in the text when the area is replaced.
      if (keyword == "UNCONFIRMED") area->unconfirmed = true;
      area->lines.push_back(lineNumber);
    }
  }
  config.lineCount = lineNumber;
  return config;
}

// The reverse of what wordsOf does: a"b\c is written as "a\"b\\c" and reads back unchanged.
std::string crashmailQuoted(std::string_view value) {
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// Builds one to four lines, each ended by a line feed; exports, description and group are left out
// when empty or 0. addCrashmailArea counts the line feeds to number the lines.
std::string crashmailStanza(const CrashmailNewArea& area) {
  std::string stanza = "AREA " + crashmailQuoted(area.tag) + " " + formatAddress(area.aka) +
                       " MSG " + crashmailQuoted(area.path) + "\n";
  if (!area.exports.empty()) {
    stanza += "EXPORT";
    for (std::size_t i = 0; i < area.exports.size(); ++i) {
      // Only the first export is marked with a percent sign.
      stanza += (i == 0 ? " %" : " ") + formatAddress(area.exports[i]);
    }
    stanza += "\n";
  }
  if (!area.description.empty())
    stanza += "DESCRIPTION " + crashmailQuoted(area.description) + "\n";
  if (area.group != 0) stanza += "GROUP " + std::string(1, static_cast<char>(area.group)) + "\n";
  return stanza;
}

// On entry config must be the parse of content, and both are brought up to date together. Returns
// true when an unconfirmed area of the same tag was replaced, false when the stanza was added at
// the end.
bool addCrashmailArea(CrashmailConfig& config, std::string& content, const CrashmailNewArea& area) {
  for (const CrashmailArea& old : config.areas) {
    if (old.unconfirmed && sameIgnoringCase(old.tag, area.tag)) {
      content = withCrashmailArea(config, content, area);
      // The new stanza may have more or fewer lines than the old one, which shifts the numbers of
      // everything after it, so the whole text is parsed again.
      config = parseCrashmailConfig(config.file, content);
      return true;
    }
  }
  // Ending an unfinished last line does not change lineCount, since that line was already counted.
  if (!content.empty() && content.back() != '\n') content.push_back('\n');
  const std::string stanza = crashmailStanza(area);
  content += stanza;
  CrashmailArea& added = config.areas.emplace_back();
  added.keyword = "AREA";
  added.tag = area.tag;
  added.aka = area.aka;
  added.type = "MSG";
  added.path = area.path;
  added.exports = area.exports;
  added.description = area.description;
  for (char c : stanza) {
    // With 40 lines before, a stanza of three lines is recorded as 41, 42 and 43, as a fresh parse
    // would number it.
    if (c == '\n') added.lines.push_back(++config.lineCount);
  }
  return false;
}

// The first area with the tag wins, and null means there is none. The pointer leads into
// config.areas, so it does not outlast a call to addCrashmailArea.
const CrashmailArea* findCrashmailArea(const CrashmailConfig& config, std::string_view tag) {
  for (const CrashmailArea& area : config.areas) {
    if (sameIgnoringCase(area.tag, tag)) return &area;
  }
  return nullptr;
}

// Returns the new text and leaves config as it is. The content must be the text config was parsed
// from, because the old lines are found by number alone.
std::string withCrashmailArea(const CrashmailConfig& config, std::string_view content,
                              const CrashmailNewArea& area) {
  const std::string stanza = crashmailStanza(area);
  const CrashmailArea* unconfirmed = nullptr;
  for (const CrashmailArea& old : config.areas) {
    if (old.unconfirmed && sameIgnoringCase(old.tag, area.tag)) {
      unconfirmed = &old;
      break;
    }
  }
  std::string result;
  if (unconfirmed == nullptr) {
    result = std::string(content);
    if (!result.empty() && result.back() != '\n') result.push_back('\n');
    return result + stanza;
  }
  // Line by line: the stanza where its AREA line stood, its own lines gone,
  // every other line as it was.
  std::size_t lineNumber = 0;
  std::size_t next = 0;  // the next of its lines
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    // The line feed stays with its line, so copied lines keep their exact ending, including a last
    // line that has none.
    std::string_view line =
        content.substr(0, end == std::string_view::npos ? content.size() : end + 1);
    content.remove_prefix(line.size());
    ++lineNumber;
    if (next < unconfirmed->lines.size() && unconfirmed->lines[next] == lineNumber) {
      if (next == 0) result += stanza;
      ++next;
      continue;
    }
    result += line;
  }
  return result;
}

}  // namespace quelmark
