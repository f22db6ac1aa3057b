#include "run/screens.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "run/images.h"
#include "text/helpers.h"

namespace quelmark {

namespace {

constexpr int kBlack = 0;
constexpr int kCyan = 3;
constexpr int kDarkGrey = 8;
constexpr int kLightCyan = 11;

constexpr char kVerticalBar = '\xB3';
constexpr char kBarCell = '\xFE';

constexpr int kPanelColumn = 3;
constexpr int kStatusRow = 21;
constexpr int kBarCells = 50;

// Each label shows as 13 cells in cyan and leaves the colour at yellow, so
// every value starts at column 16.
constexpr const char* kNameLabel = "|03Name|14         ";
constexpr const char* kFileNameLabel = "|03Filename|14     ";
constexpr const char* kPathLabel = "|03Path|14         ";
constexpr const char* kGroupLabel = "|03Group|14        ";
constexpr const char* kAcsLabel = "|03Acs|14          ";
constexpr const char* kAnonymousLabel = "|03Anonymous|14    ";
constexpr const char* kAkaLabel = "|03Aka|14          ";
constexpr const char* kOriginLineLabel = "|03Origin line|14  ";

const char* anonymousWord(std::uint8_t code) {
  switch (code) {
    case 0:
      return "No";
    case 1:
      return "Ask";
    case 2:
      return "Forced";
    case 3:
      return "Dear Abby";
    case 4:
      return "Any name";
    default:
      return "";
  }
}

// The cursor home and the colour black, as every screen leaves them.
void park(Screen& screen) {
  screen.setTextColour(kBlack);
  screen.moveCursor(1, 25);
}

void writeAka(Screen& screen, const RenegadeAreaRecord& renegade, BbsKind bbsKind,
              const RenegadeConfig& config) {
  std::uint8_t aka = renegade.aka();
  screen.writeNumber(aka);
  // The table has 21 entries; beyond them there is no address to show.
  if (bbsKind != BbsKind::renegade || aka >= RenegadeConfig::kAddressCount) return;
  NodeAddress address = config.address(aka);
  screen.writeText(" (");
  screen.writeNumber(address.zone);
  writeWithColourCodes(screen, ":");
  screen.writeNumber(address.net);
  writeWithColourCodes(screen, "/");
  screen.writeNumber(address.node);
  if (address.point != 0) {
    writeWithColourCodes(screen, ".");
    screen.writeNumber(address.point);
  }
  screen.writeText(")");
}

}  // namespace

void showTitleScreen(Screen& screen) { screen.putCells(titleScreen().cells(), 1, 20); }

void showBaseScreen(Screen& screen, const RenegadeAreaRecord& renegade,
                    const GechoAreaRecord& gecho, BbsKind bbsKind, const RenegadeConfig& config) {
  const ConstBytes frame = frameScreen().cells();
  screen.putCells(frame, 1, 20);
  // Only the bars of the status row: the progress line of the base before
  // stays between them.
  screen.setTextColour(kDarkGrey);
  screen.moveCursor(1, kStatusRow);
  screen.writeText(std::string_view(&kVerticalBar, 1));
  screen.moveCursor(80, kStatusRow);
  screen.writeText(std::string_view(&kVerticalBar, 1));
  screen.putCells(frame, 22, 1);

  screen.moveCursor(kPanelColumn, 8);
  writeWithColourCodes(screen, kNameLabel);
  writeWithColourCodes(screen, renegade.name() + " |14(" + gecho.areaName() + ")");

  screen.moveCursor(kPanelColumn, 9);
  writeWithColourCodes(screen, Text(kFileNameLabel) + renegade.fileName());

  screen.moveCursor(kPanelColumn, 10);
  writeWithColourCodes(screen, Text(kPathLabel) + gecho.messagePath());

  screen.moveCursor(kPanelColumn, 11);
  const char group = static_cast<char>(gecho.group());
  writeWithColourCodes(screen, Text(kGroupLabel) + std::string_view(&group, 1));

  screen.moveCursor(kPanelColumn, 12);
  writeWithColourCodes(screen, kAcsLabel);
  screen.writeText(renegade.acs());  // as it stands: a '|' in an ACS is no colour

  screen.moveCursor(kPanelColumn, 13);
  writeWithColourCodes(screen, kAnonymousLabel);
  if (bbsKind == BbsKind::renegade)
    writeWithColourCodes(screen, anonymousWord(renegade.anonymous()));

  screen.moveCursor(kPanelColumn, 14);
  writeWithColourCodes(screen, kAkaLabel);
  writeAka(screen, renegade, bbsKind, config);

  if (bbsKind == BbsKind::renegade) {
    screen.moveCursor(kPanelColumn, 15);
    writeWithColourCodes(screen, Text(kOriginLineLabel) + renegade.originLine());
  }
  park(screen);
}

void showProgress(Screen& screen, std::uint32_t done, std::uint32_t total) {
  // A list without base lines is all done. The product is taken in 64 bits
  // so that no count can wrap it.
  std::uint32_t percent =
      total == 0 ? 100 : static_cast<std::uint32_t>(std::uint64_t{done} * 100 / total);
  screen.setTextColour(kCyan);
  screen.moveCursor(kPanelColumn, kStatusRow);
  screen.writeText("Bases added: ");
  screen.writeText("[" + std::string(kBarCells, kBarCell) + "]");

  // Never past the bar's end, whatever the counts say.
  int cells = static_cast<int>(std::min<std::uint32_t>(percent / 2, kBarCells));
  if (cells > 0) {
    screen.setTextColour(kLightCyan);
    screen.moveCursor(17, kStatusRow);
    screen.writeText(std::string(static_cast<std::size_t>(cells), kBarCell));
  }

  screen.moveCursor(69, kStatusRow);
  screen.setTextColour(kCyan);
  screen.writeText("(");
  screen.writeNumber(percent);
  screen.writeText("%)");
  park(screen);
}

void writeWithColourCodes(Screen& screen, const Text& text) {
  std::string_view rest = text.view();
  while (!rest.empty()) {
    std::size_t bar = rest.find('|');
    if (bar != 0) {
      screen.writeText(rest.substr(0, bar));
      if (bar == std::string_view::npos) return;
      rest.remove_prefix(bar);
    }
    // '|' and the (up to) two characters after it, never shown.
    std::optional<std::int32_t> code = parseWholeNumber(Text(rest.substr(1, 2)));
    if (code && *code >= 0 && *code <= 15) screen.setTextColour(*code);
    if (code && *code >= 16 && *code <= 22) screen.setBackground(*code - 16);
    rest.remove_prefix(std::min<std::size_t>(rest.size(), 3));
  }
}

}  // namespace quelmark
