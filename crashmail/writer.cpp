// The run's writing into CrashMail's file, under its .busy flag.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "crashmail/crashmail.h"
#include "platform/config_file.h"
#include "platform/paths.h"
#include "platform/stop.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

// How long we wait for CrashMail to remove its .busy file, in steps of 100 ms.
constexpr int kBusyWaitSteps = 300;
// crashmail takes a configuration path of at most this many characters.
constexpr std::size_t kCheckerPathLength = 99;

std::string busyFile(const std::string& file) { return file + ".busy"; }

[[noreturn]] void stopBusy(const std::string& file) {
  raiseStop(stopcode::kTosserBusy, "CrashMail is running, or a killed one left " +
                                       shownPath(busyFile(file)) +
                                       ": remove it once no crashmail runs");
}

void waitWhileBusy(const std::string& file, const std::function<void(int)>& wait) {
  for (int step = 0; ::access(busyFile(file).c_str(), F_OK) == 0; ++step) {
    if (step == kBusyWaitSteps) stopBusy(file);
    wait(100);
  }
}

std::string readConfig(const std::string& file) {
  std::string content;
  if (int error = readWholeFile(file, content); error != 0) {
    raiseStop(stopcode::kTosserConfig,
              "Cannot read " + shownPath(file) + ": " + std::strerror(error));
  }
  return content;
}

[[noreturn]] void refuse(const std::string& why) { raiseStop(stopcode::kTosserConfig, why); }

void checkAgainst(const CrashmailConfig& config, const CrashmailNewArea& area) {
  if (const CrashmailArea* old = findCrashmailArea(config, area.tag);
      old != nullptr && !old->unconfirmed) {
    refuse(area.tag + " is already an area: " + shownPath(config.file) + " line " +
           std::to_string(old->lines.front()));
  }
  for (const CrashmailArea& old : config.areas) {
    if (!old.unconfirmed && !old.path.empty() &&
        upperCaseString(old.path) == upperCaseString(area.path)) {
      refuse(area.tag + ": its directory is the area " + old.tag + "'s: " + shownPath(config.file) +
             " line " + std::to_string(old.lines.front()));
    }
  }
}

// Where the area's stanza goes: the line of the UNCONFIRMED stanza it
// replaces, else past the end.
std::size_t placeOf(const CrashmailConfig& config, const CrashmailNewArea& area) {
  for (const CrashmailArea& old : config.areas) {
    if (old.unconfirmed && upperCaseString(old.tag) == upperCaseString(area.tag))
      return old.lines.front();
  }
  return static_cast<std::size_t>(-1);
}

// The configuration to check with its log going nowhere: crashmail writes
// a line to its log at every start, and a check is not the sysop's run.
// Line for line, so that a refusal names the line of the file itself.
std::string withoutLog(std::string_view content) {
  std::string copy;
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    std::string_view line =
        content.substr(0, end == std::string_view::npos ? content.size() : end + 1);
    content.remove_prefix(line.size());
    std::size_t start = line.find_first_not_of(" \t");
    std::string_view word =
        start == std::string_view::npos ? std::string_view() : line.substr(start);
    if (upperCaseString(word.substr(0, 8)) == "LOGFILE " ||
        upperCaseString(word.substr(0, 8)) == "LOGFILE\t") {
      copy += "LOGFILE \"/dev/null\"";
      if (line.back() == '\n') copy += '\n';
    } else {
      copy += line;
    }
  }
  return copy;
}

}  // namespace

std::string crashmailVerdict(const std::string& checker, std::string_view content) {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  pattern += "/quelmark-check-XXXXXX";
  if (pattern.size() > kCheckerPathLength) pattern = "/tmp/quelmark-check-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::string("cannot write a copy to check: ") + std::strerror(errno);
  const std::string checked = withoutLog(content);
  bool written =
      ::write(fd, checked.data(), checked.size()) == static_cast<ssize_t>(checked.size());
  ::close(fd);
  ProgramOutput result;
  if (written) result = runAndCapture(checker, {"SETTINGS", pattern, "RESCAN", "NO_SUCH_AREA"});
  ::unlink(pattern.c_str());
  ::unlink((pattern + ".busy").c_str());
  if (!written) return "cannot write a copy to check";
  if (result.exitCode == 0) return {};
  // "Configuration error in FILE on line N:" and the reason on the next line.
  std::string reason;
  std::size_t on = result.output.find(" on line ");
  std::size_t colon = on == std::string::npos ? on : result.output.find(":\n", on);
  if (colon != std::string::npos) {
    std::size_t end = result.output.find('\n', colon + 2);
    reason = "line " + result.output.substr(on + 9, colon - on - 9) + ": " +
             result.output.substr(colon + 2, end == std::string::npos ? end : end - colon - 2);
  } else {
    std::size_t error = result.output.find("Configuration error");
    std::size_t line = error == std::string::npos ? 0 : result.output.find('\n', error);
    std::size_t end = line == std::string::npos ? line : result.output.find('\n', line + 1);
    reason = line == std::string::npos || error == std::string::npos
                 ? "exit code " + std::to_string(result.exitCode)
                 : result.output.substr(line + 1, end == std::string::npos ? end : end - line - 1);
  }
  return reason;
}

