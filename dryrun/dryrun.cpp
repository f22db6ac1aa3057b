#include "dryrun/dryrun.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "bbs/bbs.h"
#include "bbs/listing.h"
#include "dryrun/board_warnings.h"
#include "platform/overlay.h"
#include "platform/paths.h"
#include "run/errorexit.h"
#include "settings/baselist.h"
#include "text/glyphs.h"
#include "text/helpers.h"
#include "tosser/gecho.h"
#include "tosser/listing.h"

namespace quelmark {

namespace {

// A host path as the reason lines show it: whole, without "." steps.
std::string shownWhole(const std::string& path) {
  std::error_code unknown;
  std::filesystem::path whole = std::filesystem::absolute(path, unknown);
  if (unknown) whole = path;
  return shownSafely(whole.lexically_normal().string());
}

constexpr std::size_t kPathField = kMessagePathLength;
constexpr std::size_t kTagField = GechoAreaRecord::kAreaNameLength;
constexpr std::size_t kCommentField = GechoAreaRecord::kCommentLength;

// The directory a message path names on the host, for telling whether two
// bases end up in one.
std::string hostDirectory(const PathMap& paths, const Text& messagePath) {
  HostPath host = resolvePath(paths, stripTrailingBackslash(messagePath));
  return host.error == 0 ? host.path : std::string();
}

using Warnings = std::vector<std::string>;

// The key under which the tosser tells two tags apart: the characters its
// record keeps, without regard to case.
std::string tagKey(const Text& tag) { return upperCase(tag.first(kTagField)).str(); }

// The key under which the BBS tells two file names apart: the 8 characters
// its record keeps, without regard to case.
std::string fileNameKey(const Text& fileName) { return upperCase(fileName.first(8)).str(); }

// The first folder of the path whose name is a DOS device's, or "".
std::string deviceSegmentOf(const Text& path) {
  std::string_view rest = path.view();
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of("\\/");
    std::string_view segment = rest.substr(0, end);
    if (isDosDeviceName(segment)) return std::string(segment);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return "";
}

void warnAboutTheList(Run& run, Warnings& warnings) {
  const std::vector<BaseOutcome>& bases = *run.outcomes;
  std::map<std::string, std::size_t> tags;
  std::map<std::string, std::size_t> fileNames;
  std::map<std::string, std::size_t> directories;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const BaseOutcome& base = bases[i];
    std::size_t number = i + 1;
    std::string who = baseName(number, base);
    if (base.fields.fileName.empty() || base.fields.description.empty()) {
      warnings.push_back(who + ": the line has no " +
                         (base.fields.fileName.empty() ? "file name" : "description"));
    }
    if (auto [at, fresh] = tags.emplace(tagKey(base.fields.tag), number); !fresh) {
      warnings.push_back(who + ": the tag is already used by base " + std::to_string(at->second));
    }
    std::string key = fileNameKey(base.fields.fileName);
    if (auto [at, fresh] = fileNames.emplace(key, number); !fresh && !key.empty()) {
      warnings.push_back(who + ": the file name " + shownSafely(base.fields.fileName.view()) +
                         " is already used by base " + std::to_string(at->second));
    }
    std::string directory = hostDirectory(run.settings.paths, base.messagePath);
    if (auto [at, fresh] = directories.emplace(directory, number); !fresh && !directory.empty()) {
      warnings.push_back(who + ": its message directory is the one of base " +
                         std::to_string(at->second) + " (" + shownWhole(directory) + ")");
    }
    if (isDosDeviceName(base.fields.fileName.view())) {
      warnings.push_back(who + ": the file name " + shownSafely(base.fields.fileName.view()) +
                         " is the name of a DOS device: DOS opens no file or folder of that name");
    } else if (std::string segment = deviceSegmentOf(base.messagePath); !segment.empty()) {
      warnings.push_back(who + ": the message path " + shownSafely(base.messagePath.view()) +
                         " holds " + shownSafely(segment) +
                         ", the name of a DOS device: DOS opens no folder of that name");
    }
    if (base.messagePath.empty() || base.messagePath.back() != '\\') {
      warnings.push_back(
          who + ": the message path is cut at " + std::to_string(kPathField) +
          " characters and loses its backslash: " + whereCutPathLeadsTo(base.messagePath));
    }
    if (base.qwkConference == 0) {
      warnings.push_back(who +
                         ": its QWK conference number is 0, the board's conference for private "
                         "mail (the numbers before it reach 65535)");
    }
    const TosserKind tosserKind = run.settings.run.tosserKind;
    if (tosserKind == TosserKind::hpt && base.tosserLines) {
      std::string meant = stripColourCodes(base.fields.description).first(kCommentField).str();
      std::string written = hptDescription(meant, run.board.linuxTossers.hpt.config.commentChar);
      if (written != meant) {
        warnings.push_back(who + ": the description is written for hpt as \"" +
                           shownSafely(written) + "\"");
      }
    }
    if (isLinuxTosser(tosserKind)) {
      if (stripColourCodes(base.fields.description).size() > kCommentField) {
        warnings.push_back(who + ": the description is cut to its first " +
                           std::to_string(kCommentField) + " characters for the tosser");
      }
      continue;
    }
    if (base.fields.tag.size() > kTagField) {
      warnings.push_back(who + ": the tag is cut to its first " + std::to_string(kTagField) +
                         " characters in AREAFILE.GE");
    }
    if (stripColourCodes(base.fields.description).size() > kCommentField) {
      warnings.push_back(who + ": the description is cut to its first " +
                         std::to_string(kCommentField) + " characters in AREAFILE.GE");
    }
  }
}

// Bases whose file name a record of the BBS file already has, and whose tag
// an area of AREAFILE.GE already has. Both files are read as they are on
// disk, which a dry run leaves untouched.
void warnAboutTheFiles(Run& run, Warnings& warnings) {
  const std::vector<BaseOutcome>& bases = *run.outcomes;
  const BbsKind kind = run.settings.run.bbsKind;
  // The first record and the first area that has each base's key, 0 for
  // none: only the list's keys are kept, whatever the size of the files.
  std::map<std::string, std::uint64_t> fileNames;
  std::map<std::string, std::uint64_t> tags;
  for (const BaseOutcome& base : bases) {
    fileNames.emplace(fileNameKey(base.fields.fileName), 0);
    tags.emplace(tagKey(base.fields.tag), 0);
  }
  // Both files may be long: a break is noticed while they are read.
  auto note = [&](std::map<std::string, std::uint64_t>& firsts, std::uint64_t index,
                  const std::string& key) {
    if (index % 4096 == 0) run.screen.checkNow();
    if (auto at = firsts.find(key); at != firsts.end() && at->second == 0) at->second = index + 1;
  };
  // The kinds the run ended with, which an override line may have changed.
  Board ended = run.board;
  ended.bbsKind = kind;
  ended.tosserKind = run.settings.run.tosserKind;
  try {
    scanTakenNames(
        ended, run.bbs, run.gecho,
        [&](std::uint64_t index, const Text& fileName) {
          note(fileNames, index, fileNameKey(fileName));
        },
        [&](std::uint64_t index, const Text& tag) { note(tags, index, tagKey(tag)); });
  } catch (const Stop& stop) {
    if (stop.code == stopcode::kUserBreak) throw;
    warnings.push_back("the records already in the files could not all be read");
  }
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const BaseOutcome& base = bases[i];
    std::string who = baseName(i + 1, base);
    if (std::uint64_t record = fileNames[fileNameKey(base.fields.fileName)]; record != 0) {
      warnings.push_back(who + ": the file name " + shownSafely(base.fields.fileName.view()) +
                         " is already used by record " + std::to_string(record) + " of " +
                         bbsFileName(kind));
    }
    if (std::uint64_t area = tags[tagKey(base.fields.tag)]; area != 0) {
      warnings.push_back(who + ": the tag is already area " + std::to_string(area) + " of " +
                         (ended.tosserKind == TosserKind::gecho
                              ? tosserAreaFileName(ended.tosserKind)
                              : "the tosser's configuration"));
    }
  }
}

