#include "tui/drawing/picture_iterm.h"

#include <fmt/format.h>

#include "image/png_write.h"

namespace keyloom::tui {

std::string itermPicture(std::string_view fileBytes, int cols, int rows) {
  return fmt::format(
      "\x1b]1337;File=inline=1;size={};width={};height={};preserveAspectRatio=1;"
      "doNotMoveCursor=1:{}\a",
      fileBytes.size(), cols, rows, base64(fileBytes));
}

std::string ItermPictures::draw(const image::Key& /*key*/, const image::Rgba& img, int cols,
                                int rows, CellPixels /*cell*/) {
  // Decoded to the box's pixels already: the terminal gets no more than it shows.
  auto png = image::encodePng(img);
  if (!png) return "";
  return itermPicture(*png, cols, rows);
}

std::string ItermPictures::erase(const image::Key& /*key*/, int cols, int rows) {
  return blankCells(cols, rows);
}

}  // namespace keyloom::tui
