#include "tui/drawing/palette_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

// Published CIEDE2000 pairs (Sharma, Wu and Dalal's test data), covering hue wrap-around,
// greys and the blue region's rotation term.
TEST(Ciede2000Test, MatchesPublishedPairs) {
  struct Case {
    Lab p, q;
    float difference;
  };
  const std::vector<Case> cases = {
      {{50, 2.6772f, -79.7751f}, {50, 0, -82.7485f}, 2.0425f},
      {{50, 3.1571f, -77.2803f}, {50, 0, -82.7485f}, 2.8615f},
      {{50, -1.3802f, -84.2814f}, {50, 0, -82.7485f}, 1.0000f},
      {{50, 0, 0}, {50, -1, 2}, 2.3669f},
      {{50, 2.49f, -0.001f}, {50, -2.49f, 0.0011f}, 7.2195f},
      {{50, 2.5f, 0}, {73, 25, -18}, 27.1492f},
      {{50, 2.5f, 0}, {61, -5, 29}, 22.8977f},
      {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644f},
      {{63.0109f, -31.0961f, -5.8663f}, {62.8187f, -29.7946f, -4.0864f}, 1.2630f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ciede2000(c.p, c.q), c.difference, 2e-3f) << c.difference;
    EXPECT_NEAR(ciede2000(c.q, c.p), c.difference, 2e-3f) << c.difference;
  }
  EXPECT_EQ(ciede2000(labOf({12, 200, 77}), labOf({12, 200, 77})), 0);
}

struct Seen {
  Rgb8 top, bottom;
};

// A cell as a viewer sees it: each half the blend of its colours by the share it covers.
Seen seen(const PaletteCell& c) {
  const CellGlyph& g = kCellGlyphs[static_cast<std::size_t>(c.glyph)];
  const Rgb8 fg = paletteRgb(c.fg), bg = paletteRgb(c.bg);
  return {seenMix(fg, bg, static_cast<float>(g.top) / 4),
          seenMix(fg, bg, static_cast<float>(g.bottom) / 4)};
}

float difference(Rgb8 p, Rgb8 q) {
  return ciede2000(labOf(p), labOf(q));
}

// The nearest any one palette colour comes to `c`.
float nearestSingle(Rgb8 c) {
  float best = std::numeric_limits<float>::max();
  for (int i = 16; i < 256; ++i) best = std::min(best, difference(c, paletteRgb(i)));
  return best;
}

TEST(PaletteCellTest, PaletteColoursKeepTheirHalfBlock) {
  struct Case {
    Rgb8 up, down;
    PaletteCell cell;
  };
  const std::vector<Case> cases = {
      {{0, 255, 0}, {0, 255, 0}, {0, 46, 46}},
      {{255, 0, 0}, {0, 0, 255}, {0, 196, 21}},
      {{0, 0, 0}, {255, 255, 255}, {0, 16, 231}},
      {{95, 135, 175}, {128, 128, 128}, {0, 67, 244}},
      // Within a just noticeable difference of a palette colour: a texture would show more.
      {{2, 254, 1}, {1, 1, 3}, {0, 46, 16}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paletteCell(c.up, c.down), c.cell) << c.cell.fg << "/" << c.cell.bg;
  }
}

TEST(PaletteCellTest, ColoursBetweenThePalettesAreBlended) {
  // Flat colours the palette does not hold (a green, an orange, a muted blue, a dark red), and
  // cells whose halves differ: the cell shows a mix, and what a viewer sees of it is nearer to
  // each pixel than the nearest single palette colour is.
  struct Case {
    Rgb8 up, down;
  };
  const std::vector<Case> cases = {
      {{0, 128, 0}, {0, 128, 0}},       {{255, 165, 0}, {255, 165, 0}},
      {{70, 100, 150}, {70, 100, 150}}, {{120, 20, 10}, {120, 20, 10}},
      {{0, 128, 0}, {0, 0, 0}},         {{200, 60, 110}, {190, 70, 100}},
  };
  for (const Case& c : cases) {
    const PaletteCell cell = paletteCell(c.up, c.down);
    const Seen s = seen(cell);
    const std::string what = std::to_string(c.up.r) + "," + std::to_string(c.up.g) + "," +
                             std::to_string(c.up.b) + " above " + std::to_string(c.down.r) + "," +
                             std::to_string(c.down.g) + "," + std::to_string(c.down.b);
    EXPECT_NE(cell.glyph, 0) << what;
    EXPECT_LT(difference(c.up, s.top) + difference(c.down, s.bottom),
              nearestSingle(c.up) + nearestSingle(c.down))
        << what;
  }
}

