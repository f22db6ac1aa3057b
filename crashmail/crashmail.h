// CrashMail II's configuration, as far as we read and write it: one file
// with no include, its AKA and NODE lines, and its areas, each a stanza of
// an AREA line and its keywords up to the next AREA, NETMAIL or LOCALAREA:
//
//   AREA "TAG" OURADDRESS MSG "PATH"
//   EXPORT %UPLINK OTHERNODE ...
//   DESCRIPTION "Text"
//   GROUP A
//
// ';' at the start of a line is a comment; a backslash takes the next
// character as it is ("\"" and "\\"); a value holds at most 79 characters.
#ifndef QUELMARK_CRASHMAIL_CRASHMAIL_H_
#define QUELMARK_CRASHMAIL_CRASHMAIL_H_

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

// The longest tag, path or description CrashMail keeps whole.
inline constexpr std::size_t kCrashmailValueLength = 79;

struct CrashmailDefinition {
  NodeAddress address;
  std::size_t line = 0;  // from 1
};

struct CrashmailArea {
  std::string keyword;  // AREA, NETMAIL or LOCALAREA
  std::string tag;
  NodeAddress aka;
  std::string type;  // MSG, JAM, ... (empty: none, a pass-through area)
  std::string path;
  std::vector<NodeAddress> exports;  // without their %, ! or @
  std::string description;
  bool unconfirmed = false;
  // Its AREA line and the EXPORT, DESCRIPTION, GROUP and UNCONFIRMED lines
  // of its stanza, from 1: what a stanza of ours puts in their place.
  std::vector<std::size_t> lines;
};

struct CrashmailConfig {
  std::string file;
  std::vector<CrashmailDefinition> akas;
  std::vector<CrashmailDefinition> nodes;
  std::vector<CrashmailArea> areas;
  std::size_t lineCount = 0;
};

// Reads the file's content; a line we must understand and cannot (an
// AREA line without its tag or address, an AKA, NODE or EXPORT address
// that is not one, a quote left open) stops the run with 19, naming the
// file and line.
CrashmailConfig parseCrashmailConfig(const std::string& file, std::string_view content);

struct CrashmailNewArea {
  std::string tag;
  NodeAddress aka;
  std::string path;                  // the message directory, an absolute host path
  std::vector<NodeAddress> exports;  // the first is the feed
  std::string description;           // as it is to read: escaped when written
  std::uint8_t group = 0;            // 'A' to 'Z'; 0: none
};

// The stanza's lines, each ended by a line feed.
std::string crashmailStanza(const CrashmailNewArea& area);
// A value in quotes with its '"' and '\' escaped.
std::string crashmailQuoted(std::string_view value);

// `content` with the area added: in place of an UNCONFIRMED stanza of its
// tag, else at the end (a line feed put first where the file lacks one).
// REQUIRES: `config` is what parseCrashmailConfig read of `content`.
std::string withCrashmailArea(const CrashmailConfig& config, std::string_view content,
                              const CrashmailNewArea& area);

// Adds the area to both `content` and `config` as withCrashmailArea
// does, without reading the whole file again where the stanza is appended.
// Gives whether it took the place of an UNCONFIRMED stanza.
bool addCrashmailArea(CrashmailConfig& config, std::string& content, const CrashmailNewArea& area);

// The first area of the tag (compared without case), or null.
const CrashmailArea* findCrashmailArea(const CrashmailConfig& config, std::string_view tag);

// One run's writing into CrashMail's file, by CrashMail's rules: wait while
// FILE.busy exists, make it ourselves (O_EXCL), re-read the file, write the
// whole new file beside it under a name of our own, check it with
// crashmail's own parser where crashmail is installed, rename it over the
// old one with its mode and owner, remove our FILE.busy. A FILE.busy that
// stays is reported with its name and never removed. In a dry run nothing
// is written: the file's new content is kept here, as `expected`.
struct CrashmailWriter {
  std::string file;        // an absolute host path
  CrashmailConfig config;  // as read at the open, then as the run keeps it
  bool dryRun = false;
  std::vector<std::string> stanzasAdded;
  std::vector<std::string> replaced;  // the tags whose UNCONFIRMED stanza ours replaced
  std::string checker;                // the crashmail program, empty where none is installed
  // The file as we last read or wrote it, which `config` holds: a write
  // that finds it so need not parse or check it again.
  std::string expected;
  // Waits the given milliseconds while FILE.busy exists.
  std::function<void(int)> wait = sleepMilliseconds;
};

// Reads the file (for a run, waiting while FILE.busy exists, as a write
// does) and finds crashmail.
void openCrashmailWriter(CrashmailWriter& writer, const std::string& file, bool dryRun);
// The checks before the first write, of every area the run will add: our
// address one of the AKA lines, every link a NODE, no tag already an area
// (unless its stanza is UNCONFIRMED) nor twice in the run, no directory
// another area's, tag, path and description within 79 characters, a group
// letter; then the whole file with every new stanza through crashmail's
// parser. A failure stops with 19.
void checkCrashmailAreas(const CrashmailWriter& writer, const std::vector<CrashmailNewArea>& areas);
// Adds the area's stanza.
void appendCrashmailArea(CrashmailWriter& writer, const CrashmailNewArea& area);

// crashmail's verdict on a configuration: empty when `checker` accepts
// `content`, else its reason ("line N: ..."). Checked as a copy in the
// temporary folder, so the file itself is never touched.
std::string crashmailVerdict(const std::string& checker, std::string_view content);

}  // namespace quelmark

#endif  // QUELMARK_CRASHMAIL_CRASHMAIL_H_
