#pragma once

// Fitting a picture into a box and shrinking it by area average as its pixels arrive.

#include <cstdint>
#include <vector>

#include "image/image.h"

namespace keyloom::image {

// The size a width×height picture takes in `box`: the aspect kept, never larger than the picture,
// at least 1×1 (a box side below 1 counts as 1).
Box fit(int width, int height, Box box);

// Shrinks a picture to a smaller size by area average while its pixels arrive in any order (rows
// of an interlaced file come in passes): every source pixel adds into the one target pixel it
// falls in; colours are weighted by their alpha, so that transparent pixels lend no colour. A
// pixel never given counts as transparent. When the sizes are equal the pixels are copied.
class Downscaler {
 public:
  // The target is at most as large as the source on each side; the source has at most
  // kMaxPixels pixels, which keeps the sums within 32 bits.
  Downscaler(int sourceWidth, int sourceHeight, Box target);

  // Adds `count` RGBA pixels of source row `y`, the i-th at column `x + i * step`; those
  // outside the picture are ignored.
  void add(int y, int x, int step, const std::uint8_t* rgba, int count);

  Rgba finish();

 private:
  struct Sum {
    std::uint32_t r = 0, g = 0, b = 0, a = 0;
  };
  int sourceWidth_, sourceHeight_;
  Box target_;
  bool copy_;
  Rgba out_;               // when copying
  std::vector<Sum> sums_;  // otherwise, target_.width × target_.height
};

}  // namespace keyloom::image
