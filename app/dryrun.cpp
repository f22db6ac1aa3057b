/*
 * Carries out a whole run against an Overlay and turns what it would have done into a text report.
 * dryRun attaches the overlay and an empty list of outcomes to the Run, lets runBaseList work
 * through the bases, and then formats the outcomes. The warning functions compare these outcomes
 * with one another and with the board's own files, and append to one shared list that is printed
 * after the backup line. Overlay and outcomes must stay attached until the last helper has read
 * them.
 */
#include "app/dryrun.h"

#include <map>
#include <set>
#include <sstream>

#include "app/board_warnings.h"
#include "bbs/listing.h"
#include "platform/overlay.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "text/helpers.h"
#include "tosser/listing.h"

namespace quelmark {

namespace {

// kPathField is only quoted in a message, since a cut path is known by its missing backslash; the
// other two are the limits that lengths are compared with.
constexpr std::size_t kPathField = 40;
constexpr std::size_t kTagField = 50;
constexpr std::size_t kCommentField = 60;

// The name is empty for BbsKind::none. Callers print it only beside a record number, and with that
// kind no BBS file is searched for one.
const char* bbsFileName(BbsKind kind) {
  switch (kind) {
    case BbsKind::renegade:
      return "MBASES.DAT";
    case BbsKind::iniquity:
      return "MSGAREA.DAT";
    case BbsKind::none:
      break;
  }
  return "";
}

// The directory a message path names on the host, for telling whether two
// bases end up in one.
std::string hostDirectory(const PathMap& paths, const Text& messagePath) {
  // The backslash goes first so that the path names the directory itself. A path that does not
  // resolve gives an empty string, which the caller leaves out, so two unresolved paths do not
  // count as one directory.
  HostPath host = resolvePath(paths, stripTrailingBackslash(messagePath));
  return host.error == 0 ? host.path : std::string();
}

// Compares the bases of the list with each other in one pass. Each map keeps the first base that
// used a value, as emplace leaves an existing entry alone: if bases 2, 3 and 5 share a tag, the
// warnings for 3 and 5 both name base 2.
void warnAboutTheList(const Run& run, std::vector<std::string>& warnings) {
  const std::vector<BaseOutcome>& bases = *run.outcomes;
  std::map<std::string, std::size_t> tags;
  std::map<std::string, std::size_t> fileNames;
  std::map<std::string, std::size_t> directories;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const BaseOutcome& base = bases[i];
    std::size_t number = i + 1;
    std::string who = baseName(number, base);
    // One warning covers both fields; with neither present, as on a line that holds only a tag, it
    // speaks of the file name.
    if (base.fields.fileName.empty() || base.fields.description.empty()) {
      warnings.push_back(who + ": the line has no " +
                         (base.fields.fileName.empty() ? "file name" : "description"));
    }
    if (auto [at, fresh] = tags.emplace(base.fields.tag.str(), number); !fresh) {
      warnings.push_back(who + ": the tag is already used by base " + std::to_string(at->second));
    }
    // The BBS keeps 8 characters of the file name, and DOS does not tell case.
    std::string key = upperCase(base.fields.fileName.first(8)).str();
    // An empty key is entered but not reported, since the missing file name already has its
    // warning above.
    if (auto [at, fresh] = fileNames.emplace(key, number); !fresh && !key.empty()) {
      warnings.push_back(who + ": the file name " + shownSafely(base.fields.fileName.view()) +
                         " is already used by base " + std::to_string(at->second));
    }
    // Compared as host paths because different message paths can name one directory: AB.CDEF and
    // AB.CDEG meet once the extension is cut to three characters.
    std::string directory = hostDirectory(run.settings.paths, base.messagePath);
    if (auto [at, fresh] = directories.emplace(directory, number); !fresh && !directory.empty()) {
      warnings.push_back(who + ": its message directory is the one of base " +
                         std::to_string(at->second) + " (" + shownSafely(directory) + ")");
    }
    // A whole path ends in a backslash, so a missing one shows that the field was too short.
    // Emptiness is tested first because back() needs at least one character.
    if (base.messagePath.empty() || base.messagePath.back() != '\\') {
      warnings.push_back(
          who + ": the message path is cut at " + std::to_string(kPathField) +
          " characters and loses its backslash: " + whereCutPathLeadsTo(base.messagePath));
    }
    // An optional without a value does not compare equal to 0, so a base that got no number raises
    // no warning.
    if (base.qwkConference == 0) {
      warnings.push_back(who +
                         ": its QWK conference number is 0, the board's conference for private "
                         "mail (the numbers before it reach 65535)");
    }
    if (base.fields.tag.size() > kTagField) {
      warnings.push_back(who + ": the tag is cut to its first " + std::to_string(kTagField) +
                         " characters in AREAFILE.GE");
    }
    // Measured without its colour codes, so a description of more than 60 characters as written
    // passes when at most 60 remain.
    if (stripColourCodes(base.fields.description).size() > kCommentField) {
      warnings.push_back(who + ": the description is cut to its first " +
                         std::to_string(kCommentField) + " characters in AREAFILE.GE");
    }
  }
}

// The key under which the BBS tells two file names apart: the 8 characters
// its record keeps, without regard to case.
std::string fileNameKey(const Text& fileName) { return upperCase(fileName.first(8)).str(); }

// Bases whose file name a record of the BBS file already has, and whose tag
// an area of AREAFILE.GE already has. Both files are read as they are on
// disk, which a dry run leaves untouched.
void warnAboutTheFiles(const Run& run, std::vector<std::string>& warnings) {
  const std::vector<BaseOutcome>& bases = *run.outcomes;
  const BbsKind kind = run.settings.run.bbsKind;
  const DataFile& bbsFile = kind == BbsKind::iniquity ? run.bbs.messageAreas : run.bbs.messageBases;
  std::map<std::string, std::uint64_t> fileNames;
  DataFile reader;
  // A file without a path, or one that does not open, is passed over: the map stays empty and no
  // base is found in it.
  if (kind != BbsKind::none && !bbsFile.hostPath().empty() &&
      reader.openReadOnly(bbsFile.hostPath()) == 0) {
    forEachFileName(reader, kind, run.bbs.renegadeConfig.layout,
                    [&](std::uint64_t index, const Text& fileName) {
                      // The walk counts from 0, the report from 1. Where two records share a key,
                      // the first stays and is the one named.
                      fileNames.emplace(fileNameKey(fileName), index + 1);
                    });
  }
  std::map<std::string, std::uint64_t> tags;
  const GechoState& gecho = run.gecho;
  DataFile areas;
  if (run.settings.run.tosserKind == TosserKind::gecho && gecho.headerSize >= 6 &&
      gecho.recordSize >= GechoAreaRecord::kSize && !gecho.areaFile.hostPath().empty() &&
      areas.openReadOnly(gecho.areaFile.hostPath()) == 0) {
    GechoAreaFileHeader header{gecho.headerSize, gecho.recordSize, gecho.connectionSlots};
    forEachGechoArea(
        areas, header,
        [&](std::uint64_t i, std::uint64_t, const GechoAreaRecord& record,
            std::span<const NodeAddress>) { tags.emplace(record.areaName().str(), i + 1); });
  }
  // Both maps are complete before the first warning is added, so a Stop thrown while reading
  // leaves none of this function's warnings behind, only the one dryRun adds.
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const BaseOutcome& base = bases[i];
    std::string who = baseName(i + 1, base);
    if (auto at = fileNames.find(fileNameKey(base.fields.fileName)); at != fileNames.end()) {
      warnings.push_back(who + ": the file name " + shownSafely(base.fields.fileName.view()) +
                         " is already used by record " + std::to_string(at->second) + " of " +
                         bbsFileName(kind));
    }
    // Looked up by the 50 characters an area keeps, so a tag of 51 can match an area already
    // there.
    if (auto at = tags.find(base.fields.tag.first(50).str()); at != tags.end()) {
      warnings.push_back(who + ": the tag is already area " + std::to_string(at->second) +
                         " of AREAFILE.GE");
    }
  }
}

