// Reading hpt's configuration: every file it includes, in hpt's order, and
// only the lines we must understand.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "hpt/hpt.h"
#include "platform/config_file.h"
#include "platform/durable.h"
#include "platform/stop.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

// Being noreturn, it lets callers such as addressAt end on it without returning a value.
[[noreturn]] void refuse(const ConfigPlace& at, const std::string& why) {
  raiseStop(stopcode::kTosserConfig, describePlace(at) + ": " + why);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The words are views into the line, not copies. restOfLine relies on this to find their
// positions, and whatever is kept after the line is gone must be copied into a string.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    std::size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// The words before a comment: a first word that starts with the comment
// character, or one that is the character alone, ends the line.
std::vector<std::string_view> meaningfulWords(std::string_view line, char commentChar) {
  std::vector<std::string_view> words = wordsOf(line);
  if (!words.empty() && words.front().front() == commentChar) return {};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The character inside or at the front of a later word is plain text: "Sysop A #5" keeps three
    // words, "Sysop A # 5" keeps two.
    if (words[i].size() == 1 && words[i][0] == commentChar) {
      words.resize(i);
      break;
    }
  }
  return words;
}

// The line after its keyword, up to a comment, without the blanks around it.
std::string_view restOfLine(std::string_view line, std::string_view keyword,
                            const std::vector<std::string_view>& words) {
  // Both offsets come from pointer differences, so keyword and words must be views into this same
  // line. For "include /a/b # x" the keyword ends at 7 and the last word at 12, which leaves
  // "/a/b" once the leading blank is trimmed. Blanks between the words are kept.
  std::size_t start = static_cast<std::size_t>(keyword.data() - line.data()) + keyword.size();
  if (words.size() < 2) return {};
  std::string_view last = words.back();
  std::size_t end = static_cast<std::size_t>(last.data() - line.data()) + last.size();
  std::string_view rest = line.substr(start, end - start);
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  return rest;
}

// The state of one reading, shared by all the files it includes: readFile loads a file, readLines
// joins its continued lines, and readLine acts on each, calling readFile again for an include. The
// comment character and an open Link section therefore carry over from file to file.
struct Reader {
  std::string mainFile;
  std::string areasFile;
  HptConfig config;
  std::set<std::string> seen;
  bool inLink = false;

  // hpt's [configdir] and [NAME] from the environment, in an include's name.
  std::string expandName(std::string_view name, const ConfigPlace& at) const {
    if (name.find('`') != std::string_view::npos) {
      refuse(at, "the include runs a command, which cannot be followed");
    }
    std::string expanded;
    for (std::size_t i = 0; i < name.size(); ++i) {
      // A bracket that is never closed is copied as ordinary text.
      std::size_t close = name[i] == '[' ? name.find(']', i + 1) : std::string_view::npos;
      if (close == std::string_view::npos) {
        expanded.push_back(name[i]);
        continue;
      }
      std::string variable(name.substr(i + 1, close - i - 1));
      if (sameIgnoringCase(variable, "configdir")) {
        // The folder is that of the main file, even for an include inside an included file. A
        // slash is added, so "[configdir]areas" names a file directly in it.
        expanded += parentOf(mainFile) + "/";
      } else if (variable == "[") {
        expanded.push_back('[');
      } else if (const char* value = std::getenv(variable.c_str())) {
        // A variable that is not set adds nothing to the name.
        expanded += value;
      }
      i = close;
    }
    return expanded;
  }

  void readFile(const std::string& file, const ConfigPlace& includedAt, bool isMain) {
    std::string key = absolutePath(file);
    // The file is entered before its lines are read, so one that includes itself, directly or
    // through others, stops here instead of recursing without end.
    if (!seen.insert(key).second)
      refuse(includedAt, "includes " + shownPath(file) + " a second time");
    std::string content;
    if (int error = readWholeFile(file, content); error != 0) {
      if (isMain) {
        raiseStop(stopcode::kTosserConfig,
                  "Cannot read " + shownPath(file) + ": " + std::string(std::strerror(error)));
      }
      refuse(includedAt,
             "cannot read " + shownPath(file) + ": " + std::string(std::strerror(error)));
    }
    // Added before the lines are read, so a file stands ahead of those it includes and the main
    // file comes first.
    config.files.push_back(file);
    if (isMain) config.mainEndsInNewline = content.empty() || content.back() == '\n';
    readLines(file, content);
  }

