/*
 * Supplies what the picture protocols share: default sizing, blank room for a picture to be drawn
 * over, and the choice of class for a kind. The default cells() takes its box from the virtual
 * pixels(), so a protocol that overrides the box also changes the room reserved.
 */
#include "tui/drawing/picture_protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "tui/drawing/picture_half_blocks.h"
#include "tui/drawing/picture_iterm.h"
#include "tui/drawing/picture_kitty.h"
#include "tui/drawing/picture_sixel.h"

namespace keyloom::tui {

image::Box PictureProtocol::pixels(int cols, int rows, CellPixels cell) const {
  return {cols * cell.width, rows * cell.height};
}

PictureCells PictureProtocol::cells(const image::Rgba& img, int cols, int rows,
                                    CellPixels cell) const {
  const image::Box box = pixels(cols, rows, cell);
  // The cells the picture takes at its proportions.
  const PixelSize fitted = fitWithin({img.width, img.height}, {box.width, box.height});
  // With 8×16 pixel cells, a fitted size of 80×36 takes 10 columns and, from 2.25, 2 rows. A very
  // thin picture still gets one cell. `cols` and `rows` must be at least 1, or the clamp's bounds
  // cross.
  const int pc = std::clamp(
      static_cast<int>(std::lround(static_cast<double>(fitted.width) / cell.width)), 1, cols);
  const int pr = std::clamp(
      static_cast<int>(std::lround(static_cast<double>(fitted.height) / cell.height)), 1, rows);
  return {blankLines(pc, pr), pc, pr};
}

std::unique_ptr<PictureProtocol> protocolFor(PictureKind kind) {
  switch (kind) {
    case PictureKind::Text:
      return nullptr;
    case PictureKind::HalfBlocks256:
    case PictureKind::HalfBlocks24:
      return std::make_unique<HalfBlockPictures>(kind);
    case PictureKind::Kitty:
      return std::make_unique<KittyPictures>();
    case PictureKind::Iterm:
      return std::make_unique<ItermPictures>();
    case PictureKind::Sixel:
      return std::make_unique<SixelPictures>();
  }
  return nullptr;
}

std::string blankCells(int cols, int rows) {
  if (cols <= 0 || rows <= 0) return "";
  // Attributes are reset first so the spaces do not take on a background colour still in force.
  std::string out = "\x1b[m";
  const std::string spaces(static_cast<std::size_t>(cols), ' ');
  for (int r = 0; r < rows; ++r) {
    // Moves down and back left instead of using a newline, which could scroll the screen on the
    // bottom row.
    if (r > 0) out += fmt::format("\x1b[B\x1b[{}D", cols);
    out += spaces;
  }
  return out;
}

std::vector<std::string> blankLines(int cols, int rows) {
  // A negative count would turn into a huge size in the cast, so it is raised to 0.
  return std::vector<std::string>(static_cast<std::size_t>(std::max(0, rows)),
                                  std::string(static_cast<std::size_t>(std::max(0, cols)), ' '));
}

}  // namespace keyloom::tui
