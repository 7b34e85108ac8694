#include "tui/drawing/picture_half_blocks.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace keyloom::tui {
namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// CIELAB (D65), where distances follow what the eye sees: the nearest colour by it keeps a
// muted colour's hue rather than going grey, as the nearest by RGB does.
struct Lab {
  float l = 0, a = 0, b = 0;
};

// The n-th root of v in [0, 1] by Newton's method, for tables made while compiling: the
// program then needs none of the maths library's code for a picture.
constexpr double root(double v, int n) {
  if (v <= 0) return 0;
  double x = 1;
  for (int i = 0; i < 60; ++i) {
    double p = 1;
    for (int k = 1; k < n; ++k) p *= x;
    x = ((n - 1) * x + v / p) / n;
  }
  return x;
}

// sRGB's channel value to linear light: ((c + 0.055) / 1.055)^2.4, with 2.4 = 2 + 2/5.
constexpr std::array<float, 256> kLinear = [] {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const double c = i / 255.0;
    const double v = (c + 0.055) / 1.055;
    t[static_cast<std::size_t>(i)] =
        static_cast<float>(c <= 0.04045 ? c / 12.92 : v * v * root(v * v, 5));
  }
  return t;
}();

// The cube root for CIELAB, t in [0, 1.1]: a first guess from the float's bits, then Newton.
float cubeRoot(float t) {
  if (t <= 0) return 0;
  std::uint32_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  bits = bits / 3 + 709921077u;
  float y;
  std::memcpy(&y, &bits, sizeof y);
  for (int i = 0; i < 3; ++i) y -= (y * y * y - t) / (3 * y * y);
  return y;
}

Lab labOf(int r, int g, int b) {
  const float lr = kLinear[static_cast<std::size_t>(r)];
  const float lg = kLinear[static_cast<std::size_t>(g)];
  const float lb = kLinear[static_cast<std::size_t>(b)];
  auto f = [](float t) { return t > 0.008856f ? cubeRoot(t) : 7.787f * t + 16.0f / 116; };
  const float x = f((0.4124f * lr + 0.3576f * lg + 0.1805f * lb) / 0.95047f);
  const float y = f(0.2126f * lr + 0.7152f * lg + 0.0722f * lb);
  const float z = f((0.0193f * lr + 0.1192f * lg + 0.9505f * lb) / 1.08883f);
  return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

// Colours 16 to 255 as xterm defines them: the 6×6×6 cube, then the greys from 8 to 238.
std::array<int, 3> paletteRgb(int index) {
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  const int c = index - 16;
  return {kCubeLevels[static_cast<std::size_t>(c / 36)],
          kCubeLevels[static_cast<std::size_t>(c / 6 % 6)],
          kCubeLevels[static_cast<std::size_t>(c % 6)]};
}

const std::array<Lab, 240>& paletteLab() {
  static const std::array<Lab, 240> kLab = [] {
    std::array<Lab, 240> t{};
    for (int i = 16; i < 256; ++i) {
      const auto [r, g, b] = paletteRgb(i);
      t[static_cast<std::size_t>(i - 16)] = labOf(r, g, b);
    }
    return t;
  }();
  return kLab;
}

// Below half opaque a pixel shows the terminal's background.
constexpr int kOpaque = 128;

struct Pixel {
  int r = 0, g = 0, b = 0;
  bool shown = false;
};

Pixel at(const image::Rgba& img, int x, int y) {
  if (y >= img.height) return {};
  const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3] >= kOpaque};
}

// The palette index of the colour asked last: a picture's runs of one colour ask it again.
struct LastIndex {
  int rgb = -1;
  int index = 0;
  int of(const Pixel& p) {
    const int key = p.r << 16 | p.g << 8 | p.b;
    if (key != rgb) {
      rgb = key;
      index = paletteIndex256(p.r, p.g, p.b);
    }
    return index;
  }
};

std::string colour(const Pixel& p, bool background, PictureKind kind, LastIndex& last) {
  const int base = background ? 48 : 38;
  if (kind == PictureKind::HalfBlocks24) return fmt::format("{};2;{};{};{}", base, p.r, p.g, p.b);
  return fmt::format("{};5;{}", base, last.of(p));
}

}  // namespace

int paletteIndex256(int r, int g, int b) {
  const Lab c = labOf(r, g, b);
  const std::array<Lab, 240>& palette = paletteLab();
  int best = 0;
  float nearest = std::numeric_limits<float>::max();
  for (int i = 0; i < 240; ++i) {
    const Lab& p = palette[static_cast<std::size_t>(i)];
    const float d =
        (p.l - c.l) * (p.l - c.l) + (p.a - c.a) * (p.a - c.a) + (p.b - c.b) * (p.b - c.b);
    if (d < nearest) {
      nearest = d;
      best = i;
    }
  }
  return 16 + best;
}

std::vector<std::string> halfBlocks(const image::Rgba& img, int cols, int rows, PictureKind kind) {
  std::vector<std::string> lines;
  const PixelSize size = fitWithin({img.width, img.height}, {cols, rows * 2});
  if (size.width == 0) return lines;
  const image::Rgba small = scaled(img, size);
  if (small.width == 0) return lines;
  LastIndex memo;
  for (int y = 0; y < small.height; y += 2) {
    std::string line;
    std::string last;  // the attributes in force, so a run of one colour sends them once
    for (int x = 0; x < small.width; ++x) {
      const Pixel up = at(small, x, y);
      const Pixel down = at(small, x, y + 1);
      std::string sgr;
      std::string_view glyph = "▀";
      if (up.shown && down.shown) {
        sgr = colour(up, false, kind, memo) + ";" + colour(down, true, kind, memo);
      } else if (up.shown) {
        sgr = colour(up, false, kind, memo);
      } else if (down.shown) {
        sgr = colour(down, false, kind, memo);
        glyph = "▄";
      } else {
        glyph = " ";
      }
      if (sgr != last) {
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
