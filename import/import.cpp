#include "import/import.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "bbs/bbs.h"
#include "board/board.h"
#include "import/import_names.h"
#include "platform/paths.h"
#include "platform/stop.h"
#include "settings/settings.h"
#include "text/glyphs.h"
#include "text/helpers.h"
#include "tosser/gecho.h"

namespace quelmark {

namespace {

constexpr std::size_t kTagField = GechoAreaRecord::kAreaNameLength;
constexpr std::size_t kDescriptionField = kDescriptionLength;
constexpr std::size_t kShownLine = 60;

std::string shownLine(const Text& line) {
  std::string shown = shownSafely(line.first(kShownLine).view());
  return line.size() > kShownLine ? shown + "..." : shown;
}

// Why a tag cannot go to the tosser, or nothing.
std::optional<std::string_view> tagFault(const Text& tag) {
  if (!isTagStart(tag[0])) return "the tag does not begin with a letter or a digit";
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (tag.byteAt(i) <= ' ' || tag.byteAt(i) >= 0x7F) {
      return "the tag holds a character a tag cannot hold";
    }
  }
  if (tag.size() > kTagField) return "the tag is longer than the tosser's 50 characters";
  return std::nullopt;
}

// The description as base.lst can carry it: no control character (a
// Ctrl-Z would end the list), at most what the BBS record holds.
Text descriptionOf(const Text& written, const Text& tag, bool& cut) {
  Text description;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written.byteAt(i) >= ' ' && written.byteAt(i) != 0x7F) description.push(written[i]);
  }
  cut = description.size() > kDescriptionField;
  description = description.first(kDescriptionField);
  while (!description.empty() && description.back() == ' ') description.popBack();
  if (description.empty()) {
    // Nothing of it is left (control bytes, blanks): the tag stands for it,
    // as for a tag alone, and is cut to the field as it would be.
    cut = tag.size() > kDescriptionField;
    description = tag.first(kDescriptionField);
  }
  return description;
}

// The message directories already on the board, found through the path
// module's lookup, whose index reads each directory once, so that a name is a
// hash probe and not a directory scan.
class MessageDirectories {
 public:
  explicit MessageDirectories(const PathMap& paths) : paths_(paths) {}

  // Whether the directory that a run makes for the file name `name` under
  // `echomailPath` exists already, without regard to case. False where the
  // message path is cut (at 40 characters, or to 8.3 where the path lacks
  // its backslash): that directory is not the name's own, the next number's
  // would be the same one, and the dry run warns of such a path.
  bool holds(const Text& echomailPath, const Text& name) const {
    const Text directory = stripTrailingBackslash(buildMessagePath(echomailPath, name));
    std::string_view path = directory.view();
    std::string_view leaf = path;
    if (std::size_t separator = path.find_last_of("\\/"); separator != std::string_view::npos) {
      leaf = path.substr(separator + 1);
    } else if (path.size() >= 2 && path[1] == ':') {
      leaf = path.substr(2);  // C:NAME, in the drive's own directory
    }
    if (!leaf.ends_with(name.view()) || cutToDosName(leaf) != leaf) return false;
    return fileExists(paths_, directory);
  }

 private:
  const PathMap& paths_;
};

class Importer {
 public:
  Importer(std::ostream& summary, FileNameBook& names, const BoardReading* board)
      : summary_(summary), names_(names), board_(board) {}

  // False when the list is refused; its message is written. A list that
  // cannot be read stops with its code.
  bool importList(const std::string& path, std::optional<ListFormat> format);
  std::vector<ImportedArea>& areas() { return areas_; }
  std::string totals() const;

 private:
  void note(const std::string& where, const std::string& what) {
    summary_ << where << ": " << what << '\n';
  }
  void skip(const std::string& where, const Text& tag, std::string_view why) {
    ++skipped_;
    note(where, "skipped " + shownLine(tag) + ": " + std::string(why));
  }
  void take(const std::string& where, const ListLine& line);

  std::ostream& summary_;
  FileNameBook& names_;
  const BoardReading* board_;
  std::vector<ImportedArea> areas_;
  std::map<std::string, std::string> seen_;  // tag to where it was first
  std::uint64_t skipped_ = 0;
  std::uint64_t notAreas_ = 0;
};

