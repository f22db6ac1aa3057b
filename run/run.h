// One run, from the cleared screen to the closed files. All of its state is
// in Run, so a test can drive a whole run on a temporary folder.
#ifndef QUELMARK_RUN_RUN_H_
#define QUELMARK_RUN_RUN_H_

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "bbs/bbs.h"
#include "board/board.h"
#include "console/screen.h"
#include "platform/files.h"
#include "run/errorexit.h"
#include "settings/baselist.h"
#include "settings/settings.h"
#include "text/text.h"
#include "tosser/gecho.h"

namespace quelmark {

// The pauses that pace a run.
inline constexpr int kStepPause = 320;
inline constexpr int kBasePause = 100;

// What one base line did, for the dry run's report: each step as it is
// done, so that a base the run stops in shows what was written for it.
struct BaseOutcome {
  BaseLine fields;
  Text messagePath;
  std::size_t messagePathLength = 0;           // joined, before the cut to its field
  BbsKind bbsKind = BbsKind::none;             // the BBS file it goes into
  TosserKind tosserKind = TosserKind::none;    // the tosser it goes to
  std::int32_t insertPosition = 0;             // the position asked for
  std::uint64_t bbsRecord = 0;                 // its place in the BBS file, from 1; 0 without one
  std::optional<std::uint16_t> qwkConference;  // with Renegade
  std::optional<std::uint32_t> tosserOffset;   // where its area record begins
  // hpt's or CrashMail's lines it added, once written.
  std::optional<std::vector<std::string>> tosserLines;
  bool directoryDone = false;  // the directory step, whether it made one or not
  bool directoryCreated = false;
  std::uint32_t parentsCreated = 0;  // the missing directories above it made first
  // With Renegade: the message files made (their DOS names), and whether
  // that step was done.
  std::vector<Text> messageFilesMade;
  bool messageFilesDone = false;
  bool finished = false;  // every step done
  BaseSettings settings;  // what its record was filled from
  // With Renegade, what its record holds where the board's defaults may
  // have filled it: the origin line and the AKA index.
  Text recordOrigin;
  std::uint8_t recordAka = 0;
};

// Where the next base goes: the run's own values, which the board resolves
// and the list moves on; the settings keep what the lines gave.
struct Placement {
  // In the BBS file, counted from 1: END resolved once at the open, one on
  // per base, and anew from each INSERTBEFORE line.
  std::int32_t insertPosition = kInsertAtEnd;
  // Where message directories go: the board's, then each ECHOMAILPATH line's.
  Text echomailPath;
};

// An override line for the next base; where it gives INSERTBEFORE or
// ECHOMAILPATH, `placement` takes the new value from there on.
void takeOverrideLine(Settings& settings, Placement& placement, const Text& line);
// After each base: one record on. END met in an override line stays END:
// it is resolved at each insertion.
void advance(Placement& placement);

struct Run {
  Screen screen;
  Settings settings;
  Board board;
  BbsState bbs;
  GechoState gecho;
  StopState stop;
  BackupState backup;
  TextFile baseList;
  // The list was read through once: its wide INSERTBEFORE lines are noted.
  bool baseListCounted = false;
  Placement placement;
  std::uint32_t baseTotal = 0;
  std::uint32_t basesDone = 0;
  // The tags of hpt's or CrashMail's areas written, for the uplink's areafix.
  std::vector<std::string> areasAdded;
  // Waits the given milliseconds; the real one first brings the terminal
  // up to the screen model. Tests pass one that does not sleep.
  std::function<void(int)> wait = [](int) {};
  // Collects what each base did when set.
  std::vector<BaseOutcome>* outcomes = nullptr;
  // For each base line, the bases of the run of insertions it begins
  // (planInsertionRuns): one shift of the tail makes room for all of them.
  std::vector<std::uint32_t> insertionRuns;
  // Each record inserted by itself, the tail moved once per base: the
  // reference that the tests hold the runs of bases to.
  bool insertOneByOne = false;
};

// Before each write to `screen`, and at its checkNow(), a break signal
// that has set `flag` since is taken: "^C" and a line end are written and
// the run stops with 255. A null flag watches nothing.
void watchBreak(Screen& screen, volatile std::sig_atomic_t* flag);

// The whole run after start-up; every failure leaves it as a Stop.
void runBaseList(Run& run);
// Every step of one base line.
void processBaseLine(Run& run, const Text& line);
// Reads the list once more, with the settings as the adding pass will have
// them at each base, for the runs of bases that go in one after another at
// one place in the BBS file; leaves the list rewound.
std::vector<std::uint32_t> planInsertions(Run& run);
// Creates the one directory of the message path unless an entry of that
// name exists (true when it made one); a missing parent stops the run with 3.
// A begun backup notes the directory before it is made.
bool ensureMessageDirectory(const PathMap& paths, const Text& messagePath,
                            BackupState* backup = nullptr);
// The same with every missing directory on the way, for a tosser on the
// host that cannot make them itself.
// Counts in `parentsMade` the ones above the last.
bool ensureMessageDirectoryTree(const PathMap& paths, const Text& messagePath, BackupState* backup,
                                std::uint32_t& parentsMade);

// Every area the list will add, with the settings each base will have:
// what the tossers on the host check before the first write. Leaves the
// list rewound.
std::vector<TosserArea> planTosserAreas(Run& run);
// Writes areafix.txt of the areas added so far (not in a dry run).
void writeAreafixFile(Run& run);

// Renegade's own files of a base, FILENAME.HDR, .DAT and .SCN (the file
// name upper-cased), made empty in the board's message directory where no
// file of that name exists in any case; gives the DOS names of those it
// made. One that cannot be made stops the run with the host's code. A
// begun backup notes each file before it is made.
std::vector<Text> ensureMessageFiles(const PathMap& paths, const Text& messageDirectory,
                                     const Text& fileName, BackupState* backup = nullptr);

}  // namespace quelmark

#endif  // QUELMARK_RUN_RUN_H_