  void readLines(const std::string& file, std::string_view content) {
    if (content.starts_with("\xEF\xBB\xBF")) {
      refuse({file, 1}, "starts with a byte order mark, which hpt refuses");
    }
    std::size_t lineNumber = 0;
    std::string joined;
    std::size_t joinedFrom = 0;
    while (!content.empty()) {
      std::string_view line = takeLine(content);
      ++lineNumber;
      if (joined.empty()) joinedFrom = lineNumber;
      // A line ending in " \" goes on in the next one.
      if (line.size() >= 2 && line.back() == '\\' && isBlank(line[line.size() - 2])) {
        if (content.empty()) {
          refuse({file, lineNumber}, "the last line ends in a backslash, which hpt cannot read");
        }
        // Only the backslash is dropped. The blank before it stays and keeps the last word apart
        // from the first one of the next line.
        joined.append(line.substr(0, line.size() - 1));
        continue;
      }
      joined.append(line);
      readLine(file, joinedFrom, joined);
      // The views made in readLine point into joined, so nothing may hold on to them past this
      // line.
      joined.clear();
    }
  }

  void readLine(const std::string& file, std::size_t lineNumber, std::string_view line) {
    ConfigPlace at{file, lineNumber};
    // The comment character is looked up for each line, because a CommentChar line changes it for
    // the lines that follow, in whichever file they stand.
    std::vector<std::string_view> words = meaningfulWords(line, config.commentChar);
    if (words.empty()) return;
    std::string_view keyword = words[0];
    if (sameIgnoringCase(keyword, "include")) {
      std::string_view name = restOfLine(line, keyword, words);
      if (name.empty()) refuse(at, "an include without a file name");
      std::string path = expandName(name, at);
      // Tested after expansion, so a name that starts with [configdir] or a variable can still
      // turn out absolute.
      if (!path.starts_with("/")) {
        refuse(at, "includes " + path +
                       ", a relative name that hpt takes from its working directory; write it "
                       "as an absolute path");
      }
      if (!areasFile.empty() && absolutePath(path) == absolutePath(areasFile)) {
        config.includesAreasFile = true;
      }
      // The included file is read at this point, before the rest of the current one, so areas and
      // settings take effect in the order of the lines.
      readFile(path, at, false);
    } else if (sameIgnoringCase(keyword, "Address")) {
      config.addresses.push_back(addressAt(words, 1, at, "Address"));
    } else if (sameIgnoringCase(keyword, "Link")) {
      inLink = true;
    } else if (sameIgnoringCase(keyword, "Aka") && inLink) {
      // Only the first Aka after a Link is taken. Clearing inLink makes further ones pass unread
      // until the next Link.
      config.links.push_back(addressAt(words, 1, at, "Aka"));
      inLink = false;
    } else if (sameIgnoringCase(keyword, "EchoArea") || sameIgnoringCase(keyword, "LocalArea") ||
               sameIgnoringCase(keyword, "NetmailArea") || sameIgnoringCase(keyword, "BadArea") ||
               sameIgnoringCase(keyword, "DupeArea")) {
      config.areas.push_back(areaOf(words, at));
    } else if (sameIgnoringCase(keyword, "EchoAreaDefaults")) {
      std::string_view rest = restOfLine(line, keyword, words);
      // A later line replaces an earlier one, and "off" clears the defaults.
      config.echoAreaDefaults = sameIgnoringCase(rest, "off") ? std::string() : std::string(rest);
      config.echoAreaDefaultsAt = at;
    } else if (sameIgnoringCase(keyword, "CommentChar") && words.size() > 1) {
      config.commentChar = words[1][0];
    } else if (sameIgnoringCase(keyword, "LockFile") && words.size() > 1) {
      config.lockFile = std::string(restOfLine(line, keyword, words));
    } else if (sameIgnoringCase(keyword, "AdvisoryLock") && words.size() > 1) {
      // Text that is not a number gives 0, the value for a lock file made exclusively.
      config.advisoryLock = std::atoi(std::string(words[1]).c_str());
    } else if ((sameIgnoringCase(keyword, "AutoAreaCreateFile") ||
                sameIgnoringCase(keyword, "areafixAutoCreateFile")) &&
               words.size() > 1 && !areasFile.empty() &&
               absolutePath(std::string(words[1])) == absolutePath(areasFile)) {
      // The areas file is replaced as a whole in a run, so it cannot also be the file that hpt
      // itself appends to.
      refuse(at, "hpt appends the areas it creates to " + shownPath(areasFile) +
                     ", our areas file; give TOSSERAREAS a file of its own");
    }
  }