// Bases whose INSERTBEFORE lies beyond the end of the BBS file: they are
// appended.
void warnAboutPositionsBeyondTheEnd(Run& run, Warnings& warnings) {
  const std::vector<BaseOutcome>& bases = *run.outcomes;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const BaseOutcome& base = bases[i];
    if (base.bbsRecord == 0 || base.insertPosition == kInsertAtEnd ||
        static_cast<std::uint64_t>(base.insertPosition) <= base.bbsRecord) {
      continue;
    }
    warnings.push_back(baseName(i + 1, base) + ": INSERTBEFORE asks for record " +
                       std::to_string(base.insertPosition) + ", beyond the end of " +
                       bbsFileName(base.bbsKind) + ": the base is appended as record " +
                       std::to_string(base.bbsRecord));
  }
}

// Every wide INSERTBEFORE of quelmark.ini and of base.lst's override lines,
// as the run's reading noted them. A run that stopped before it counted the
// list never read it: the list is counted here, once, as the run counts it.
std::vector<InsertBeforeLine> wideInsertBefores(const Run& run) {
  std::vector<InsertBeforeLine> lines = run.settings.wideInsertBefores;
  if (run.baseListCounted) return lines;
  Settings counted;
  TextFile list;
  if (list.open(run.settings.paths, kBaseListName) != 0) return lines;
  countBaseLines(list, counted);
  lines.insert(lines.end(), counted.wideInsertBefores.begin(), counted.wideInsertBefores.end());
  return lines;
}

