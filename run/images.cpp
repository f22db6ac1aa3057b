#include "run/images.h"

#include "run/screenart.h"

namespace quelmark {

namespace {

// Made from the art when the program is compiled; a fault in the art stops
// the build.
constexpr ScreenImage kFrameScreen = parseScreenArt(
#include "run/art/frame.art"
);

constexpr ScreenImage kTitleScreen = parseScreenArt(
#include "run/art/title.art"
);

}  // namespace

const ScreenImage& frameScreen() { return kFrameScreen; }

const ScreenImage& titleScreen() { return kTitleScreen; }

}  // namespace quelmark
