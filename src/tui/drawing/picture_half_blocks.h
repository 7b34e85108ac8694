#pragma once

// A picture as text: each cell a "▀" whose foreground is the upper pixel and whose background
// is the lower one, in 24-bit colour or the nearest of the 256-colour palette.

#include <string>
#include <vector>

#include "tui/drawing/picture.h"

namespace keyloom::tui {

// The nearest of the palette's colour cube (16-231) and grey ramp (232-255).
int paletteIndex256(int r, int g, int b);

// The picture fitted into `cols` × `rows` cells (two pixels a cell, one above the other): one
// line per row of cells, each ending with the attributes reset. A transparent half is left to
// the terminal's own background. `kind` is HalfBlocks256 or HalfBlocks24.
std::vector<std::string> halfBlocks(const image::Rgba& img, int cols, int rows, PictureKind kind);

}  // namespace keyloom::tui
