#pragma once

// The 256-colour palette (colours 16 to 255) as the eye sees it, and a half-block cell's glyph
// and colours chosen from it. A cell can show more than the palette holds: a shade glyph mixes
// its two colours, and from reading distance the eye sees their blend.

#include <array>
#include <string_view>

namespace keyloom::tui {

struct Rgb8 {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};

// CIELAB (D65), where distances follow what the eye sees: the nearest colour by it keeps a
// muted colour's hue rather than going grey, as the nearest by RGB does.
struct Lab {
  float l = 0, a = 0, b = 0;
};

Lab labOf(Rgb8 c);

// CIEDE2000: nearer than CIELAB's plain distance to what the eye tells apart (about 2.3 is
// just noticeable), and slower, so a cell's choice uses it only for its last word.
float ciede2000(const Lab& p, const Lab& q);

// Colours 16 to 255 as xterm defines them: the 6×6×6 cube, then the greys from 8 to 238.
Rgb8 paletteRgb(int index);

// The nearest of the palette's colour cube (16-231) and grey ramp (232-255), in CIELAB.
int paletteIndex256(int r, int g, int b);

// A glyph that covers part of its cell with the foreground: `top` and `bottom` are the
// quarters of the cell's upper and lower halves it covers (0 to 4).
struct CellGlyph {
  std::string_view text;
  int top = 0, bottom = 0;
};

// "▀" first; then the glyphs that mix the two colours in one half or both: shades (a quarter
// and a half of every part) and the lower eighths, whose bars take a quarter, half or three
// quarters of one half and leave the other whole or bare. With the colours swapped each also
// shows its complement ("▓", the upper eighths), so those are not listed.
inline constexpr std::array<CellGlyph, 9> kCellGlyphs = {{
    {"▀", 4, 0},
    {"░", 1, 1},
    {"▒", 2, 2},
    {"▁", 0, 1},
    {"▂", 0, 2},
    {"▃", 0, 3},
    {"▅", 1, 4},
    {"▆", 2, 4},
    {"▇", 3, 4},
}};

struct PaletteCell {
  int glyph = 0;  // into kCellGlyphs
  int fg = 16, bg = 16;
  bool operator==(const PaletteCell&) const = default;
};

// The glyph and palette colours whose cell, seen from a distance, comes nearest to `up` above
// `down`: "▀" in the nearest colour of each when both are near enough that the eye hardly
// tells the difference, or when no mix of two colours is clearly nearer. In an area of one
// colour (`flat`) "▀" stays for a nearest colour that is only a little off, as a texture over
// the whole area would show more. So flat colours keep their half blocks and their bytes.
PaletteCell paletteCell(Rgb8 up, Rgb8 down, bool flat = false);

// What a viewer sees of a glyph's part covered by `share` (0 to 1) of `fg` over `bg`: their mix in
// linear light, as the screen's dots mix, back in sRGB.
Rgb8 seenMix(Rgb8 fg, Rgb8 bg, float share);

}  // namespace keyloom::tui
