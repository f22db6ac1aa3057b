// The board's case of the tossers that run on the Linux host, hpt and
// CrashMail II: a configuration on the host that each new base becomes an
// area of, beside its message directory as a host path.
#ifndef QUELMARK_BOARD_LINUX_TOSSERS_H_
#define QUELMARK_BOARD_LINUX_TOSSERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "bbs/bbs.h"
#include "crashmail/crashmail.h"
#include "hpt/hpt.h"
#include "settings/baselist.h"
#include "settings/settings.h"
#include "text/text.h"

namespace quelmark {

// DOS names of a backup's copies of the tossers' files.
inline constexpr const char* kHptConfigName = "HPT.CFG";
inline constexpr const char* kHptAreasName = "HPTAREAS.CFG";
inline constexpr const char* kCrashmailConfigName = "CRASHMAL.PRF";

bool isLinuxTosser(TosserKind kind);

// What a run does with the tosser of the kind in use, once read.
struct LinuxTossers {
  HptWriter hpt;
  CrashmailWriter crashmail;
  // The tags as the open read them: a dry run adds its areas to the
  // writer's configuration, and they are not the board's.
  std::vector<std::string> tagsAtOpen;
};

// One new area, as the run will write it.
struct TosserArea {
  std::string tag;
  std::string directory;  // the message directory, an absolute host path
  NodeAddress aka;        // ours
  std::uint8_t group = 0;
  std::string description;         // without colour codes, cut as GEcho's comment
  std::vector<NodeAddress> links;  // the first is the uplink
};

// Reads the configuration of TOSSERCONFIG (and for hpt where TOSSERAREAS
// puts our file): both host paths, a relative one taken from the run
// folder. Under an overlay of the paths nothing will be written.
void openLinuxTosser(LinuxTossers& tossers, TosserKind kind, const Settings& settings);

// The area of one base: our address is the base's AKA in the board's
// address table (RENEGADE.DAT's), else TOSSERAKA; an address there is none
// of stops with 19.
TosserArea tosserAreaOf(BbsKind bbsKind, const BbsState& bbs, const Settings& settings,
                        const BaseSettings& base, const BaseLine& fields, const Text& messagePath);

// Every check before the first write (each stops with 19 naming the tag,
// address, file and line); then, for hpt with areas to add, our areas file
// made empty where it is missing, so that a backup can take it as it was
// before the run. The board's files are to be noted again after it.
void checkTosserAreas(LinuxTossers& tossers, TosserKind kind, const std::vector<TosserArea>& areas);

// Writes the area; gives the lines it added, for the dry run's report.
std::vector<std::string> appendLinuxTosserArea(LinuxTossers& tossers, TosserKind kind,
                                               const TosserArea& area);

struct TosserFile {
  const char* dosName;
  std::string hostPath;
};
// The tosser's files a run may change, for the backup.
std::vector<TosserFile> tosserFilesOf(const LinuxTossers& tossers, TosserKind kind);

// The same as the settings name them now, whether the files exist or not.
std::vector<TosserFile> tosserFilePaths(const Settings& settings, TosserKind kind);

// The tags of the tosser's areas as the open read them (every area of
// every file for hpt).
const std::vector<std::string>& tosserTagsOf(const LinuxTossers& tossers);

// What asks the uplink's areafix for new areas, ready to paste into a
// netmail to it: a "+TAG" line each. A run writes it to areafix.txt in the
// run folder.
inline constexpr const char* kAreafixFileName = "areafix.txt";
std::string areafixText(const std::vector<std::string>& tags);

}  // namespace quelmark

#endif  // QUELMARK_BOARD_LINUX_TOSSERS_H_
