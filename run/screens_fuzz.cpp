// Fuzzes the colour-code writer and the panel on the screen model: any
// bytes are drawn by the console rules, the cursor stays on the screen,
// and the terminal bytes of the result carry no control byte of their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/renderers.h"
#include "run/screens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmark;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Screen screen;
  screen.clearScreen();
  std::size_t half = bytes.size() / 2;
  Text first(bytes.substr(0, half));
  Text second(bytes.substr(half));
  writeWithColourCodes(screen, first);
  writeWithColourCodes(screen, second);

  RenegadeAreaRecord renegade;
  putPrefixed(renegade.bytes, 0, 40, first);
  putPrefixed(renegade.bytes, 91, 20, second);
  renegade.bytes[258] = size > 0 ? data[0] : 0;
  GechoAreaRecord gecho;
  for (std::size_t i = 0; i < gecho.bytes.size() && i < size; ++i) gecho.bytes[i] = data[i];
  RenegadeConfig config;
  showBaseScreen(screen, renegade, gecho, BbsKind::renegade, config);
  showProgress(screen, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(half));

  if (screen.cursorColumn() < 1 || screen.cursorColumn() > Screen::kColumns ||
      screen.cursorRow() < 1 || screen.cursorRow() > Screen::kRows) {
    std::abort();
  }
  // Only the plain form is checked here; it has no sequences of its own.
  for (char c : renderPlain(screen)) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\n') std::abort();
    if (byte == 0x7F) std::abort();
  }
  return 0;
}
