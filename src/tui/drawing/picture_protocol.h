#pragma once

// One way a picture reaches the screen, behind one interface: the pixels a box is decoded to,
// what its cells hold, and for a picture the terminal draws over the cells, the bytes that draw
// it and take it away. Each way lives in a file of its own (picture_half_blocks, picture_kitty,
// picture_iterm, picture_sixel); protocolFor() picks one for what the terminal's probe found.

#include <memory>
#include <string>

#include "image/image.h"
#include "tui/drawing/picture.h"
#include "tui/drawing/picture_source.h"

namespace keyloom::tui {

class PictureProtocol {
 public:
  virtual ~PictureProtocol() = default;
  // The pixels a box of `cols` × `rows` cells is decoded to.
  virtual image::Box pixels(int cols, int rows, CellPixels cell) const;
  // What the box's cells hold once `img` is decoded: by default blank room at the picture's
  // proportions, drawn over by draw().
  virtual PictureCells cells(const image::Rgba& img, int cols, int rows, CellPixels cell) const;
  // The bytes that draw `img` (decoded for `key`) over `cols` × `rows` cells from the cursor;
  // the caller saves and restores the cursor around them.
  virtual std::string draw(const image::Key& key, const image::Rgba& img, int cols, int rows,
                           CellPixels cell) = 0;
  // The bytes that take it away from the screen; the cursor is at its first cell when
  // erasesCells() says so.
  virtual std::string erase(const image::Key& key, int cols, int rows) = 0;
  virtual bool erasesCells() const { return true; }
  // The bytes that free what the terminal keeps of the pictures, when the form ends.
  virtual std::string end() { return {}; }
};

// The protocol for a kind; none for Text.
std::unique_ptr<PictureProtocol> protocolFor(PictureKind kind);

// Spaces over `cols` × `rows` cells from the cursor, moving only within them: removes a picture
// that lives in the cells themselves (sixel, iTerm2). The caller puts the cursor back.
std::string blankCells(int cols, int rows);

// `rows` lines of `cols` spaces.
std::vector<std::string> blankLines(int cols, int rows);

}  // namespace keyloom::tui
