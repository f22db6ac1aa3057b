#include "run/run.h"

#include "platform/stop.h"
#include "run/screens.h"
#include "settings/baselist.h"
#include "text/helpers.h"

namespace quelmark {

void runBaseList(Run& run) {
  Settings& settings = run.settings;
  run.screen.clearScreen();
  showTitleScreen(run.screen);
  run.wait(kStepPause);

  readSettingsFile(settings);
  run.wait(kStepPause);
  run.board = boardOf(settings);
  if (readBbsConfiguration(run.board, run.bbs, settings)) run.wait(kStepPause);
  // The board's folder for the message directories (Renegade's message
  // root); an ECHOMAILPATH override line changes it for the bases after it.
  run.placement.echomailPath = run.board.echomailPath;

  if (run.baseList.open(settings.paths, kBaseListName) != 0) fatalReadError("BASE.LST");
  run.wait(kStepPause);

  run.baseTotal = countBaseLines(run.baseList, settings);
  run.baseListCounted = true;
  run.baseList.rewind();
  run.wait(kStepPause);

  openBoardFiles(run.board, run.bbs, run.gecho, settings);
  const std::int32_t asked = insertPositionOf(settings.run.insertBefore);
  run.placement.insertPosition = firstInsertPosition(run.board, asked);
  if (isLinuxTosser(run.board.tosserKind)) {
    checkTosserAreas(run.board.linuxTossers, run.board.tosserKind, planTosserAreas(run));
    run.board.files = openBoardFilesOf(run.board, run.bbs, run.gecho);
  }
  // Every file the run writes is open, and nothing is changed yet.
  run.backup.files = run.board.files;
  if (run.backup.wanted) beginBackup(run.backup);

  run.basesDone = 0;
  settings.overrideActive = false;
  run.insertionRuns = planInsertions(run);
  try {
    for (Text line; run.baseList.readLine(line);) {
      switch (classifyLine(line)) {
        case LineKind::empty:
        case LineKind::comment:
          break;
        case LineKind::override:
          takeOverrideLine(settings, run.placement, line);
          break;
        case LineKind::base:
          processBaseLine(run, line);
          break;
      }
    }
  } catch (const Stop&) {
    // The slots of the bases not reached go before the stop is reported;
    // a failure on the way leaves the stop under way its code.
    try {
      closeBbsGap(run.bbs);
    } catch (const Stop&) {
    }
    throw;
  }
  showProgress(run.screen, run.basesDone, run.baseTotal);

  // The kinds the run ends with: an override line may have changed them.
  closeBoardFiles(settings.run.bbsKind, settings.run.tosserKind, run.bbs, run.gecho);
  run.baseList.close();
}

void processBaseLine(Run& run, const Text& line) {
  Settings& settings = run.settings;
  RunSettings& choices = settings.run;
  const Placement& placement = run.placement;
  BbsState& bbs = run.bbs;
  BaseSettings base = settingsForNextBase(settings);
  const RenegadeDefaults board = renegadeDefaults(bbs);
  fillRenegadeTemplate(bbs.renegadeTemplate, base, board);
  fillRenegadeLaterTemplate(bbs.renegadeLaterTemplate, base, board);
  fillIniquityTemplate(bbs.iniquityTemplate, base);
  fillGechoTemplate(run.gecho.areaTemplate, base);

  BaseLine fields = splitBaseLine(line);
  Text messagePath = buildMessagePath(placement.echomailPath, fields.fileName);
  buildRenegadeRecord(bbs, choices.bbsKind, fields.description, fields.fileName, messagePath);
  fillGechoBase(run.gecho.areaTemplate, fields.tag, fields.description, messagePath,
                choices.groupLetter);
  buildIniquityRecord(bbs.iniquityTemplate, fields.description, fields.fileName, messagePath);

  showBaseScreen(run.screen, bbs.renegadeTemplate, run.gecho.areaTemplate, choices.bbsKind,
                 bbs.renegadeConfig);
  run.wait(kBasePause);

  // Kept as the steps happen, so that a stop within the base leaves what
  // was written for it.
  BaseOutcome unrecorded;
  BaseOutcome& outcome = run.outcomes != nullptr ? run.outcomes->emplace_back() : unrecorded;
  outcome.fields = fields;
  outcome.messagePath = messagePath;
  outcome.messagePathLength = addTrailingBackslash(placement.echomailPath + fields.fileName).size();
  outcome.settings = base;
  outcome.bbsKind = choices.bbsKind;
  outcome.tosserKind = choices.tosserKind;
  outcome.insertPosition = placement.insertPosition;
  if (choices.bbsKind == BbsKind::renegade) {
    outcome.qwkConference = templateQwkNumber(bbs);
    const bool later = bbs.renegadeConfig.layout == RenegadeLayout::later;
    outcome.recordOrigin =
        later ? bbs.renegadeLaterTemplate.originLine() : bbs.renegadeTemplate.originLine();
    outcome.recordAka = later ? bbs.renegadeLaterTemplate.aka() : bbs.renegadeTemplate.aka();
  }
  noteBaseInHand(run.backup, run.basesDone + 1, fields.tag.view());
  const std::uint32_t batch =
      run.basesDone < run.insertionRuns.size() ? run.insertionRuns[run.basesDone] : 1;
  outcome.bbsRecord = insertBbsRecord(bbs, choices.bbsKind, placement.insertPosition, batch);
  run.wait(kBasePause);

  // The tosser's area and its index entry, where the run has a tosser; the
  // screen shows the tosser's template with every tosser kind and with none.
  outcome.tosserOffset = appendTosserArea(choices.tosserKind, run.gecho, settings.connections);
  if (isLinuxTosser(choices.tosserKind)) {
    // An override line cannot bring a tosser whose files were never read.
    if (choices.tosserKind != run.board.tosserKind) raiseStop(103);
    TosserArea area = tosserAreaOf(run.board.bbsKind, bbs, settings, base, fields, messagePath);
    // The tosser may toss to it as soon as the area is written.
    outcome.directoryCreated = ensureMessageDirectoryTree(settings.paths, messagePath, &run.backup,
                                                          outcome.parentsCreated);
    outcome.directoryDone = true;
    outcome.tosserLines = appendLinuxTosserArea(run.board.linuxTossers, choices.tosserKind, area);
    run.areasAdded.push_back(area.tag);
    writeAreafixFile(run);
  }

  advance(run.placement);
  run.wait(kBasePause);

  if (!outcome.directoryDone) {
    outcome.directoryCreated = ensureMessageDirectory(settings.paths, messagePath, &run.backup);
    outcome.directoryDone = true;
  }
  // Release 1.20's echomail interface stops for good at a base without its
  // .DAT: the files its own editor makes with a new base.
  if (choices.bbsKind == BbsKind::renegade && run.board.messageFilesDirectory) {
    outcome.messageFilesMade = ensureMessageFiles(settings.paths, *run.board.messageFilesDirectory,
                                                  fields.fileName.first(8), &run.backup);
    outcome.messageFilesDone = true;
  }
  outcome.finished = true;
  ++run.basesDone;
  run.wait(kBasePause);

  showProgress(run.screen, run.basesDone, run.baseTotal);
}

std::vector<std::uint32_t> planInsertions(Run& run) {
  const BbsKind opened = run.board.bbsKind;
  if (opened == BbsKind::none || run.insertOneByOne) return {};
  // Override lines touch the settings alone; the paths and connections are
  // no part of a position.
  Settings planned;
  planned.run = run.settings.run;
  planned.defaults = run.settings.defaults;
  Placement placement = run.placement;
  std::vector<std::optional<std::int32_t>> positions;
  Text line;
  while (run.baseList.readLine(line)) {
    switch (classifyLine(line)) {
      case LineKind::empty:
      case LineKind::comment:
        break;
      case LineKind::override:
        takeOverrideLine(planned, placement, line);
        break;
      case LineKind::base: {
        settingsForNextBase(planned);
        positions.push_back(planned.run.bbsKind == opened ? std::optional(placement.insertPosition)
                                                          : std::nullopt);
        advance(placement);
        break;
      }
    }
  }
  run.baseList.rewind();
  return planInsertionRuns(positions, run.board.bbsRecords);
}

bool ensureMessageDirectory(const PathMap& paths, const Text& messagePath, BackupState* backup) {
  // One lookup for the test and the creation.
  Text directory = stripTrailingBackslash(messagePath);
  HostPath host = resolvePath(paths, directory);
  if (fileExists(paths, host)) return false;
  if (backup != nullptr && host.error == 0) noteNewDirectory(*backup, host.path);
  if (std::int16_t error = makeDirectory(paths, directory, host); error != 0) raiseStop(error);
  if (backup != nullptr) noteDirectoryMade(*backup, host.path);
  return true;
}

void watchBreak(Screen& screen, volatile std::sig_atomic_t* flag) {
  if (flag == nullptr) {
    screen.checkBeforeWrites(nullptr);
    return;
  }
  screen.checkBeforeWrites([flag](Screen& checked) {
    if (*flag == 0) return;
    *flag = 0;
    checked.writeText("^C\r\n");
    throw Stop{stopcode::kUserBreak, std::nullopt, Text(), {}};
  });
}

std::vector<Text> ensureMessageFiles(const PathMap& paths, const Text& messageDirectory,
                                     const Text& fileName, BackupState* backup) {
  std::vector<Text> made;
  if (fileName.empty()) return made;  // no name to join: the record has none either
  for (const char* extension : {".HDR", ".DAT", ".SCN"}) {
    Text name = messageDirectory + upperCase(fileName) + extension;
    HostPath host = resolvePath(paths, name);
    if (fileExists(paths, host)) continue;
    if (backup != nullptr && host.error == 0) noteNewFile(*backup, host.path);
    if (std::int16_t error = makeEmptyFile(paths, name, host); error != 0) raiseStop(error);
    if (backup != nullptr) noteFileMade(*backup, host.path);
    made.push_back(name);
  }
  return made;
}

void takeOverrideLine(Settings& settings, Placement& placement, const Text& line) {
  const std::string_view key = applyOverrideLine(settings, line);
  if (key == kInsertBeforeKey) {
    placement.insertPosition = insertPositionOf(settings.run.insertBefore);
  } else if (key == kEchomailPathKey) {
    placement.echomailPath = settings.run.echomailPath;
  }
}

void advance(Placement& placement) {
  if (placement.insertPosition != kInsertAtEnd) ++placement.insertPosition;
}

}  // namespace quelmark
