#pragma once

// Pictures as sixel graphics: drawn into the cells themselves, so spaces take them away.

#include <string>

#include "tui/drawing/picture_protocol.h"

namespace keyloom::tui {

// `img` as sixel: the 6×6×6 colour cube, transparent pixels left as they were. The picture's
// height should be a multiple of 6, else its last band reaches below it.
std::string sixelPicture(const image::Rgba& img);

class SixelPictures final : public PictureProtocol {
 public:
  image::Box pixels(int cols, int rows, CellPixels cell) const override;
  std::string draw(const image::Key& key, const image::Rgba& img, int cols, int rows,
                   CellPixels cell) override;
  std::string erase(const image::Key& key, int cols, int rows) override;
};

}  // namespace keyloom::tui
