#include "tui/drawing/picture_sixel.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace keyloom::tui {
namespace {

constexpr std::string_view kSt = "\x1b\\";

int cubeLevel(int v) {
  return (v * 5 + 127) / 255;
}

}  // namespace

std::string sixelPicture(const image::Rgba& img) {
  std::string out = fmt::format("\x1bP0;1;0q\"1;1;{};{}", img.width, img.height);
  if (img.width <= 0 || img.height <= 0) return out + std::string(kSt);
  // Each pixel's register in the cube, or -1 where it is transparent.
  std::vector<int> reg(static_cast<std::size_t>(img.width) * img.height, -1);
  std::array<bool, 216> used{};
  for (std::size_t i = 0; i < reg.size(); ++i) {
    const std::uint8_t* p = &img.pixels[i * 4];
    if (p[3] < 128) continue;
    reg[i] = 36 * cubeLevel(p[0]) + 6 * cubeLevel(p[1]) + cubeLevel(p[2]);
    used[static_cast<std::size_t>(reg[i])] = true;
  }
  for (int c = 0; c < 216; ++c) {
    if (!used[static_cast<std::size_t>(c)]) continue;
    // Sixel colours are percentages.
    out += fmt::format("#{};2;{};{};{}", c, c / 36 * 20, c / 6 % 6 * 20, c % 6 * 20);
  }
  std::vector<char> row(static_cast<std::size_t>(img.width));
  for (int band = 0; band < img.height; band += 6) {
    std::array<bool, 216> inBand{};
    for (int y = band; y < std::min(band + 6, img.height); ++y) {
      for (int x = 0; x < img.width; ++x) {
        const int c = reg[static_cast<std::size_t>(y) * img.width + x];
        if (c >= 0) inBand[static_cast<std::size_t>(c)] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < 216; ++c) {
      if (!inBand[static_cast<std::size_t>(c)]) continue;
      for (int x = 0; x < img.width; ++x) {
        int bits = 0;
        for (int k = 0; k < 6 && band + k < img.height; ++k) {
          if (reg[static_cast<std::size_t>(band + k) * img.width + x] == c) bits |= 1 << k;
        }
        row[static_cast<std::size_t>(x)] = static_cast<char>('?' + bits);
      }
      out += first ? "" : "$";
      first = false;
      out += fmt::format("#{}", c);
      // Runs of one character as "!count char".
      for (std::size_t x = 0; x < row.size();) {
        std::size_t end = x;
        while (end < row.size() && row[end] == row[x]) ++end;
        const std::size_t n = end - x;
        if (n > 3) {
          out += fmt::format("!{}{}", n, row[x]);
        } else {
          out.append(n, row[x]);
        }
        x = end;
      }
    }
    // No band break after the last band: it would move the cursor below the picture.
    if (band + 6 < img.height) out += '-';
  }
  return out + std::string(kSt);
}

image::Box SixelPictures::pixels(int cols, int rows, CellPixels cell) const {
  int height = rows * cell.height;
  // Sixel draws bands of six rows: the last band must not reach below the box.
  height -= height % 6;
  return {cols * cell.width, height};
}

std::string SixelPictures::draw(const image::Key& /*key*/, const image::Rgba& img, int cols,
                                int rows, CellPixels cell) {
  const PixelSize size =
      fitWithin({img.width, img.height}, {cols * cell.width, rows * cell.height});
  PixelSize banded = size;
  banded.height = std::max(6, size.height - size.height % 6);
  if (banded == PixelSize{img.width, img.height}) return sixelPicture(img);
  return sixelPicture(scaled(img, banded));
}

std::string SixelPictures::erase(const image::Key& /*key*/, int cols, int rows) {
  return blankCells(cols, rows);
}

}  // namespace keyloom::tui
