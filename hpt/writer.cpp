// The run's writing into hpt's files, under hpt's own lock.
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "hpt/hpt.h"
#include "platform/config_file.h"
#include "platform/paths.h"
#include "platform/stop.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

// How long a write waits for hpt to let go of its lock, in steps of 100 ms.
constexpr int kLockWaitSteps = 300;

// Looks without taking the lock. A config without a LockFile has no lock to respect, so it counts
// as free.
bool lockHeld(const HptConfig& config) {
  if (config.lockFile.empty()) return false;
  if (config.advisoryLock > 0) return byteLockHeld(config.lockFile);
  return ::access(config.lockFile.c_str(), F_OK) == 0;
}

// A lock file left by a killed hpt looks the same as one in use, so the message names both and
// shows the path to look at.
[[noreturn]] void stopBusy(const HptConfig& config) {
  raiseStop(stopcode::kTosserBusy,
            "hpt is running, or a killed one left its lock file " + shownPath(config.lockFile));
}

// hpt's lock, as hpt takes it, held while our files change.
class HptLock {
 public:
  // Tries first and waits afterwards, so a free lock costs no delay. Steps 0 to 300 make 301 tries
  // with 300 waits between them, 30 seconds in all, before the stop.
  HptLock(const HptConfig& config, const std::function<void(int)>& wait) {
    if (config.lockFile.empty()) return;
    for (int step = 0;; ++step) {
      int error =
          config.advisoryLock > 0 ? byteLock_.take(config.lockFile) : flag_.take(config.lockFile);
      if (error == 0) return;
      // EEXIST and EAGAIN mean that someone holds the lock, which may pass. Waiting would not cure
      // another error, such as a missing folder, so it stops at once.
      if (error != EEXIST && error != EAGAIN) {
        raiseStop(stopcode::kTosserBusy,
                  "Cannot take hpt's lock " + config.lockFile + ": " + std::strerror(error));
      }
      if (step == kLockWaitSteps) stopBusy(config);
      wait(100);
    }
  }

 private:
  // The config decides which of the two is taken. Being members, they give the lock back when the
  // HptLock goes out of scope, also when a Stop is thrown during the write.
  FlagFile flag_;
  ByteLock byteLock_;
};

// A last line without its line end gets one first, or the new line would run on from it: "a" and
// "b" give "a\nb\n".
std::string withLine(std::string content, const std::string& line) {
  if (!content.empty() && content.back() != '\n') content.push_back('\n');
  return content + line + "\n";
}

// A missing file is the normal start, before the first area. Other errors must stop: taken as
// empty, an unreadable file would be replaced by the new line alone.
std::string readOrEmpty(const std::string& file) {
  std::string content;
  int error = readWholeFile(file, content);
  if (error == ENOENT) return {};
  if (error != 0) {
    raiseStop(stopcode::kTosserConfig,
              "Cannot read " + shownPath(file) + ": " + std::strerror(error));
  }
  return content;
}

void replace(const std::string& file, const std::string& content) {
  if (int error = replaceFileContent(file, content, file + ".quelmark-new"); error != 0) {
    raiseStop(hostErrorCode(error, file));
  }
}

}  // namespace

// The config is read before the lock is looked at, because it names the lock file. A held lock
// stops here without waiting, in a dry run too.
void openHptWriter(HptWriter& writer, const std::string& mainFile, const std::string& areasFile,
                   bool dryRun) {
  writer.mainFile = mainFile;
  writer.areasFile = areasFile;
  writer.dryRun = dryRun;
  writer.config = readHptConfig(mainFile, areasFile);
  if (lockHeld(writer.config)) stopBusy(writer.config);
}

