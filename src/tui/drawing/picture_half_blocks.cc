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

bool same(const Pixel& p, const Pixel& q) {
  return p.shown == q.shown && p.r == q.r && p.g == q.g && p.b == q.b;
}

// Whether the cell at pixel column x, rows y and y + 1, is one colour with a cell beside it and
// with one above or below it: inside an area of one colour, as in an icon or a drawing, and
// not a step of a gradient, whose cells are alike only across it.
bool inFlatArea(const image::Rgba& img, int x, int y) {
  const Pixel p = at(img, x, y);
  if (!same(p, at(img, x, y + 1))) return false;
  auto cellIs = [&](int cx, int cy) {
    if (cx < 0 || cx >= img.width || cy < 0 || cy + 1 >= img.height) return false;
    return same(p, at(img, cx, cy)) && same(p, at(img, cx, cy + 1));
  };
  return (cellIs(x - 1, y) || cellIs(x + 1, y)) && (cellIs(x, y - 2) || cellIs(x, y + 2));
}

// The cell chosen last for two colours: a picture's runs of one colour ask again.
struct LastCell {
  int key[3] = {-1, -1, -1};
  PaletteCell cell;
  PaletteCell of(const Pixel& up, const Pixel& down, bool flat) {
    const int u = up.r << 16 | up.g << 8 | up.b, d = down.r << 16 | down.g << 8 | down.b;
    if (u != key[0] || d != key[1] || int{flat} != key[2]) {
      key[0] = u;
      key[1] = d;
      key[2] = flat;
      cell = paletteCell({up.r, up.g, up.b}, {down.r, down.g, down.b}, flat);
    }
    return cell;
  }
};

std::string colour(const Pixel& p, bool background, PictureKind kind, LastIndex& last) {
  const int base = background ? 48 : 38;
  if (kind == PictureKind::HalfBlocks24) return fmt::format("{};2;{};{};{}", base, p.r, p.g, p.b);
  return fmt::format("{};5;{}", base, last.of(p));
}

}  // namespace

std::vector<std::string> halfBlocks(const image::Rgba& img, int cols, int rows, PictureKind kind) {
  std::vector<std::string> lines;
  const PixelSize size = fitWithin({img.width, img.height}, {cols, rows * 2});
  if (size.width == 0) return lines;
  const image::Rgba small = scaled(img, size);
  if (small.width == 0) return lines;
  LastIndex memo;
  LastCell cells;
  for (int y = 0; y < small.height; y += 2) {
    std::string line;
    std::string last;  // the attributes in force, so a run of one colour sends them once
    for (int x = 0; x < small.width; ++x) {
      const Pixel up = at(small, x, y);
      const Pixel down = at(small, x, y + 1);
      std::string sgr;
      std::string_view glyph = "▀";
      if (up.shown && down.shown && kind == PictureKind::HalfBlocks256) {
        const PaletteCell c = cells.of(up, down, inFlatArea(small, x, y));
        sgr = fmt::format("38;5;{};48;5;{}", c.fg, c.bg);
        glyph = kCellGlyphs[static_cast<std::size_t>(c.glyph)].text;
      } else if (up.shown && down.shown) {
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
