#pragma once

// Pictures as sixel graphics: drawn into the cells themselves, so spaces take them away.

#include <string>

#include "tui/drawing/picture_protocol.h"

namespace keyloom::tui {

// Colour registers a sixel picture uses at most.
inline constexpr int kSixelColours = 256;

// `img` as sixel: a palette of up to kSixelColours made for the picture by median cut (its own
// colours when it has no more), Floyd-Steinberg dithered, transparent pixels left as they were. The picture's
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
