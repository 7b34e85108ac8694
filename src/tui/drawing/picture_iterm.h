#pragma once

// Pictures through iTerm2's inline images: the decoded picture, at the box's size, as a PNG
// file the terminal draws over the cells; spaces take it away.

#include <string>
#include <string_view>

#include "tui/drawing/picture_protocol.h"

namespace keyloom::tui {

// An image file's bytes (PNG, JPEG, GIF) shown inline over `cols` × `rows` cells, proportions
// kept.
std::string itermPicture(std::string_view fileBytes, int cols, int rows);

class ItermPictures final : public PictureProtocol {
 public:
  std::string draw(const image::Key& key, const image::Rgba& img, int cols, int rows,
                   CellPixels cell) override;
  std::string erase(const image::Key& key, int cols, int rows) override;
};

}  // namespace keyloom::tui