std::string resultLine(const StopState& stop) {
  if (stop.code == 0) return "The run would end normally: exit code 0.";
  if (!stop.address)
    return "The run would be broken off: exit code " + std::to_string(stop.code & 0xFF) + ".";
  return "The run would stop: " + shownSafely(errorReportLine(stop)) + " Exit code " +
         std::to_string(stop.code & 0xFF) + ".";
}

// What a real run would do about its backup, and a warning where the
// backups would keep it from starting.
std::string backupLine(Run& run, std::vector<std::string>& warnings) {
  // A state of its own, so that the checks leave run.backup as the run left it.
  BackupState probe;
  probe.runFolder = run.settings.paths.currentDir;
  if (std::optional<Refusal> refusal = checkBeforeRun(probe, true)) {
    // Its first line; the rest tells the ways on.
    std::string message = refusal->message.substr(0, refusal->message.find('\n'));
    if (message.starts_with("quelmark: ")) message.erase(0, 10);
    warnings.push_back("a real run would not start: " + message);
  }
  // No value means the run stopped before it had settled which files to copy; an empty list is
  // another case and reads as "no file".
  if (!run.backup.files) return "Backup: none, the run would stop before it changed anything.";
  std::string names;
  for (const BoardFile& file : *run.backup.files) names += " " + file.dosName;
  return "Backup: a real run would first copy" + (names.empty() ? std::string(" no file") : names) +
         " into backups/" + nextBackupName(probe.runFolder) + ".";
}

}  // namespace

