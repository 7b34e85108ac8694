#pragma once

// A picture as text: each cell a "▀" whose foreground is the upper pixel and whose background
// is the lower one, in 24-bit colour; with 256 colours, a "▀" in the nearest palette colours or
// a shade glyph whose blend of two comes nearer (palette_cells).

#include <string>
#include <vector>

#include "tui/drawing/palette_cells.h"
#include "tui/drawing/picture_protocol.h"

namespace keyloom::tui {

// The picture fitted into `cols` × `rows` cells (two pixels a cell, one above the other): one
// line per row of cells, each ending with the attributes reset. A transparent half is left to
// the terminal's own background. `kind` is HalfBlocks256 or HalfBlocks24.
std::vector<std::string> halfBlocks(const image::Rgba& img, int cols, int rows, PictureKind kind);

// Half blocks as a way of showing pictures: all text, nothing drawn over the cells.
class HalfBlockPictures final : public PictureProtocol {
 public:
  explicit HalfBlockPictures(PictureKind kind) : kind_(kind) {}
  image::Box pixels(int cols, int rows, CellPixels /*cell*/) const override {
    return {cols, rows * 2};
  }
  PictureCells cells(const image::Rgba& img, int cols, int rows,
                     CellPixels /*cell*/) const override {
    return {halfBlocks(img, cols, rows, kind_)};
  }
  std::string draw(const image::Key&, const image::Rgba&, int, int, CellPixels) override {
    return {};
  }
  std::string erase(const image::Key&, int, int) override { return {}; }

 private:
  PictureKind kind_;
};

}  // namespace keyloom::tui