void openCrashmailWriter(CrashmailWriter& writer, const std::string& file, bool dryRun) {
  writer.file = file;
  writer.dryRun = dryRun;
  // Reading alone (a dry run, the importer) needs no wait: CrashMail
  // replaces the file whole, by a rename.
  if (!dryRun) waitWhileBusy(file, writer.wait);
  writer.expected = readConfig(file);
  writer.config = parseCrashmailConfig(file, writer.expected);
  writer.checker = findProgram("crashmail");
}

void checkCrashmailAreas(const CrashmailWriter& writer,
                         const std::vector<CrashmailNewArea>& areas) {
  const CrashmailConfig& config = writer.config;
  if (std::string problem = replacementProblem(writer.file); !areas.empty() && !problem.empty()) {
    refuse(shownPath(writer.file) + ": " + problem);
  }
  std::map<std::string, std::size_t> ours;
  for (const CrashmailNewArea& area : areas) {
    if (area.tag.empty() || area.tag.size() > kCrashmailValueLength) {
      refuse(area.tag + ": the tag does not fit CrashMail's 79 characters");
    }
    for (char c : area.tag) {
      if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
        refuse(area.tag + ": the tag holds a blank or a control character");
      }
    }
    if (area.path.size() > kCrashmailValueLength) {
      refuse(area.tag + ": its directory " + area.path +
             " is over CrashMail's 79 characters (cut, it would be another)");
    }
    if (area.description.size() > kCrashmailValueLength) {
      refuse(area.tag + ": the description is over CrashMail's 79 characters");
    }
    if (area.group != 0 && (area.group < 'A' || area.group > 'Z')) {
      refuse(area.tag + ": CrashMail takes a group of one letter A to Z");
    }
    if (auto [at, fresh] = ours.emplace(upperCaseString(area.tag), 0); !fresh) {
      refuse(area.tag + " stands twice in the list");
    }
    checkAgainst(config, area);
    // AKA and NODE lines count only before the area that uses them.
    const std::size_t place = placeOf(config, area);
    bool known = false;
    for (const CrashmailDefinition& aka : config.akas) {
      known = known || (aka.address == area.aka && aka.line < place);
    }
    if (!known) {
      refuse(area.tag + ": our address " + formatAddress(area.aka) + " is no AKA of " +
             shownPath(config.file));
    }
    for (const NodeAddress& link : area.exports) {
      bool defined = false;
      for (const CrashmailDefinition& node : config.nodes) {
        defined = defined || (node.address == link && node.line < place);
      }
      if (!defined) {
        refuse(area.tag + ": the link " + formatAddress(link) + " is no NODE of " +
               shownPath(config.file));
      }
    }
  }
  if (writer.checker.empty() || areas.empty()) return;
  // The whole file as the run will leave it, through crashmail's own parser:
  // each write of the run then leaves a part of it, and needs no check of
  // its own while the file is as the run left it.
  CrashmailConfig whole = config;
  std::string content = writer.expected;
  for (const CrashmailNewArea& area : areas) addCrashmailArea(whole, content, area);
  if (std::string verdict = crashmailVerdict(writer.checker, content); !verdict.empty()) {
    refuse("crashmail refuses " + shownPath(config.file) + " with the new areas, " + verdict);
  }
}

void appendCrashmailArea(CrashmailWriter& writer, const CrashmailNewArea& area) {
  const std::string stanza = crashmailStanza(area);
  if (writer.dryRun) {
    if (addCrashmailArea(writer.config, writer.expected, area)) writer.replaced.push_back(area.tag);
    writer.stanzasAdded.push_back(stanza);
    return;
  }
  FlagFile busy;
  for (int step = 0;; ++step) {
    waitWhileBusy(writer.file, writer.wait);
    int error = busy.take(busyFile(writer.file));
    if (error == 0) break;
    if (error != EEXIST) {
      raiseStop(stopcode::kTosserBusy,
                "Cannot make " + busyFile(writer.file) + ": " + std::strerror(error));
    }
    if (step == kBusyWaitSteps) stopBusy(writer.file);
  }
  // CrashMail may have rewritten the file since: as it is now.
  std::string updated = readConfig(writer.file);
  const bool changed = updated != writer.expected;
  if (changed) writer.config = parseCrashmailConfig(writer.file, updated);
  checkAgainst(writer.config, area);
  const bool replacing = addCrashmailArea(writer.config, updated, area);
  const std::string candidate = writer.file + ".quelmark-new";
  if (int error = writeReplacement(writer.file, updated, candidate); error != 0) {
    raiseStop(hostErrorCode(error, writer.file));
  }
  if (changed && !writer.checker.empty()) {
    if (std::string verdict = crashmailVerdict(writer.checker, updated); !verdict.empty()) {
      ::unlink(candidate.c_str());
      refuse("crashmail refuses " + shownPath(writer.file) + " with the area " + area.tag + ", " +
             verdict);
    }
  }
  if (int error = commitReplacement(candidate, writer.file); error != 0) {
    raiseStop(hostErrorCode(error, writer.file));
  }
  writer.expected = std::move(updated);
  if (replacing) writer.replaced.push_back(area.tag);
  writer.stanzasAdded.push_back(stanza);
}

}  // namespace quelmark
