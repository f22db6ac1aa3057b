/*
 * Joins a BBS (Renegade, Iniquity or none) and a tosser (GEcho, hpt, CrashMail or none) into one
 * Board, and picks the work to do by the two kinds. boardOf copies the choices from the settings,
 * readBbsConfiguration replaces some of them with what Renegade's own configuration says, and
 * openBoardFiles then opens the files and lists them; the steps build on each other in that order.
 * BbsState and GechoState carry the open files from step to step, while what hpt and CrashMail
 * need stays in the Board itself. readBoardReadOnly runs the whole sequence once, to collect the
 * names a board already uses.
 */
#include "board/board.h"

#include <memory>

#include "bbs/listing.h"
#include "platform/durable.h"
#include "platform/overlay.h"
#include "platform/paths.h"
#include "text/helpers.h"
#include "tosser/listing.h"

namespace quelmark {

namespace {

// The file `name` in the DOS directory `directory`, found as an open finds it.
BoardFile fileOf(const PathMap& paths, const Text& directory, const char* dosName,
                 const char* name) {
  return {dosName, resolvePath(paths, addTrailingBackslash(directory) + name).path};
}

}  // namespace

// Only a first filling: the echomail path is replaced for Renegade by readBbsConfiguration, and
// the record count and file list stay unset until openBoardFiles.
Board boardOf(const Settings& settings) {
  Board board;
  board.bbsKind = settings.run.bbsKind;
  board.tosserKind = settings.run.tosserKind;
  board.bbsPath = settings.run.bbsPath;
  board.tosserPath = settings.run.tosserPath;
  board.echomailPath = settings.run.echomailPath;
  board.connections = settings.connections;
  return board;
}

const char* bbsFileName(BbsKind kind) {
  switch (kind) {
    case BbsKind::renegade:
      return kMessageBasesName;
    case BbsKind::iniquity:
      return kMessageAreasName;
    case BbsKind::none:
      break;
  }
  return "";
}

// An exact match on the DOS name alone, so a path in front of it or other letter case gives false.
bool isBoardFileName(std::string_view dosName) {
  for (const char* name : {kMessageBasesName, kMessageAreasName, kGechoAreaFileName,
                           kGechoIndexName, kHptConfigName, kHptAreasName, kCrashmailConfigName}) {
    if (dosName == name) return true;
  }
  return false;
}

// False means that the board is not Renegade and nothing was touched, not that reading failed.
// Iniquity's configuration is loaded elsewhere, in boardFilePaths by a call of its own.
bool readBbsConfiguration(Board& board, BbsState& bbs, const Settings& settings) {
  if (board.bbsKind != BbsKind::renegade) return false;
  loadRenegadeConfig(bbs, settings);
  board.configFile =
      fileOf(settings.paths, board.bbsPath, kRenegadeConfigName, kRenegadeConfigName);
  board.renegadeLayout = bbs.renegadeConfig.layout;
  // Overwrites the path boardOf took from the settings, so boardOf has to come first.
  board.echomailPath = bbs.renegadeMessageRoot;
  // An empty field names no folder: the backslash it would gain makes it
  // the root of drive C:, no place to put a base's files.
  if (!bbs.renegadeConfig.messageDirectory().empty()) {
    board.messageFilesDirectory = bbs.renegadeMessageDirectory;
  }
  return true;
}

void openBoardFiles(Board& board, BbsState& bbs, GechoState& gecho, const Settings& settings) {
  // The count as the files are opened; firstInsertPosition works out the end of the file from it.
  board.bbsRecords = openBbsFiles(bbs, settings);
  if (board.bbsKind == BbsKind::iniquity) {
    // Iniquity has one constant for the name shown and another for the file looked up, where
    // Renegade uses the same for both.
    board.configFile =
        fileOf(settings.paths, board.bbsPath, kIniquityConfigName, kIniquityConfigFile);
  }
  switch (board.tosserKind) {
    case TosserKind::none:
      break;
    case TosserKind::gecho:
      openGechoFiles(gecho, settings);
      break;
    case TosserKind::hpt:
    case TosserKind::crashmail:
      openLinuxTosser(board.linuxTossers, board.tosserKind, settings);
      break;
  }
  // Comes last because the list takes in only files that are open by now, and the hpt and
  // CrashMail entries are drawn from the linuxTossers filled just above.
  board.files = openBoardFilesOf(board, bbs, gecho);
}

void closeBoardFiles(BbsKind bbsKind, TosserKind tosserKind, BbsState& bbs, GechoState& gecho) {
  closeBbsFiles(bbs, bbsKind);
  switch (tosserKind) {
    case TosserKind::none:
      break;
    case TosserKind::gecho:
      closeGechoFiles(gecho);
      break;
    case TosserKind::hpt:
    case TosserKind::crashmail:
      break;  // each write is whole
  }
}

// Only GEcho has a record offset to give back. An empty result for the other kinds means that
// nothing was appended here, not that an append failed.
std::optional<std::uint32_t> appendTosserArea(TosserKind kind, GechoState& gecho,
                                              const ConnectionList& connections) {
  switch (kind) {
    case TosserKind::none:
      break;
    case TosserKind::gecho:
      appendGechoArea(gecho, connections);
      return gecho.indexEntry.recordOffset();
    case TosserKind::hpt:
    case TosserKind::crashmail:
      break;  // appendLinuxTosserArea, which takes the base's area
  }
  return std::nullopt;
}

const char* tosserAreaFileName(TosserKind kind) {
  switch (kind) {
    case TosserKind::none:
      break;
    case TosserKind::gecho:
      return kGechoAreaFileName;
    case TosserKind::hpt:
      return kHptAreasName;
    case TosserKind::crashmail:
      return kCrashmailConfigName;
  }
  return "";
}

// Turns kInsertAtEnd into a real position, counted from 1: with 32,000 records the end is 32,001,
// and with an empty file it is 1. Call it after openBoardFiles, which sets the count. Without a
// BBS the asked value goes back unchanged, even kInsertAtEnd.
std::int32_t firstInsertPosition(const Board& board, std::int32_t asked) {
  if (board.bbsKind == BbsKind::none || asked != kInsertAtEnd) return asked;
  return static_cast<std::int32_t>(board.bbsRecords + 1);
}

std::vector<BoardFile> openBoardFilesOf(const Board& board, const BbsState& bbs,
                                        const GechoState& gecho) {
  std::vector<BoardFile> files;
  if (board.bbsKind == BbsKind::renegade && bbs.messageBases.isOpen()) {
    files.push_back({kMessageBasesName, bbs.messageBases.hostPath()});
  }
  if (board.bbsKind == BbsKind::iniquity && bbs.messageAreas.isOpen()) {
    files.push_back({kMessageAreasName, bbs.messageAreas.hostPath()});
  }
  switch (board.tosserKind) {
    case TosserKind::none:
      break;
    case TosserKind::gecho:
      if (gecho.areaFile.isOpen()) {
        files.push_back({kGechoAreaFileName, gecho.areaFile.hostPath()});
        files.push_back({kGechoIndexName, gecho.index.hostPath()});
      }
      break;
    case TosserKind::hpt:
    case TosserKind::crashmail:
      for (const TosserFile& file : tosserFilesOf(board.linuxTossers, board.tosserKind)) {
        files.push_back({file.dosName, file.hostPath});
      }
      break;
  }
  return files;
}

namespace {

// Unlike fileOf, which takes the path whatever the lookup reports, this raises a Stop with the
// lookup's error code, and it makes the path absolute.
BoardFile namedFile(const Settings& settings, const Text& directory, const char* name) {
  HostPath host = resolvePath(settings.paths, addTrailingBackslash(directory) + name);
  if (host.error != 0) raiseStop(host.error);
  return {name, absolutePath(host.path)};
}

}  // namespace

// Works out the paths without openBoardFiles, in the order openBoardFilesOf uses: the BBS file
// first, then the tosser's. Renegade with GEcho gives three entries, a board with neither BBS nor
// tosser none. The configuration has to be read first, since it names the data directory.
std::vector<BoardFile> boardFilePaths(Board& board, BbsState& bbs, const Settings& settings) {
  std::vector<BoardFile> files;
  readBbsConfiguration(board, bbs, settings);
  if (board.bbsKind == BbsKind::renegade) {
    files.push_back(namedFile(settings, bbs.renegadeDataDirectory, kMessageBasesName));
  }
  if (board.bbsKind == BbsKind::iniquity) {
    loadIniquityConfig(bbs, settings);
    files.push_back(namedFile(settings, bbs.iniquityConfig.dataDirectory(), kMessageAreasName));
  }
  switch (board.tosserKind) {
    case TosserKind::none:
      break;
    case TosserKind::gecho:
      files.push_back(namedFile(settings, board.tosserPath, kGechoAreaFileName));
      files.push_back(namedFile(settings, board.tosserPath, kGechoIndexName));
      break;
    case TosserKind::hpt:
    case TosserKind::crashmail:
      for (const TosserFile& file : tosserFilePaths(settings, board.tosserKind)) {
        files.push_back({file.dosName, file.hostPath});
      }
      break;
  }
  return files;
}

// Gives two entries for each mapped drive, the folder as configured and its absolute form, and
// does not remove equal ones. A relative drive hangs from the current directory: "c" under "/bbs"
// becomes "/bbs/c".
std::vector<std::string> driveFolders(const Settings& settings) {
  std::vector<std::string> folders;
  for (const std::optional<std::string>& drive : settings.paths.drives) {
    if (!drive) continue;
    std::string folder =
        drive->starts_with("/") ? *drive : settings.paths.currentDir + "/" + *drive;
    folders.push_back(folder);
    folders.push_back(absolutePath(folder));
  }
  return folders;
}

// Reads through handles of its own, opened on the paths of the files in use, so the callers'
// handles are left as they are. A file that has no path or does not open is passed over without an
// error, and its callback is simply not called.
void scanTakenNames(const Board& board, const BbsState& bbs, const GechoState& gecho,
                    const NameVisit& fileName, const NameVisit& tag, const NameVisit& messagePath) {
  const DataFile& bbsFile =
      board.bbsKind == BbsKind::iniquity ? bbs.messageAreas : bbs.messageBases;
  DataFile reader;
  if (board.bbsKind != BbsKind::none && !bbsFile.hostPath().empty() &&
      reader.openReadOnly(bbsFile.hostPath()) == 0) {
    forEachFileName(reader, board.bbsKind, bbs.renegadeConfig.layout,
                    [&](std::uint64_t index, const Text& name, const Text& path) {
                      fileName(index, name);
                      // An empty messagePath means that the caller does not want the paths;
                      // calling it unchecked would throw.
                      if (messagePath) messagePath(index, path);
                    });
  }
  switch (board.tosserKind) {
    case TosserKind::none:
      break;
    case TosserKind::gecho: {
      DataFile areas;
      // Records may be longer than the structure decoded here, but not shorter, or fields would be
      // read from beyond a record's end.
      if (gecho.headerSize >= GechoAreaFileHeader::kSize &&
          gecho.recordSize >= GechoAreaRecord::kSize && !gecho.areaFile.hostPath().empty() &&
          areas.openReadOnly(gecho.areaFile.hostPath()) == 0) {
        GechoAreaFileHeader header{gecho.headerSize, gecho.recordSize, gecho.connectionSlots};
        forEachGechoAreaRecord(
            areas, header, [&](std::uint64_t index, std::uint64_t, const GechoAreaRecord& area) {
              tag(index, area.areaName());
            });
      }
      break;
    }
    case TosserKind::hpt:
    case TosserKind::crashmail: {
      // These tags are already in memory, so no file is read, and the index is the place in this
      // list.
      const std::vector<std::string>& tags = tosserTagsOf(board.linuxTossers);
      for (std::size_t i = 0; i < tags.size(); ++i) tag(i, Text(tags[i]));
      break;
    }
  }
}

// A Stop is not passed on but kept in reading.stop, and whatever was collected before it stays in
// the reading, so look at stop before relying on the names being complete. Tags and message paths
// are stored in upper case, so "Net.Chat" and "NET.CHAT" become the same entry; file names keep
// their spelling and order.
void readBoardReadOnly(BoardReading& reading, const Text& settingsName) {
  Settings& settings = reading.settings;
  Overlay overlay;
  settings.paths.overlay = &overlay;
  auto bbs = std::make_unique<BbsState>();
  auto gecho = std::make_unique<GechoState>();
  try {
    readSettingsFile(settings, settingsName);
    reading.board = boardOf(settings);
    readBbsConfiguration(reading.board, *bbs, settings);
    openBoardFiles(reading.board, *bbs, *gecho, settings);
    scanTakenNames(
        reading.board, *bbs, *gecho,
        [&](std::uint64_t, const Text& name) { reading.fileNames.push_back(name); },
        [&](std::uint64_t, const Text& name) { reading.tags.insert(upperCase(name).str()); },
        // Only a board without a tosser needs them to know its areas.
        reading.board.tosserKind != TosserKind::none
            ? NameVisit{}
            : [&](std::uint64_t,
                  const Text& path) { reading.messagePaths.insert(upperCase(path).str()); });
    closeBoardFiles(reading.board.bbsKind, reading.board.tosserKind, *bbs, *gecho);
  } catch (const Stop& stop) {
    reading.stop = stop;
  }
  // The overlay ends with this function while the settings live on in the reading, so the pointer
  // must not stay. A Stop gets here too, because the catch does not rethrow.
  settings.paths.overlay = nullptr;
}

}  // namespace quelmark
