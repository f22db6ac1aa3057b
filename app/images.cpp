#include "app/images.h"

#include "app/screenart.h"

namespace quelmark {

namespace {

// Made from the art when the program is compiled; a fault in the art stops
// the build.
constexpr ScreenImage kFrameScreen = parseScreenArt(
#include "app/art/frame.art"
);

constexpr ScreenImage kTitleScreen = parseScreenArt(
#include "app/art/title.art"
);

}  // namespace

const ScreenImage& frameScreen() { return kFrameScreen; }

const ScreenImage& titleScreen() { return kTitleScreen; }

}  // namespace quelmark