// INSERTBEFORE numbers that 16 bits do not hold: the run reads their low
// 16 bits as a signed number. Without a BBS file the position is not used.
void warnAboutWideInsertPositions(Run& run, Warnings& warnings) {
  if (run.settings.run.bbsKind == BbsKind::none) return;
  for (const InsertBeforeLine& given : wideInsertBefores(run)) {
    const std::int32_t read = insertPositionOf(given.value);
    std::string what = given.file + " line " + std::to_string(given.line) +
                       ": INSERTBEFORE=" + shownSafely(given.value.view()) +
                       " is read by its low 16 bits as " + std::to_string(read);
    warnings.push_back(
        what + (read == kInsertAtEnd ? ", which is END: the next base is appended"
                : read < 1           ? ", below 1: the run stops there with error 10"
                           : ": the next base goes in before record " + std::to_string(read)));
  }
}

// What a run would make of the board's own files, and what keeps it from
// them: MBASES.DEF that is not one record, no message directory.
void warnAboutTheBoardsDefaults(Run& run, Warnings& warnings) {
  if (run.settings.run.bbsKind != BbsKind::renegade || !run.bbs.renegadeConfigLoaded) return;
  const RenegadeBaseTemplate& found = run.bbs.baseTemplate;
  using State = RenegadeBaseTemplate::State;
  if (found.state == State::wrongSize) {
    warnings.push_back(std::string(kBaseTemplateName) + " (" + shownWhole(found.hostPath) +
                       ") is " + std::to_string(found.size) + " bytes, not one record of " +
                       std::to_string(RenegadeLaterAreaRecord::kSize) +
                       ": the run ignores it and starts the new bases from the keys");
  } else if (found.state == State::unreadable) {
    warnings.push_back(std::string(kBaseTemplateName) + " (" + shownWhole(found.hostPath) +
                       ") cannot be read: " + shownSafely(found.problem) +
                       "; the run ignores it and starts the new bases from the keys");
  }
  if (!run.board.messageFilesDirectory && !run.outcomes->empty()) {
    warnings.push_back(
        "RENEGADE.DAT names no message directory: the run makes no .HDR, .DAT and .SCN files "
        "for the new bases, and the board's echomail interface stops at a base without them");
  }
}

// Each looks at the finished dry run and adds what the sysop should know
// before the real run.
using WarningProducer = void (*)(Run& run, Warnings& warnings);
constexpr WarningProducer kWarningProducers[] = {
    warnAboutTheList,
    [](Run& run, Warnings& warnings) { warnAboutBoardValues(run, warnings); },
    warnAboutTheFiles,
    warnAboutPositionsBeyondTheEnd,
    warnAboutWideInsertPositions,
    warnAboutTheBoardsDefaults,
};

