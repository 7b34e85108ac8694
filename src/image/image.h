#pragma once

// A decoded picture: RGBA, four bytes a pixel, rows top to bottom.

#include <cstdint>
#include <vector>

namespace keyloom::image {

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace keyloom::image
