/*
 * Turns a picture into lines of text with colour escapes, two pixels to a character cell.
 * `halfBlocks` scales the picture to the cells, then takes its rows in pairs and picks a glyph and
 * colours from which of the two pixels are opaque enough to show. In the 256-colour kind each
 * colour goes through `paletteIndex256`, which weighs the nearest cube colour against the nearest
 * grey.
 */
#include "tui/drawing/picture_half_blocks.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace keyloom::tui {
namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// On a tie the lower level stays, as the comparison is strict: 115 is 20 away from both 95 and 135
// and gives index 1.
int nearestLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
  }
  return best;
}

int distance(int r, int g, int b, int r2, int g2, int b2) {
  return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

// Below half opaque a pixel shows the terminal's background.
constexpr int kOpaque = 128;

struct Pixel {
  int r = 0, g = 0, b = 0;
  bool shown = false;
};

Pixel at(const image::Rgba& img, int x, int y) {
  // With an odd height the last pair has no lower row; that half counts as transparent.
  if (y >= img.height) return {};
  const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3] >= kOpaque};
}

std::string colour(const Pixel& p, bool background, PictureKind kind) {
  // 38 sets the foreground and 48 the background; after it, 2 announces red, green and blue, and 5
  // a palette index.
  const int base = background ? 48 : 38;
  if (kind == PictureKind::HalfBlocks24) return fmt::format("{};2;{};{};{}", base, p.r, p.g, p.b);
  return fmt::format("{};5;{}", base, paletteIndex256(p.r, p.g, p.b));
}

}  // namespace

int paletteIndex256(int r, int g, int b) {
  const int ri = nearestLevel(r), gi = nearestLevel(g), bi = nearestLevel(b);
  const int cube = 16 + 36 * ri + 6 * gi + bi;
  const int cubeDistance = distance(r, g, b, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
  // Greys 232-255 run from 8 to 238 in steps of 10.
  const int mean = (r + g + b) / 3;
  // Picks the nearest step: a mean of 128 gives 125 / 10 = 12, which is grey 128 and index 244.
  // The clamp holds very light means at the last step.
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * step;
  // A tie goes to the cube. Pure black and white match it exactly, as 16 and 231.
  return distance(r, g, b, grey, grey, grey) < cubeDistance ? 232 + step : cube;
}

std::vector<std::string> halfBlocks(const image::Rgba& img, int cols, int rows, PictureKind kind) {
  std::vector<std::string> lines;
  const PixelSize size = fitWithin({img.width, img.height}, {cols, rows * 2});
  if (size.width == 0) return lines;
  const image::Rgba small = scaled(img, size);
  if (small.width == 0) return lines;
  for (int y = 0; y < small.height; y += 2) {
    std::string line;
    std::string last;  // the attributes in force, so a run of one colour sends them once
    for (int x = 0; x < small.width; ++x) {
      const Pixel up = at(small, x, y);
      const Pixel down = at(small, x, y + 1);
      std::string sgr;
      std::string_view glyph = "▀";
      if (up.shown && down.shown) {
        sgr = colour(up, false, kind) + ";" + colour(down, true, kind);
      } else if (up.shown) {
        sgr = colour(up, false, kind);
      } else if (down.shown) {
        // The lower pixel is drawn as the foreground of "▄", so the upper half keeps the
        // terminal's background.
        sgr = colour(down, false, kind);
        glyph = "▄";
      } else {
        glyph = " ";
      }
      if (sgr != last) {
        // The leading 0 clears the previous cell's attributes; without it an old background would
        // show through a cell that sets only a foreground.
        line += sgr.empty() ? std::string("\x1b[m") : "\x1b[0;" + sgr + "m";
        last = sgr;
      }
      line += glyph;
    }
    if (!last.empty()) line += "\x1b[m";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace keyloom::tui