TEST(PaletteCellTest, AMixIsAlwaysNearerThanTheHalfBlock) {
  // Over a grid of colours, each above itself, its neighbour on the grid and its complement:
  // the cell's colours are palette colours, and a mix is drawn only where it reads back nearer
  // to the two pixels than the plain half block in their nearest colours.
  int mixes = 0;
  for (int r = 0; r < 256; r += 51) {
    for (int g = 0; g < 256; g += 37) {
      for (int b = 0; b < 256; b += 43) {
        const Rgb8 up{r, g, b};
        for (const Rgb8 down :
             {up, Rgb8{r, std::min(g + 37, 255), b}, Rgb8{255 - r, 255 - g, 255 - b}}) {
          const PaletteCell cell = paletteCell(up, down);
          ASSERT_TRUE(cell.fg >= 16 && cell.fg <= 255 && cell.bg >= 16 && cell.bg <= 255);
          ASSERT_LT(static_cast<std::size_t>(cell.glyph), kCellGlyphs.size());
          if (cell.glyph == 0) continue;
          ++mixes;
          const Seen s = seen(cell);
          const Rgb8 nearUp = paletteRgb(paletteIndex256(up.r, up.g, up.b));
          const Rgb8 nearDown = paletteRgb(paletteIndex256(down.r, down.g, down.b));
          EXPECT_LT(difference(up, s.top) + difference(down, s.bottom),
                    difference(up, nearUp) + difference(down, nearDown))
              << r << "," << g << "," << b;
        }
      }
    }
  }
  EXPECT_GT(mixes, 0);
}

TEST(PaletteCellTest, SeenMixBlendsInLinearLight) {
  // Half black, half white gives off half the light: sRGB 188, not 128.
  EXPECT_EQ(seenMix({255, 255, 255}, {0, 0, 0}, 0.5f), (Rgb8{188, 188, 188}));
  EXPECT_EQ(seenMix({10, 20, 30}, {200, 100, 0}, 1), (Rgb8{10, 20, 30}));
  EXPECT_EQ(seenMix({10, 20, 30}, {200, 100, 0}, 0), (Rgb8{200, 100, 0}));
}

TEST(PaletteCellTest, GlyphsCoverWhatTheySay) {
  // The first glyph is the plain half block; each glyph covers what the block elements do, and
  // no two glyphs (or a glyph and another's complement) show the same shares.
  EXPECT_EQ(kCellGlyphs[0].text, "▀");
  // Quarters of the upper and lower halves each block element covers: a lower eighth block of
  // k eighths fills min(k, 4) quarters of the lower half, and k - 4 of the upper.
  const std::vector<CellGlyph> blocks = {
      {"▀", 4, 0}, {"░", 1, 1}, {"▒", 2, 2}, {"▓", 3, 3}, {"▁", 0, 1}, {"▂", 0, 2},
      {"▃", 0, 3}, {"▄", 0, 4}, {"▅", 1, 4}, {"▆", 2, 4}, {"▇", 3, 4}, {"█", 4, 4},
  };
  for (const CellGlyph& g : kCellGlyphs) {
    const auto block = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const CellGlyph& b) { return b.text == g.text; });
    ASSERT_NE(block, blocks.end()) << g.text;
    EXPECT_EQ(g.top, block->top) << g.text;
    EXPECT_EQ(g.bottom, block->bottom) << g.text;
  }
  for (std::size_t i = 0; i < kCellGlyphs.size(); ++i) {
    const CellGlyph& g = kCellGlyphs[i];
    EXPECT_TRUE(g.top >= 0 && g.top <= 4 && g.bottom >= 0 && g.bottom <= 4) << g.text;
    for (std::size_t j = 0; j < i; ++j) {
      const CellGlyph& h = kCellGlyphs[j];
      EXPECT_FALSE(g.top == h.top && g.bottom == h.bottom) << g.text << " " << h.text;
      EXPECT_FALSE(g.top == 4 - h.top && g.bottom == 4 - h.bottom) << g.text << " " << h.text;
    }
  }
}

}  // namespace
}  // namespace keyloom::tui