void reportBase(std::ostream& out, std::size_t number, const BaseOutcome& base,
                TosserKind tosserKind, bool messageFiles) {
  out << "Base " << number << ": " << shownSafely(base.fields.tag.view()) << "\n";
  out << "  file name     " << shownSafely(base.fields.fileName.view()) << "\n";
  out << "  description   " << shownSafely(base.fields.description.view()) << "\n";
  out << "  message path  " << shownSafely(base.messagePath.view());
  if (base.directoryDone) {
    out << (base.directoryCreated ? "  (directory created" : "  (directory exists");
    if (base.parentsCreated != 0) {
      out << ", and the " << base.parentsCreated << " missing above it";
    }
    out << ")";
  }
  out << "\n";
  if (base.messageFilesDone) {
    out << "  message files ";
    for (std::size_t i = 0; i < base.messageFilesMade.size(); ++i) {
      out << (i == 0 ? "" : ", ") << shownSafely(base.messageFilesMade[i].view());
    }
    out << (base.messageFilesMade.empty() ? "(.HDR, .DAT and .SCN exist)" : "  (created)") << "\n";
  }
  if (base.bbsRecord != 0) {
    out << "  BBS record    " << base.bbsRecord << " of " << bbsFileName(base.bbsKind) << "\n";
  }
  if (base.bbsRecord != 0 && base.qwkConference) {
    out << "  QWK number    " << *base.qwkConference << "\n";
  }
  if (base.tosserOffset) {
    out << "  tosser area   at byte " << *base.tosserOffset << " of "
        << tosserAreaFileName(base.tosserKind) << "\n";
  }
  if (base.tosserLines) {
    for (std::size_t i = 0; i < base.tosserLines->size(); ++i) {
      out << (i == 0 ? "  tosser lines  " : "                ")
          << shownSafely((*base.tosserLines)[i]) << "\n";
    }
  }
  if (base.finished) return;
  std::vector<std::string> notDone;
  if (base.bbsKind != BbsKind::none && base.bbsRecord == 0) {
    notDone.push_back(std::string("the record in ") + bbsFileName(base.bbsKind));
  }
  if ((tosserKind == TosserKind::gecho && !base.tosserOffset) ||
      (isLinuxTosser(tosserKind) && !base.tosserLines)) {
    notDone.push_back("the tosser area");
  }
  if (!base.directoryDone) notDone.push_back("the message directory");
  if (messageFiles && base.bbsKind == BbsKind::renegade && !base.messageFilesDone) {
    notDone.push_back("the message files");
  }
  out << "  not done      ";
  for (std::size_t i = 0; i < notDone.size(); ++i) out << (i == 0 ? "" : ", ") << notDone[i];
  out << ": the run stops in this base\n";
}

// Where the Linux tosser's lines go, what else acts on them, and whether
// crashmail's own parser checked them.
void reportLinuxTosser(std::ostream& out, const Run& run) {
  const TosserKind kind = run.board.tosserKind;
  const LinuxTossers& tossers = run.board.linuxTossers;
  if (kind == TosserKind::hpt && !tossers.hpt.mainFile.empty()) {
    const HptWriter& hpt = tossers.hpt;
    out << "\nhpt: the areas go into " << shownSafely(hpt.areasFile);
    if (hpt.config.includesAreasFile) {
      out << ", which " << shownSafely(hpt.mainFile) << " includes\n";
    } else {
      out << "; " << shownSafely(hpt.mainFile) << " gets the line \""
          << shownSafely(hptIncludeLine(hpt.areasFile)) << "\" at its end\n";
    }
    if (!hpt.config.echoAreaDefaults.empty()) {
      out << "hpt: " << shownSafely(describePlace(hpt.config.echoAreaDefaultsAt))
          << " adds its EchoAreaDefaults to every area of ours: "
          << shownSafely(hpt.config.echoAreaDefaults) << " (our -b Msg stands)\n";
    }
  }
  if (kind == TosserKind::crashmail && !tossers.crashmail.file.empty()) {
    const CrashmailWriter& crashmail = tossers.crashmail;
    out << "\nCrashMail: the areas go into " << shownSafely(crashmail.file) << ", "
        << (crashmail.checker.empty()
                ? "not checked with crashmail's own parser: crashmail is not installed"
                : "checked with crashmail's own parser (" + shownSafely(crashmail.checker) + ")")
        << "\n";
    if (::access((crashmail.file + ".busy").c_str(), F_OK) == 0) {
      out << "CrashMail: " << shownSafely(crashmail.file)
          << ".busy exists: CrashMail is at work, or a killed one left it; a real run waits "
             "30 seconds for it to go, then stops with exit code 20\n";
    }
    for (const std::string& tag : crashmail.replaced) {
      out << "CrashMail: the area of " << shownSafely(tag)
          << " takes the place of its UNCONFIRMED stanza\n";
    }
  }
  if (!run.areasAdded.empty()) {
    out << kAreafixFileName << ": the run writes the +TAG line of each of the "
        << run.areasAdded.size() << " new areas, for the uplink's areafix\n";
  }
}

