#pragma once

// Pictures made for the tests and benchmarks, encoded with the formats' own libraries.

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace keyloom::test {

// width×height of one colour.
image::Rgba solidPicture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                         std::uint8_t a = 255);
// Red rising from left to right, green from top to bottom, blue 128: every region differs.
image::Rgba gradientPicture(int width, int height);
// Opaque pixels of random colours, the same for the same seed.
image::Rgba noisePicture(int width, int height, unsigned seed = 1);

struct PngOptions {
  bool interlaced = false;
  bool alpha = true;  // RGBA, else RGB
};
std::string pngBytes(const image::Rgba& picture, PngOptions options = {});

struct JpegOptions {
  int quality = 90;
  bool progressive = false;
  bool grey = false;
  bool cmyk = false;  // as Adobe's programs write it: inverted inks, with their marker
};
std::string jpegBytes(const image::Rgba& picture, JpegOptions options = {});

// A GIF of indices into `palette` (RGB triples), the frame placed at (left, top) on a screen
// of screenWidth×screenHeight; `transparent` is an index or -1; `frames` copies of the frame.
struct GifPicture {
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> indices;  // width × height
  std::vector<std::uint8_t> palette;  // 3 bytes per colour, a power of two colours
  int transparent = -1;
  bool interlaced = false;
  int frames = 1;
};
std::string gifBytes(const GifPicture& picture);

}  // namespace keyloom::test