std::string baseName(std::size_t number, const BaseOutcome& base) {
  return "base " + std::to_string(number) + " (" + shownSafely(base.fields.tag.view()) + ")";
}

DryRunResult dryRun(Run& run) {
  Overlay overlay;
  std::vector<BaseOutcome> outcomes;
  run.settings.paths.overlay = &overlay;
  run.outcomes = &outcomes;
  // No screen is drawn here, so a pause would only hold up the report.
  run.wait = [](int) {};
  try {
    runBaseList(run);
  } catch (const Stop& stop) {
    recordStop(run.stop, stop);
  }

  const RunSettings& choices = run.settings.run;
  std::ostringstream out;
  out << "quelmark dry run: nothing on disk has been changed.\n\n";
  if (run.bbs.renegadeConfigLoaded) {
    const RenegadeConfig& config = run.bbs.renegadeConfig;
    out << "RENEGADE.DAT: a record of " << config.bytes.size() << " bytes, the layout of "
        << renegadeLayoutName(config.layout) << "; MBASES.DAT in records of "
        << messageBaseRecordSize(config.layout) << " bytes\n\n";
  }
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const BaseOutcome& base = outcomes[i];
    out << "Base " << i + 1 << ": " << shownSafely(base.fields.tag.view()) << "\n";
    out << "  file name     " << shownSafely(base.fields.fileName.view()) << "\n";
    out << "  description   " << shownSafely(base.fields.description.view()) << "\n";
    out << "  message path  " << shownSafely(base.messagePath.view())
        << (base.directoryCreated ? "  (directory created)" : "  (directory exists)") << "\n";
    // Records count from 1, so 0 means none. The QWK number is an optional instead, since 0 is a
    // value it can hold and has to be shown.
    if (base.bbsRecord != 0) {
      out << "  BBS record    " << base.bbsRecord << " of " << bbsFileName(choices.bbsKind) << "\n";
    }
    if (base.qwkConference) out << "  QWK number    " << *base.qwkConference << "\n";
    if (base.tosserOffset) {
      out << "  tosser area   at byte " << *base.tosserOffset << " of AREAFILE.GE\n";
    }
  }
  if (outcomes.empty()) out << "No base would be added.\n";

  std::vector<std::string> warnings;
  warnAboutTheList(run, warnings);
  warnAboutBoardValues(run, warnings);
  try {
    warnAboutTheFiles(run, warnings);
  } catch (const Stop&) {
    warnings.push_back("the records already in the files could not all be read");
  }
  // Called before the warnings are printed because it may add one itself.
  const std::string backup = backupLine(run, warnings);
  out << "\n" << backup << "\n";
  if (!warnings.empty()) {
    out << "\nWarnings:\n";
    for (const std::string& warning : warnings) out << "  " << warning << "\n";
  }
  out << "\n" << resultLine(run.stop) << "\n";
  // Both pointers lead to locals of this function and must not outlive them.
  run.settings.paths.overlay = nullptr;
  run.outcomes = nullptr;
  return DryRunResult{out.str(), run.stop.code & 0xFF};
}

}  // namespace quelmark
