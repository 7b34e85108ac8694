#pragma once

// Where a widget gets the picture of an image file: a box of cells it places among its lines.
// A field asks what a box holds while it draws (a lookup, no file touched) and reports the box
// with its frame; the source makes the frame's boxes ready after it, and the frame is drawn
// again when that changed what a box holds.

#include <string>
#include <vector>

namespace keyloom::tui {

// A picture a frame shows: the image file, and the cells it is given.
struct PictureBox {
  std::string path;
  int cols = 0;
  int rows = 0;
  bool operator==(const PictureBox&) const = default;
};

// What a box's cells hold: at most `rows` lines of at most `cols` columns (half blocks, blank
// room, or one line saying why there is no picture), and the cells from the first one that the
// terminal draws a picture over (none for text).
struct PictureCells {
  std::vector<std::string> lines;
  int drawnCols = 0;
  int drawnRows = 0;
  bool drawnOver() const { return drawnCols > 0 && drawnRows > 0; }
  bool operator==(const PictureCells&) const = default;
};

// A box as a frame places it: its first cell's row among the frame's lines and its column, and
// what the frame shows in it.
struct PicturePlacement {
  PictureBox box;
  int row = 0;
  int col = 0;
  PictureCells cells;
  bool operator==(const PicturePlacement&) const = default;
};

class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // What `box` holds now: its picture, blank room while the terminal is asked or the file is
  // decoded (or before the box was made ready), the reason there is none ("no preview: not a
  // PNG file"), or no lines when this terminal shows no pictures. Reads nothing.
  virtual PictureCells cells(const PictureBox& box) const = 0;
  // False once it is known that this terminal shows no pictures.
  virtual bool showsPictures() const = 0;
};

}  // namespace keyloom::tui
