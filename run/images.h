// The two stored screen images: 80 columns by 50 rows of cells (character,
// attribute) behind a 6-byte header of three little-endian words, 80, 50
// and 8000.
#ifndef QUELMARK_RUN_IMAGES_H_
#define QUELMARK_RUN_IMAGES_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/bytes.h"

namespace quelmark {

struct ScreenImage {
  static constexpr std::size_t kHeaderSize = 6;
  static constexpr std::size_t kCellBytes = 8000;
  std::array<std::uint8_t, kHeaderSize + kCellBytes> bytes{};

  ConstBytes cells() const { return ConstBytes(bytes).subspan(kHeaderSize); }
};

// The work screen: borders, banners, work area rows 7 to 16, status row 21.
const ScreenImage& frameScreen();
// The start screen.
const ScreenImage& titleScreen();

}  // namespace quelmark

#endif  // QUELMARK_RUN_IMAGES_H_
