#include "import/import_lists.h"

#include <vector>

#include "text/helpers.h"

namespace quelmark {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of a line, split at runs of blanks and tabs.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) return fields;
    std::size_t end = at;
    while (end < line.size() && !isBlank(line[end])) ++end;
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
}

// None for a line of blanks only: a NUL byte is a character like any other.
std::optional<char> firstNonBlank(std::string_view line) {
  for (char c : line) {
    if (!isBlank(c)) return c;
  }
  return std::nullopt;
}

bool isFileEchoLine(const std::vector<std::string_view>& fields) {
  if (fields.size() < 4 || upperCase(Text(fields[0])) != "AREA" || fields[3] != "!") return false;
  for (char c : fields[2]) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The path column of AREAS.BBS, without the Squish '$'.
std::string_view pathColumn(std::string_view field) {
  return field.starts_with('$') ? field.substr(1) : field;
}

bool isPassthroughPath(std::string_view path) {
  return path.starts_with('#') || path == "P" || path == "p";
}

// What only a path column holds: a separator, a drive, or the passthrough
// forms; a .NA tag holds none of them.
bool looksLikePath(std::string_view field) {
  std::string_view path = pathColumn(field);
  if (path == "P" || path == "p") return true;
  if (path.starts_with('#')) path.remove_prefix(1);
  return path.find_first_of("\\/:") != std::string_view::npos;
}

// The rest of the line after its first field, tabs as blanks, without the
// blanks around it.
Text descriptionAfterTag(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && isBlank(line[at])) ++at;
  while (at < line.size() && !isBlank(line[at])) ++at;
  while (at < line.size() && isBlank(line[at])) ++at;
  std::size_t end = line.size();
  while (end > at && isBlank(line[end - 1])) --end;
  Text description;
  for (char c : line.substr(at, end - at)) description.push(c == '\t' ? ' ' : c);
  return description;
}

ListLine readNaLine(ListLine line) {
  std::string_view text = line.text.view();
  std::optional<char> first = firstNonBlank(text);
  if (!first) return line;
  if (!isTagStart(*first)) {
    line.kind = ListLine::Kind::comment;
    return line;
  }
  line.kind = ListLine::Kind::area;
  line.tag = Text(fieldsOf(text).front());
  line.description = descriptionAfterTag(text);
  if (line.description.empty()) line.description = line.tag;
  return line;
}

ListLine readAreasBbsLine(ListLine line, bool& systemLineSeen) {
  std::string_view text = line.text.view();
  std::optional<char> first = firstNonBlank(text);
  if (!first) return line;
  if (*first == ';') {
    line.kind = ListLine::Kind::comment;
    return line;
  }
  if (!systemLineSeen) {
    systemLineSeen = true;
    line.kind = ListLine::Kind::systemLine;
    return line;
  }
  std::vector<std::string_view> fields = fieldsOf(text);
  if (fields.size() < 2) {
    line.kind = ListLine::Kind::noTag;
    return line;
  }
  line.tag = Text(fields[1]);
  line.description = line.tag;
  line.kind =
      isPassthroughPath(pathColumn(fields[0])) ? ListLine::Kind::passthrough : ListLine::Kind::area;
  return line;
}

}  // namespace

bool isTagStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::optional<ListFormat> listFormatOfWord(std::string_view word) {
  if (word == "na") return ListFormat::na;
  if (word == "areas-bbs") return ListFormat::areasBbs;
  return std::nullopt;
}

std::string_view listFormatName(ListFormat format) {
  return format == ListFormat::na ? "a .NA echolist" : "an AREAS.BBS";
}

// An AREAS.BBS when most lines behind the first that are not blank or a
// ';' comment begin with a path and name a tag after it.
ListSurvey surveyList(TextFile& list) {
  ListSurvey survey;
  std::uint64_t others = 0;
  std::uint64_t pathLines = 0;
  bool first = true;
  Text line;
  for (std::uint32_t number = 1; list.readLine(line); ++number) {
    std::vector<std::string_view> fields = fieldsOf(line.view());
    if (survey.fileEchoLine == 0 && isFileEchoLine(fields)) survey.fileEchoLine = number;
    if (fields.empty() || fields[0].starts_with(';')) continue;
    if (first) {
      first = false;
      continue;
    }
    ++others;
    if (fields.size() >= 2 && looksLikePath(fields[0])) ++pathLines;
  }
  if (2 * pathLines > others) survey.format = ListFormat::areasBbs;
  return survey;
}

void readList(TextFile& list, ListFormat format,
              const std::function<void(const ListLine&)>& visit) {
  bool systemLineSeen = false;
  ListLine line;
  for (line.number = 1; list.readLine(line.text); ++line.number) {
    ListLine read =
        format == ListFormat::na ? readNaLine(line) : readAreasBbsLine(line, systemLineSeen);
    visit(read);
  }
}

}  // namespace quelmark