// Stops at the first problem and changes nothing, so a whole list can be refused before its first
// area is appended. It relies on the config that openHptWriter read.
void checkHptAreas(const HptWriter& writer, const std::vector<HptNewArea>& areas) {
  const HptConfig& config = writer.config;
  auto refuse = [](const std::string& why) { raiseStop(stopcode::kTosserConfig, why); };
  if (!areas.empty()) {
    // Our file is replaced whole, and the main file too where it gains our include.
    for (const std::string* file : {&writer.areasFile, &writer.mainFile}) {
      // A main file that already includes ours is not rewritten, so it need not be replaceable.
      if (file == &writer.mainFile && config.includesAreasFile) continue;
      if (std::string problem = replacementProblem(*file); !problem.empty()) {
        refuse(shownPath(*file) + ": " + problem);
      }
    }
  }
  // Upper-cased keys make FSX_GEN and fsx_gen the same tag. emplace keeps the first entry, so the
  // message names the first place where a tag stands.
  std::map<std::string, const HptArea*> tags;
  for (const HptArea& area : config.areas) tags.emplace(upperCaseString(area.tag), &area);
  std::map<std::string, std::size_t> ours;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const HptNewArea& area = areas[i];
    if (std::string problem = hptTagProblem(area.tag, config.commentChar); !problem.empty()) {
      refuse(area.tag + ": " + problem);
    }
    if (auto at = tags.find(upperCaseString(area.tag)); at != tags.end()) {
      refuse(area.tag + " is already an area: " + describePlace(at->second->at));
    }
    if (auto [at, fresh] = ours.emplace(upperCaseString(area.tag), i); !fresh) {
      refuse(area.tag + " stands twice in the list, which hpt refuses");
    }
    if (std::string problem = hptPathProblem(area.path); !problem.empty()) {
      refuse(area.tag + ": its directory " + area.path + ": " + problem);
    }
    if (std::string problem = hptGroupProblem(area.group); !problem.empty()) {
      refuse(area.tag + ": the group: " + problem);
    }
    bool known = false;
    for (const NodeAddress& address : config.addresses) known = known || address == area.aka;
    if (!known) {
      refuse(area.tag + ": our address " + formatAddress(area.aka) + " is no Address of " +
             shownPath(writer.mainFile));
    }
    for (const NodeAddress& link : area.links) {
      bool defined = false;
      for (const NodeAddress& address : config.links) defined = defined || address == link;
      if (!defined) {
        refuse(area.tag + ": the link " + formatAddress(link) + " has no Link in " +
               shownPath(writer.mainFile));
      }
    }
  }
}

// The lock is held from the first read to the last replacement, so both files change under one
// lock. A dry run takes no lock and builds the new contents in memory.
void appendHptArea(HptWriter& writer, const HptNewArea& area) {
  const std::string line = hptAreaLine(area);
  if (writer.dryRun) {
    // Read just once: later areas of a dry run must add to the content built so far, since the
    // file itself does not change.
    if (!writer.areasContent) writer.areasContent = readOrEmpty(writer.areasFile);
    writer.areasContent = withLine(*writer.areasContent, line);
    if (!writer.config.includesAreasFile && !writer.includeAdded) {
      writer.mainContent = withLine(readOrEmpty(writer.mainFile), hptIncludeLine(writer.areasFile));
      writer.includeAdded = true;
    }
    writer.linesAdded.push_back(line);
    return;
  }
  HptLock lock(writer.config, writer.wait);
  // hpt's areafix may have rewritten our file since: its lines now, and none
  // of them our tag.
  std::string content = readOrEmpty(writer.areasFile);
  // Checked again under the lock, because writer.config dates from the opening and does not know
  // the areas added since.
  for (const HptArea& old : readHptAreasFile(writer.areasFile, writer.config.commentChar)) {
    if (upperCaseString(old.tag) == upperCaseString(area.tag)) {
      raiseStop(stopcode::kTosserConfig,
                area.tag + " is already an area: " + describePlace(old.at));
    }
  }
  // Our file goes first, so that the include line added below names a file that exists.
  replace(writer.areasFile, withLine(content, line));
  // Recorded before the main file is touched: the line is already written, even if adding the
  // include then stops.
  writer.linesAdded.push_back(line);
  if (!writer.config.includesAreasFile && !writer.includeAdded) {
    replace(writer.mainFile,
            withLine(readOrEmpty(writer.mainFile), hptIncludeLine(writer.areasFile)));
    // Set after the replacement succeeded, so the include is added once for many areas, and a
    // failed try leaves it to be added by a later call.
    writer.includeAdded = true;
  }
}

}  // namespace quelmark
