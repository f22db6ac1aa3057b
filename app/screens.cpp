/*
 * Takes the run's calls for its screens; only writeWithColourCodes writes, passing its text on to
 * the screen as it stands.
 */
#include "app/screens.h"

namespace quelmark {

// Placeholder until the screens land.
void showTitleScreen(Screen&) {}
void showBaseScreen(Screen&, const RenegadeAreaRecord&, const GechoAreaRecord&, BbsKind,
                    const RenegadeConfig&) {}
void showProgress(Screen&, std::uint32_t, std::uint32_t) {}
void writeWithColourCodes(Screen& screen, const Text& text) { screen.writeText(text); }

}  // namespace quelmark
