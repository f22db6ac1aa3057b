#include "settings/baselist.h"

#include "text/helpers.h"

namespace quelmark {

LineKind classifyLine(const Text& line) {
  if (line.empty()) return LineKind::empty;
  if (line[0] == ';') return LineKind::comment;
  if (line[0] == ':') return LineKind::override;
  return LineKind::base;
}

namespace {

// The field that starts at `pos`: its first character whatever it is, then
// up to the next blank. `pos` ends on the separating blank (or past the end).
Text takeField(std::string_view line, std::size_t& pos) {
  if (pos >= line.size()) return Text();
  std::size_t end = line.find(' ', pos + 1);
  if (end == std::string_view::npos) end = line.size();
  Text field(line.substr(pos, end - pos));
  pos = end;
  return field;
}

}  // namespace

BaseLine splitBaseLine(const Text& text) {
  std::string_view line = text.view();
  std::size_t pos = 0;
  BaseLine base;
  base.tag = upperCase(takeField(line, pos));
  ++pos;
  base.fileName = takeField(line, pos);
  ++pos;
  if (pos < line.size()) base.description = Text(line.substr(pos));
  return base;
}

std::uint32_t countBaseLines(TextFile& list, Settings& settings) {
  std::uint32_t count = 0;
  Text line;
  for (std::size_t number = 1; list.readLine(line); ++number) {
    switch (classifyLine(line)) {
      case LineKind::empty:
      case LineKind::comment:
        break;
      case LineKind::override:
        noteInsertBefore(settings, kBaseListName, number, overridePair(line));
        break;
      case LineKind::base:
        ++count;
        break;
    }
  }
  return count;
}

}  // namespace quelmark
