#pragma once

// Pictures in a terminal: the ways a picture can reach the screen, and the scaling they share.
// The renderers beside this header turn pixels into the bytes of one way each.

#include <cstdint>
#include <string>
#include <string_view>

#include "image/image.h"

namespace keyloom::tui {

// How the terminal shows a picture, best first.
enum class PictureKind {
  Text,           // none: the box says what it would show
  HalfBlocks256,  // "▀" cells in the 256-colour palette
  HalfBlocks24,   // "▀" cells in 24-bit colour
  Kitty,          // the kitty graphics protocol
  Iterm,          // iTerm2 inline images
  Sixel,
};

// Pixels of one character cell.
struct CellPixels {
  int width = 0;
  int height = 0;
  bool known() const { return width > 0 && height > 0; }
};
// What a cell is taken to be when the terminal does not say.
inline constexpr CellPixels kDefaultCell{10, 20};

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The largest size with the picture's proportions within `box` (at least 1×1, 0×0 for an empty
// picture).
PixelSize fitWithin(PixelSize picture, PixelSize box);

// The picture at `size`, each pixel the average of the pixels it covers (alpha-weighted, so a
// transparent pixel lends no colour), or the nearest one when it grows.
image::Rgba scaled(const image::Rgba& img, PixelSize size);

// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace keyloom::tui
