// quelmark-import: turns a network's echolists into base.lst lines, each
// area with a file name that is unique on the board, and tells what it
// passed over and why. It reads the board as a run would, and writes
// nothing.
#ifndef QUELMARK_IMPORT_IMPORT_H_
#define QUELMARK_IMPORT_IMPORT_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "import/import_lists.h"
#include "platform/overlay.h"
#include "platform/stop.h"
#include "text/text.h"

namespace quelmark {

struct ImportRequest {
  std::optional<ListFormat> format;  // from the content when absent
  std::vector<std::string> lists;    // host paths, taken as given
  // The run folder's settings file; quelmark.ini of the current directory
  // when absent. Relative paths in it start from its folder.
  std::optional<std::string> settingsFile;
  bool useBoard = true;
};

struct ImportedArea {
  Text tag;          // upper-cased
  Text fileName;     // unique in its first 8 characters, without case
  Text description;  // at most 40 characters
};

struct ImportResult {
  std::vector<ImportedArea> areas;  // for standard output when exitCode is 0
  // The summary's last line, "N areas written, ...", for the caller to give
  // once the lines are written.
  std::string totals;
  int exitCode = 0;
  // Why the board could not be read, for the line in the host's words that
  // a run gives below its error line; `boardStop.code` is 0 when it could.
  StopState boardStop;
  std::optional<PathFailure> boardFailure;
};

// Every message goes to `summary`, safe to show on a terminal; the totals
// come back in the result. `currentDir` is the process's current directory.
ImportResult importLists(const ImportRequest& request, const std::string& currentDir,
                         std::ostream& summary);

// TAG FILENAME Description, without a line end.
std::string baseListLine(const ImportedArea& area);

}  // namespace quelmark

#endif  // QUELMARK_IMPORT_IMPORT_H_
