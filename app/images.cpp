#include "app/images.h"

namespace quelmark {

namespace {

ScreenImage blankImage() {
  ScreenImage image;
  putU16(image.bytes, 0, 80);
  putU16(image.bytes, 2, 50);
  putU16(image.bytes, 4, 8000);
  for (std::size_t i = ScreenImage::kHeaderSize; i < image.bytes.size(); i += 2) {
    image.bytes[i] = ' ';
    image.bytes[i + 1] = 0x0F;
  }
  return image;
}

}  // namespace

const ScreenImage& frameScreen() {
  static const ScreenImage image = blankImage();
  return image;
}

const ScreenImage& titleScreen() {
  static const ScreenImage image = blankImage();
  return image;
}

}  // namespace quelmark