  static NodeAddress addressAt(const std::vector<std::string_view>& words, std::size_t i,
                               const ConfigPlace& at, std::string_view what) {
    if (i < words.size()) {
      if (auto address = parseFullAddress(words[i])) return *address;
      refuse(at, std::string(what) + " " + std::string(words[i]) + " is not a full address");
    }
    refuse(at, std::string(what) + " without an address");
  }

  static HptArea areaOf(const std::vector<std::string_view>& words, const ConfigPlace& at) {
    HptArea area;
    area.keyword = std::string(words[0]);
    area.at = at;
    // The tag is required, but a missing path is accepted and left empty.
    if (words.size() < 2) refuse(at, area.keyword + " without its tag");
    area.tag = std::string(words[1]);
    if (words.size() > 2) area.path = std::string(words[2]);
    // Options not handled here, such as -b Msg and -def, fall through because their words do not
    // parse as addresses.
    for (std::size_t i = 3; i < words.size(); ++i) {
      std::string_view word = words[i];
      if (sameIgnoringCase(word, "-a")) {
        area.aka = addressAt(words, i + 1, at, "-a");
        // Steps over the address, which would otherwise be taken for a link as well.
        ++i;
      } else if (sameIgnoringCase(word, "-d")) {
        // The description runs to the word that ends in its closing quote.
        if (++i < words.size() && words[i].front() == '"') {
          // A quote standing alone opens the text but does not close it. In -d "fsxNet general"
          // 21:1/100 the loop stops at general", and the address after it becomes a link. An
          // address inside the description is skipped, and without a closing quote the rest of the
          // line is.
          bool closed = words[i].size() > 1 && words[i].back() == '"';
          while (!closed && ++i < words.size()) closed = words[i].back() == '"';
        }
      } else if (auto address = parseFullAddress(word)) {
        area.links.push_back(*address);
      }
    }
    return area;
  }
};

}  // namespace

std::string describePlace(const ConfigPlace& place) {
  return shownPath(place.file) + " line " + std::to_string(place.line);
}

HptConfig readHptConfig(const std::string& mainFile, const std::string& areasFile) {
  Reader reader;
  reader.mainFile = mainFile;
  reader.areasFile = areasFile;
  reader.readFile(mainFile, ConfigPlace{mainFile, 0}, true);
  // An areas file that was already read must not be read again: its tags would appear twice among
  // the areas.
  if (!areasFile.empty() && !reader.config.includesAreasFile &&
      reader.seen.count(absolutePath(areasFile)) == 0) {
    // Read as the include at the end of the main file will read it.
    char commentChar = reader.config.commentChar;
    // Uses the comment character in force after the main file's last line, where the include will
    // stand.
    for (HptArea& area : readHptAreasFile(areasFile, commentChar)) {
      reader.config.areas.push_back(std::move(area));
    }
  }
  return reader.config;
}

std::vector<HptArea> readHptAreasFile(const std::string& areasFile, char commentChar) {
  std::string content;
  int error = readWholeFile(areasFile, content);
  // No file yet is the normal state before the first area is written; any other error stops the
  // run.
  if (error == ENOENT) return {};
  if (error != 0) {
    raiseStop(stopcode::kTosserConfig,
              "Cannot read " + shownPath(areasFile) + ": " + std::string(std::strerror(error)));
  }
  // A fresh Reader keeps other settings found in this file out of the caller's configuration,
  // since just the areas are returned.
  Reader reader;
  reader.areasFile = areasFile;
  reader.config.commentChar = commentChar;
  reader.readLines(areasFile, content);
  // Ours holds areas only: anything else in it was put there by hand.
  return reader.config.areas;
}

}  // namespace quelmark