bool Importer::importList(const std::string& path, std::optional<ListFormat> format) {
  const std::string name = shownSafely(path);
  std::error_code ignored;
  const std::filesystem::file_status entry = std::filesystem::status(path, ignored);
  if (std::filesystem::is_directory(entry)) {
    summary_ << "quelmark-import: " << name << " is a directory, not a list\n";
    return false;
  }
  // A pipe (/dev/stdin from a pipe too) or a device is never waited on.
  if (std::filesystem::exists(entry) && !std::filesystem::is_regular_file(entry)) {
    const char* kind =
        std::filesystem::is_fifo(entry) ? "a FIFO (named pipe)"
        : std::filesystem::is_character_file(entry) || std::filesystem::is_block_file(entry)
            ? "a device"
            : "not a regular file";
    summary_ << "quelmark-import: " << name << " is " << kind
             << ", not a list: save the list to a file and give its name\n";
    return false;
  }
  TextFile list;
  if (std::int16_t error = list.openReadOnly(path); error != 0) raiseStop(error);
  // Lists joined with cat keep each one's end-of-file mark between them.
  list.readPastInnerCtrlZ();
  ListSurvey survey = surveyList(list);
  if (survey.fileEchoLine != 0) {
    summary_ << "quelmark-import: " << name << " is a file-echo list (line " << survey.fileEchoLine
             << ": Area TAG 0 ! Description): its areas are file areas, not message areas\n";
    return false;
  }
  list.rewind();
  ListFormat read = format.value_or(survey.format);
  summary_ << name << ": read as " << listFormatName(read) << (format ? "" : " (by its content)")
           << '\n';
  bool anyArea = false;
  std::size_t droppedNoted = 0;
  readList(list, read, [&](const ListLine& line) {
    std::string where = name + ":" + std::to_string(line.number);
    for (const auto& dropped = list.droppedCtrlZLines();
         droppedNoted < dropped.size() && dropped[droppedNoted] <= line.number; ++droppedNoted) {
      note(name + ":" + std::to_string(dropped[droppedNoted]),
           "a Ctrl-Z (a DOS end-of-file mark) with more of the list after it: dropped, and the "
           "reading goes on");
    }
    switch (line.kind) {
      case ListLine::Kind::blank:
        return;
      case ListLine::Kind::comment:
        ++notAreas_;
        return note(where, "not an area (a comment or banner): " + shownLine(line.text));
      case ListLine::Kind::systemLine:
        ++notAreas_;
        return note(where, "not an area (the system line): " + shownLine(line.text));
      case ListLine::Kind::noTag:
        ++notAreas_;
        return note(where, "not an area (a path without a tag): " + shownLine(line.text));
      case ListLine::Kind::passthrough:
        anyArea = true;
        return skip(where, line.tag, "a passthrough area, without a message base on a BBS");
      case ListLine::Kind::area:
        anyArea = true;
        return take(where, line);
    }
  });
  list.close();
  if (!anyArea) {
    summary_ << "quelmark-import: " << name << " holds no area line; is it an echolist?\n";
    return false;
  }
  return true;
}

void Importer::take(const std::string& where, const ListLine& line) {
  if (std::optional<std::string_view> fault = tagFault(line.tag)) {
    return skip(where, line.tag, *fault);
  }
  Text tag = upperCase(line.tag);
  if (auto [first, fresh] = seen_.emplace(tag.str(), where); !fresh) {
    return skip(where, tag, "the tag is already at " + first->second);
  }
  if (board_ != nullptr && board_->tags.contains(tag.str())) {
    return skip(where, tag, "already on the board");
  }
  // Without a tosser no tag tells: a base whose message path is the one
  // this area gets is the one a former import gave it.
  if (board_ != nullptr && board_->board.tosserKind == TosserKind::none) {
    Text path = buildMessagePath(board_->board.echomailPath, unnumberedNameOf(tag));
    if (board_->messagePaths.contains(upperCase(path).str())) {
      return skip(where, tag,
                  "already on the board (a base of " +
                      std::string(bbsFileName(board_->board.bbsKind)) + " has its message path " +
                      shownSafely(path.view()) + ")");
    }
  }
  bool cut = false;
  Text description = descriptionOf(line.description, tag, cut);
  if (cut) note(where, shownLine(tag) + ": the description is cut to 40 characters");
  Text fileName = names_.claim(tag);
  if (Text own = dosNameOf(tag); own != fileName) {
    note(where, shownLine(tag) + " gets the file name " + fileName.str() +
                    (own.empty() ? " (its tag holds no character a file name may hold)"
                     : isDosDeviceName(own.view()) ? " (" + own.str() + " is a DOS device's name)"
                                                   : " (" + own.str() + " is taken)"));
  }
  areas_.push_back(ImportedArea{tag, fileName, description});
}

