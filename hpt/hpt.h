// hpt's configuration (fidoconfig), as far as we read and write it: the
// main file and the files it includes, its addresses, links and areas, its
// lock, and the one line per area that we write into a file of our own,
// which the main file includes.
//
//   EchoArea TAG PATH -b Msg -a OURADDRESS [-g GROUP] [-d "TEXT"] LINK -def [LINK ...]
//
// A line is words between blanks; the comment character ('#', or what
// CommentChar names) starts a comment at the start of a line or standing
// alone between blanks. hpt runs text between backticks and replaces [NAME]
// from the environment wherever it stands, and knows no escape for '"'.
#ifndef QUELMARK_HPT_HPT_H_
#define QUELMARK_HPT_HPT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config_file.h"
#include "settings/connections.h"

namespace quelmark {

// A line of a configuration file, for the messages that name it.
struct ConfigPlace {
  std::string file;
  std::size_t line = 0;  // from 1
};
// "FILE line N"
std::string describePlace(const ConfigPlace& place);

struct HptArea {
  std::string keyword;  // EchoArea, LocalArea, NetmailArea, BadArea, DupeArea
  std::string tag;
  std::string path;
  std::optional<NodeAddress> aka;  // -a
  std::vector<NodeAddress> links;
  ConfigPlace at;
};

struct HptConfig {
  std::vector<std::string> files;  // every file read, the main one first
  std::vector<NodeAddress> addresses;
  std::vector<NodeAddress> links;  // the Aka of each Link section
  std::vector<HptArea> areas;      // of every file, ours too
  std::string lockFile;            // empty without a LockFile line
  int advisoryLock = 0;            // seconds; 0: the lock file made exclusively
  char commentChar = '#';          // in force at the end of the main file
  // The EchoAreaDefaults line in force at the end of the main file, which
  // hpt applies to every line of ours (empty when none, or "off").
  std::string echoAreaDefaults;
  ConfigPlace echoAreaDefaultsAt;
  bool includesAreasFile = false;  // an include of our file, anywhere
  bool mainEndsInNewline = true;   // (or is empty)
};

// Reads `mainFile` and every file it includes, and our `areasFile` too when
// it exists and nothing includes it (its tags become areas once it is).
// Both are absolute host paths; an empty `areasFile` is none. Whatever hpt would refuse or we
// cannot follow (a missing or repeated include, a relative or a command include, an address, link
// or area line we cannot read, a last line ending in a backslash) stops the run with 19, naming the
// file and line.
HptConfig readHptConfig(const std::string& mainFile, const std::string& areasFile);

// The areas file's own lines, re-read before each change: the same reading
// as for an included file. A missing file has none.
std::vector<HptArea> readHptAreasFile(const std::string& areasFile, char commentChar);

struct HptNewArea {
  std::string tag;
  std::string path;  // the message directory, an absolute host path
  NodeAddress aka;
  std::uint8_t group = 0;          // 0: none
  std::string description;         // as hptDescription gives it; empty: none
  std::vector<NodeAddress> links;  // the first is the default uplink
};

// The line, without its line end.
std::string hptAreaLine(const HptNewArea& area);
// "include PATH"
std::string hptIncludeLine(const std::string& areasFile);

// The description as hpt reads it back word for word: '"' and '`' become
// '\'', '[' becomes "[[]", control bytes go, runs of blanks become one, the
// comment character standing alone is dropped.
std::string hptDescription(std::string_view text, char commentChar);

// Why hpt cannot take the text in that place, empty when it can: a tag
// (one word of printable ASCII, none of " ` [ ], not starting with '-' or
// the comment character), a path (no blank, none of " ` [, no control byte),
// a group (a letter or digit).
std::string hptTagProblem(std::string_view tag, char commentChar);
std::string hptPathProblem(std::string_view path);
std::string hptGroupProblem(std::uint8_t group);

// One run's writing into hpt's files. Our file is re-read before each
// change and replaced through a file of our own and a rename while hpt's
// lock is held; the main file gets its include once, after our file has
// its first line. In a dry run nothing is written: the files' new content
// is kept here.
struct HptWriter {
  std::string mainFile;  // absolute host paths
  std::string areasFile;
  HptConfig config;  // as read before the first write
  bool dryRun = false;
  std::optional<std::string> areasContent;  // a dry run's files
  std::optional<std::string> mainContent;
  std::vector<std::string> linesAdded;
  bool includeAdded = false;
  // The checks passed for areas to add: our file is there for the backup
  // (made empty where it was missing; a dry run only says it would be).
  bool areasFileReady = false;
  // Waits the given milliseconds while hpt holds its lock.
  std::function<void(int)> wait = sleepMilliseconds;
};

// Reads the configuration; while hpt's lock is held the run does not
// start (20, naming the lock file).
void openHptWriter(HptWriter& writer, const std::string& mainFile, const std::string& areasFile,
                   bool dryRun);
// The checks before the first write, of every area the run will add: our
// address one of the Address lines, every link a Link's Aka, no tag already
// an area (in any case, in any file, or twice in the run), tag, path and
// group as hpt can read them. A failure stops with 19, naming the tag or
// address and the file and line.
void checkHptAreas(const HptWriter& writer, const std::vector<HptNewArea>& areas);
// Adds the area's line to our file (and the include to the main file
// the first time).
void appendHptArea(HptWriter& writer, const HptNewArea& area);

}  // namespace quelmark

#endif  // QUELMARK_HPT_HPT_H_