std::string resultLine(const StopState& stop) {
  if (stop.code == 0) return "The run would end normally: exit code 0.";
  return "The run would stop: " + shownSafely(errorReportLine(stop)) + " Exit code " +
         std::to_string(stop.code & 0xFF) + ".";
}

// What a real run would do about its backup, and a warning where the
// backups would keep it from starting (the refusal in `refused`).
std::string backupLine(Run& run, std::vector<std::string>& warnings,
                       std::optional<Refusal>& refused) {
  BackupState probe;
  probe.runFolder = run.settings.paths.currentDir;
  if (std::optional<Refusal> refusal = checkBeforeRun(probe, true)) {
    // Its first line; the rest tells the ways on.
    std::string message = refusal->message.substr(0, refusal->message.find('\n'));
    if (message.starts_with("quelmark: ")) message.erase(0, 10);
    warnings.push_back("a real run would not start: " + message);
    refused = refusal;
  }
  if (!run.backup.files) return "Backup: none, the run would stop before it changed anything.";
  std::string names;
  for (const BoardFile& file : *run.backup.files) names += " " + file.dosName;
  return "Backup: a real run would first copy" + (names.empty() ? std::string(" no file") : names) +
         " into backups/" + nextBackupName(probe.runFolder) + ".";
}

}  // namespace

DryRunResult dryRun(Run& run) {
  Overlay overlay;
  std::vector<BaseOutcome> outcomes;
  run.settings.paths.overlay = &overlay;
  run.outcomes = &outcomes;
  run.wait = [](int) {};
  try {
    runBaseList(run);
  } catch (const Stop& stop) {
    recordStop(run.stop, stop);
  }
  // What the checks below open must not take the place of the failure.
  std::optional<PathFailure> failure = run.settings.paths.failure;

  // Ctrl-C ends a dry run as it ends a run: without a report.
  auto broken = [&] {
    run.settings.paths.overlay = nullptr;
    run.outcomes = nullptr;
    return DryRunResult{"", stopcode::kUserBreak};
  };
  if (run.stop.code == stopcode::kUserBreak && !run.stop.address) return broken();

  std::ostringstream out;
  out << "quelmark dry run: nothing on disk has been changed.\n\n";
  if (run.bbs.renegadeConfigLoaded) {
    const RenegadeConfig& config = run.bbs.renegadeConfig;
    out << "RENEGADE.DAT: a record of " << config.bytes.size() << " bytes, the layout of "
        << renegadeLayoutName(config.layout) << "; MBASES.DAT in records of "
        << messageBaseRecordSize(config.layout) << " bytes\n";
    if (run.bbs.baseTemplate.state == RenegadeBaseTemplate::State::used) {
      out << kBaseTemplateName
          << ": the board's template, which every new base starts from where no key "
             "is given ("
          << shownWhole(run.bbs.baseTemplate.hostPath) << ")\n";
    }
    out << "\n";
  }
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    reportBase(out, i + 1, outcomes[i], run.settings.run.tosserKind,
               run.board.messageFilesDirectory.has_value());
  }
  if (outcomes.empty()) out << "No base would be added.\n";
  reportLinuxTosser(out, run);
  std::vector<std::string> warnings;
  try {
    for (WarningProducer produce : kWarningProducers) produce(run, warnings);
  } catch (const Stop&) {
    return broken();  // the only stop that leaves a producer
  }
  std::optional<Refusal> refused;
  const std::string backup = backupLine(run, warnings, refused);
  out << "\n" << backup << "\n";
  if (!warnings.empty()) {
    out << "\nWarnings:\n";
    for (const std::string& warning : warnings) out << "  " << warning << "\n";
  }
  run.settings.paths.overlay = nullptr;
  run.outcomes = nullptr;
  // The refusal comes before anything a real run would read.
  if (refused) {
    out << "\nThe run would not start, with exit code " << refused->exitCode << ":\n"
        << refused->message;
    return DryRunResult{out.str(), refused->exitCode};
  }
  out << "\n" << resultLine(run.stop) << "\n";
  if (std::string reason = stopReasonLine(run.stop, failure); !reason.empty()) {
    out << reason << "\n";
  }
  return DryRunResult{out.str(), run.stop.code & 0xFF};
}

}  // namespace quelmark
