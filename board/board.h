// The board: which BBS package and tosser, which of their files a run
// writes, where new message directories go and which nodes get each area.
// The settings resolve to a Board once; the run, the dry run, the importer
// and the backup all ask it rather than the settings or the formats.
//
// A tosser kind is one case in each switch of board.cpp, beside its codec
// room below.
#ifndef QUELMARK_BOARD_BOARD_H_
#define QUELMARK_BOARD_BOARD_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/bbs.h"
#include "board/linux_tossers.h"
#include "platform/stop.h"
#include "settings/settings.h"
#include "text/text.h"
#include "tosser/gecho.h"

namespace quelmark {

// A board file a run opened for writing.
struct BoardFile {
  std::string dosName;
  std::string hostPath;  // absolute
};

struct Board {
  BbsKind bbsKind = BbsKind::none;
  TosserKind tosserKind = TosserKind::none;
  Text bbsPath;     // where RENEGADE.DAT or iniquity.dat is
  Text tosserPath;  // where the tosser's files are
  // With Renegade, once RENEGADE.DAT is read.
  std::optional<RenegadeLayout> renegadeLayout;
  // Where new message directories go: ECHOMAILPATH, or with Renegade its
  // message root once RENEGADE.DAT is read.
  Text echomailPath;
  // With Renegade: where the board keeps each base's own message files
  // (RENEGADE.DAT's message directory, ending in a backslash), which a run
  // makes for each new base; none where RENEGADE.DAT names none.
  std::optional<Text> messageFilesDirectory;
  ConnectionList connections;  // the nodes every new area is sent to
  // The records of the BBS file when it was opened.
  std::uint64_t bbsRecords = 0;
  // The BBS package's configuration, RENEGADE.DAT or INIQUITY.DAT, once
  // read: the run reads it and writes nothing to it.
  std::optional<BoardFile> configFile;
  // The files a run writes, in the order a backup takes them, once open.
  std::vector<BoardFile> files;
  // hpt's or CrashMail's configuration, once read.
  LinuxTossers linuxTossers;
};

// What the settings say of the board, before any of its files is read.
Board boardOf(const Settings& settings);

// The message base file of the BBS kind ("" for none), and the file names
// a backup may hold.
const char* bbsFileName(BbsKind kind);
bool isBoardFileName(std::string_view dosName);

// The run's steps that read and open the board, in the run's order; each
// stops as the step it stands for. Under an overlay of the paths nothing is
// written and no lock is taken.
//
// With Renegade: reads RENEGADE.DAT (its layout and message root). Gives
// whether there was a file to read.
bool readBbsConfiguration(Board& board, BbsState& bbs, const Settings& settings);
// Opens the BBS file (with Iniquity iniquity.dat first), then the tosser's
// files, locked against other writers, and notes the files a run writes.
void openBoardFiles(Board& board, BbsState& bbs, GechoState& gecho, const Settings& settings);
// The kinds are those the run ends with: an override line may change them.
void closeBoardFiles(BbsKind bbsKind, TosserKind tosserKind, BbsState& bbs, GechoState& gecho);

// The tosser's half of one base: the area of the template in `gecho`
// appended, with one entry per connection slot, and its index entry. Gives
// where the area begins in the tosser's file; nothing without a tosser.
std::optional<std::uint32_t> appendTosserArea(TosserKind kind, GechoState& gecho,
                                              const ConnectionList& connections);
// The file a tosser keeps its areas in ("" for none), as reports name it.
const char* tosserAreaFileName(TosserKind kind);

// The first base's insert position: END from the settings is the end of
// the BBS file as it was opened; END in a later override line is resolved
// at each insertion. Without a BBS file the position is not used.
std::int32_t firstInsertPosition(const Board& board, std::int32_t asked);

// Where each file a run writes lies on the host as the settings and the BBS
// configuration name it now, whether it exists or not and whoever holds it:
// the only files a restore may write. Reads the BBS configuration; stops as
// the run's steps do where it cannot be read.
std::vector<BoardFile> boardFilePaths(Board& board, BbsState& bbs, const Settings& settings);
// The host folders of the mapped drives, as the settings give them and
// with their links resolved: where the things a run makes lie.
std::vector<std::string> driveFolders(const Settings& settings);

// The files of the board that are open in `bbs` and `gecho`.
std::vector<BoardFile> openBoardFilesOf(const Board& board, const BbsState& bbs,
                                        const GechoState& gecho);

// Calls `fileName` with every file name of the BBS file, `messagePath` (when
// given) with every message path of it, and `tag` with every tag of the
// tosser's areas, with their indexes from 0, as the files are on disk (read
// only, by the host paths `bbs` and `gecho` opened). A file the open did not
// get to, or whose header was refused, is passed over; a failing read stops
// with 100.
using NameVisit = std::function<void(std::uint64_t index, const Text& name)>;
void scanTakenNames(const Board& board, const BbsState& bbs, const GechoState& gecho,
                    const NameVisit& fileName, const NameVisit& tag,
                    const NameVisit& messagePath = {});

// The board as the importer and the inspector see it: read with every
// check a run makes, and nothing written.
struct BoardReading {
  Settings settings;
  Board board;
  std::vector<Text> fileNames;  // of the BBS file, in file order
  std::set<std::string> tags;   // upper-cased
  // Of the BBS file, upper-cased, on a board without a tosser only: there
  // the areas the importer gave before are known by them.
  std::set<std::string> messagePaths;
  std::optional<Stop> stop;  // where the board could not be read as a run reads it
};
// REQUIRES: reading.settings.paths.currentDir is the folder the settings
// file's relative paths start from.
void readBoardReadOnly(BoardReading& reading, const Text& settingsName);

}  // namespace quelmark

#endif  // QUELMARK_BOARD_BOARD_H_