std::string Importer::totals() const {
  return "quelmark-import: " + std::to_string(areas_.size()) +
         (areas_.size() == 1 ? " area" : " areas") + " written, " + std::to_string(skipped_) +
         " skipped, " + std::to_string(notAreas_) + (notAreas_ == 1 ? " line" : " lines") +
         " not an area\n";
}

std::string counted(std::size_t count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The settings file's name for the settings reader, and the folder its
// relative paths start from.
std::string placeSettings(const ImportRequest& request, const std::string& currentDir,
                          BoardReading& board) {
  board.settings.paths.currentDir = currentDir;
  if (!request.settingsFile) return "quelmark.ini";
  std::filesystem::path file = *request.settingsFile;
  if (file.is_relative()) file = std::filesystem::path(currentDir) / file;
  // Whole, or its name would be taken from its own folder a second time.
  std::error_code error;
  if (std::filesystem::path whole = std::filesystem::absolute(file, error); !error) file = whole;
  board.settings.paths.currentDir = file.parent_path().string();
  return file.string();
}

}  // namespace

ImportResult importLists(const ImportRequest& request, const std::string& currentDir,
                         std::ostream& summary) {
  ImportResult result;
  auto board = std::make_unique<BoardReading>();
  if (request.useBoard) {
    std::string settingsName = placeSettings(request, currentDir, *board);
    if (settingsName.size() > Text::kMaxLength) {
      summary << "quelmark-import: the path of the settings file is longer than "
              << Text::kMaxLength << " characters\n";
      result.exitCode = kImportListFailed;
      return result;
    }
    readBoardReadOnly(*board, Text(settingsName));
    if (board->stop) {
      StopState state;
      recordStop(state, *board->stop);
      summary << "quelmark-import: the board cannot be read: "
              << shownSafely(errorReportLine(state)) << " (--no-board imports the lists alone)\n";
      result.exitCode = state.code & 0xFF;
      result.boardStop = state;
      result.boardFailure = board->settings.paths.failure;
      return result;
    }
    const Board& checked = board->board;
    summary << "quelmark-import: checked against the board: "
            << (checked.bbsKind == BbsKind::none
                    ? std::string("no BBS package")
                    : counted(board->fileNames.size(), "file name") + " in the BBS file")
            << ", "
            << (checked.tosserKind == TosserKind::none
                    ? std::string("no tosser")
                    : counted(board->tags.size(), "tag") + " in " +
                          tosserAreaFileName(checked.tosserKind))
            << ", the message directory " << shownSafely(checked.echomailPath.view()) << '\n';
  } else {
    summary << "quelmark-import: --no-board: nothing was checked against a board\n";
  }

  const BoardReading* checked = request.useBoard ? board.get() : nullptr;
  MessageDirectories directories(board->settings.paths);
  FileNameBook names([&](const Text& name) {
    return checked != nullptr && directories.holds(checked->board.echomailPath, name);
  });
  for (const Text& name : board->fileNames) names.take(name);

  Importer importer(summary, names, checked);
  for (const std::string& list : request.lists) {
    bool imported = false;
    try {
      imported = importer.importList(list, request.format);
    } catch (const Stop& stop) {
      summary << "quelmark-import: cannot read " << shownSafely(list) << ": "
              << shownSafely(runErrorText(stop.code, stop.message).view()) << '\n';
    }
    if (!imported) {
      result.exitCode = kImportListFailed;
      summary << "quelmark-import: nothing was written\n";
      return result;
    }
  }
  result.totals = importer.totals();
  result.areas = std::move(importer.areas());
  return result;
}

std::string baseListLine(const ImportedArea& area) {
  return area.tag.str() + " " + area.fileName.str() + " " + area.description.str();
}

}  // namespace quelmark
