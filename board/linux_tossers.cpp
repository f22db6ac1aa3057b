/*
 * Carries new bases into the configuration of hpt or CrashMail, with one neutral TosserArea
 * between the board's settings and each tosser's own area type. The open comes first, because it
 * fills the writer in LinuxTossers that the check and the append work on. A base then becomes a
 * TosserArea, the whole list is checked, and the areas are appended one at a time. Problems with
 * the configuration or an address end in a stop through refuse. The files for a backup are told
 * from the writer's state, so that answer can change once the check has run.
 */
#include "board/linux_tossers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/durable.h"
#include "platform/paths.h"
#include "platform/stop.h"
#include "text/helpers.h"
#include "tosser/gecho.h"

namespace quelmark {

namespace {

// Never returns, which callers rely on: tosserAreaOf reads *aka right after the branch that
// refuses a missing one.
[[noreturn]] void refuse(const std::string& why) { raiseStop(stopcode::kTosserConfig, why); }

const char* tosserName(TosserKind kind) { return kind == TosserKind::hpt ? "hpt" : "CrashMail"; }

// A host path from the settings: as written, a relative one from the run
// folder; always absolute and without "." or ".." in it.
std::string hostFileOf(const Settings& settings, const Text& value) {
  std::filesystem::path path(value.str());
  if (path.is_relative()) path = std::filesystem::path(settings.paths.currentDir) / path;
  // The run folder may itself be relative, hence absolutePath after the join. With the run folder
  // /run, the value ../hpt/config is joined as /run/../hpt/config and comes out as /hpt/config.
  std::string whole = absolutePath(path.lexically_normal().string());
  return std::filesystem::path(whole).lexically_normal().string();
}

// The comment character comes from the configuration the open read, so the description can only be
// prepared after openLinuxTosser.
HptNewArea hptAreaOf(const TosserArea& area, char commentChar) {
  HptNewArea hpt;
  hpt.tag = area.tag;
  hpt.path = area.directory;
  hpt.aka = area.aka;
  hpt.group = area.group;
  hpt.description = hptDescription(area.description, commentChar);
  hpt.links = area.links;
  return hpt;
}

CrashmailNewArea crashmailAreaOf(const TosserArea& area) {
  CrashmailNewArea crashmail;
  crashmail.tag = area.tag;
  crashmail.aka = area.aka;
  crashmail.path = area.directory;
  crashmail.exports = area.links;
  // A control byte would end or break the quoted value.
  for (char c : area.description) {
    // The cast matters where char is signed: a byte such as 0x82 would be -126 there, fail the
    // comparison with 0x20 and be dropped like a control byte.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) crashmail.description.push_back(c);
  }
  // CrashMail takes its one letter in either case and keeps it in capitals.
  crashmail.group = static_cast<std::uint8_t>(std::toupper(area.group));
  return crashmail;
}

// Splits at line feeds and leaves them out. A final line feed adds no empty line, while empty
// lines in between are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // Without a further line feed, end is npos; the count is then larger than what is left, and
    // substr stops at the end of the text.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace

bool isLinuxTosser(TosserKind kind) {
  return kind == TosserKind::hpt || kind == TosserKind::crashmail;
}

// The main configuration is always the first entry and hpt's areas file the second;
// openLinuxTosser picks them by index. Any kind other than hpt is taken as CrashMail, so callers
// must have settled that the kind is a Linux tosser.
std::vector<TosserFile> tosserFilePaths(const Settings& settings, TosserKind kind) {
  if (settings.run.tosserConfig.empty()) {
    refuse(std::string("TOSSER=") + (kind == TosserKind::hpt ? "HPT" : "CRASHMAIL") +
           " needs TOSSERCONFIG=, the host path of " + tosserName(kind) + "'s configuration");
  }
  const std::string config = hostFileOf(settings, settings.run.tosserConfig);
  if (kind != TosserKind::hpt) return {{kCrashmailConfigName, config}};
  // Without TOSSERAREAS the areas file goes beside the configuration: /etc/hpt/config gives
  // /etc/hpt/quelmark.areas.
  const std::string areas = settings.run.tosserAreas.empty()
                                ? parentOf(config) + "/quelmark.areas"
                                : hostFileOf(settings, settings.run.tosserAreas);
  return {{kHptConfigName, config}, {kHptAreasName, areas}};
}

void openLinuxTosser(LinuxTossers& tossers, TosserKind kind, const Settings& settings) {
  const std::vector<TosserFile> files = tosserFilePaths(settings, kind);
  const bool dryRun = settings.paths.overlay != nullptr;
  if (kind == TosserKind::hpt) {
    const std::string& areas = files[1].hostPath;
    // Tested before the writer is opened, so an unusable path stops the run with the setting's
    // name in the message.
    if (std::string problem = hptPathProblem(areas); !problem.empty()) {
      refuse("TOSSERAREAS " + areas + ": " + problem);
    }
    openHptWriter(tossers.hpt, files[0].hostPath, areas, dryRun);
    tossers.tagsAtOpen.clear();
    for (const HptArea& area : tossers.hpt.config.areas) tossers.tagsAtOpen.push_back(area.tag);
  } else {
    openCrashmailWriter(tossers.crashmail, files[0].hostPath, dryRun);
    tossers.tagsAtOpen.clear();
    for (const CrashmailArea& area : tossers.crashmail.config.areas) {
      // Unconfirmed areas stay in the writer's configuration but are not among the tags
      // tosserTagsOf gives.
      if (!area.unconfirmed) tossers.tagsAtOpen.push_back(area.tag);
    }
  }
}

TosserArea tosserAreaOf(BbsKind bbsKind, const BbsState& bbs, const Settings& settings,
                        const BaseSettings& base, const BaseLine& fields, const Text& messagePath) {
  TosserArea area;
  area.tag = fields.tag.str();
  HostPath host = resolvePath(settings.paths, stripTrailingBackslash(messagePath));
  if (host.error != 0) raiseStop(host.error);
  area.directory = hostFileOf(settings, Text(host.path));
  // Normalising keeps a trailing slash, so /msgs/net/ is cut to /msgs/net; the root, a single
  // slash, is left whole.
  if (area.directory.size() > 1 && area.directory.back() == '/') area.directory.pop_back();
  if (bbsKind == BbsKind::renegade) {
    area.aka = bbs.renegadeConfig.address(base.aka);
    // base.aka counts from 0 and the message from 1, so index 0 is reported as AKA 1. An address
    // equal to the default NodeAddress counts as none.
    if (base.aka >= RenegadeConfig::kAddressCount || area.aka == NodeAddress{}) {
      refuse(area.tag + ": its AKA " + std::to_string(base.aka + 1) +
             " has no address in RENEGADE.DAT");
    }
  } else {
    auto aka = parseFullAddress(settings.run.tosserAka.view());
    if (!aka) {
      refuse(area.tag + ": TOSSERAKA=" + settings.run.tosserAka.str() +
             " is not our full address (zone:net/node)");
    }
    area.aka = *aka;
  }
  area.group = settings.run.groupLetter;
  // Colour codes go before the cut, so they use up none of the comment's length.
  area.description =
      stripColourCodes(fields.description).first(GechoAreaRecord::kCommentLength).str();
  area.links = settings.connections.entries;
  return area;
}

// The whole list is checked in one call, before anything is appended. For hpt this step also
// changes state: it marks the areas file as ready, which tosserFilesOf looks at.
void checkTosserAreas(LinuxTossers& tossers, TosserKind kind,
                      const std::vector<TosserArea>& areas) {
  if (kind == TosserKind::hpt) {
    std::vector<HptNewArea> hpt;
    for (const TosserArea& area : areas) {
      hpt.push_back(hptAreaOf(area, tossers.hpt.config.commentChar));
    }
    checkHptAreas(tossers.hpt, hpt);
    if (areas.empty()) return;
    // Set in a dry run too, so the areas file is listed as one a run would change although none is
    // made.
    tossers.hpt.areasFileReady = true;
    if (tossers.hpt.dryRun) return;
    // Ours alone, and not yet included: an empty one is no change to hpt.
    int fd = ::open(tossers.hpt.areasFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL makes only a missing file. EEXIST is therefore no failure: the file already there
    // keeps its contents.
    if (fd >= 0) {
      ::close(fd);
    } else if (errno != EEXIST) {
      raiseStop(hostErrorCode(errno, tossers.hpt.areasFile));
    }
    return;
  }
  std::vector<CrashmailNewArea> crashmail;
  for (const TosserArea& area : areas) crashmail.push_back(crashmailAreaOf(area));
  checkCrashmailAreas(tossers.crashmail, crashmail);
}

std::vector<std::string> appendLinuxTosserArea(LinuxTossers& tossers, TosserKind kind,
                                               const TosserArea& area) {
  if (kind == TosserKind::hpt) {
    HptWriter& hpt = tossers.hpt;
    // appendHptArea may also add the include line to the main configuration. Comparing the flag
    // before and after reports that line only with the area that caused it: that area gives two
    // lines, the others one.
    const bool includeBefore = hpt.includeAdded;
    appendHptArea(hpt, hptAreaOf(area, hpt.config.commentChar));
    std::vector<std::string> lines = {hpt.linesAdded.back()};
    if (hpt.includeAdded && !includeBefore) lines.push_back(hptIncludeLine(hpt.areasFile));
    return lines;
  }
  appendCrashmailArea(tossers.crashmail, crashmailAreaOf(area));
  return linesOf(tossers.crashmail.stanzasAdded.back());
}

std::vector<TosserFile> tosserFilesOf(const LinuxTossers& tossers, TosserKind kind) {
  if (kind == TosserKind::hpt) {
    // An empty path means the writer was not opened, so there is nothing to back up.
    if (tossers.hpt.mainFile.empty()) return {};
    std::vector<TosserFile> files;
    // A main configuration that already includes the areas file needs no include line, so the run
    // leaves it out of the files it changes.
    if (!tossers.hpt.config.includesAreasFile) {
      files.push_back({kHptConfigName, tossers.hpt.mainFile});
    }
    // A backup takes only a file that is there before the run's first change.
    if (tossers.hpt.areasFileReady || ::access(tossers.hpt.areasFile.c_str(), F_OK) == 0) {
      files.push_back({kHptAreasName, tossers.hpt.areasFile});
    }
    return files;
  }
  if (kind == TosserKind::crashmail && !tossers.crashmail.file.empty()) {
    return {{kCrashmailConfigName, tossers.crashmail.file}};
  }
  return {};
}

const std::vector<std::string>& tosserTagsOf(const LinuxTossers& tossers) {
  return tossers.tagsAtOpen;
}

// The tags A and B give "+A\n+B\n"; no tags give an empty text.
std::string areafixText(const std::vector<std::string>& tags) {
  std::string text;
  for (const std::string& tag : tags) text += "+" + tag + "\n";
  return text;
}

}  // namespace quelmark
