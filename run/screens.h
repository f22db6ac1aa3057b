// The screens of the run: the title, the frame with the detail panel of
// each base, and the progress line.
#ifndef QUELMARK_RUN_SCREENS_H_
#define QUELMARK_RUN_SCREENS_H_

#include <cstdint>

#include "bbs/renegade.h"
#include "console/screen.h"
#include "settings/settings.h"
#include "text/text.h"
#include "tosser/gecho.h"

namespace quelmark {

void showTitleScreen(Screen& screen);
void showBaseScreen(Screen& screen, const RenegadeAreaRecord& renegade,
                    const GechoAreaRecord& gecho, BbsKind bbsKind, const RenegadeConfig& config);
void showProgress(Screen& screen, std::uint32_t done, std::uint32_t total);
// '|' and two characters set the text colour (0-15) or background (16-22).
void writeWithColourCodes(Screen& screen, const Text& text);

}  // namespace quelmark

#endif  // QUELMARK_RUN_SCREENS_H_
