#pragma once

// Where a widget gets the picture of an image file: a box of cells it places among its lines.

#include <string>
#include <vector>

namespace keyloom::tui {

class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // At most `rows` lines of at most `cols` columns that show the image at `path`: half blocks,
  // blank cells reserved for a picture drawn over them (the first line carries its mark), or
  // one short line saying why there is none ("no preview: not a PNG file"). No lines when this
  // terminal shows no pictures.
  virtual std::vector<std::string> box(const std::string& path, int cols, int rows) = 0;
  // False once it is known that this terminal shows no pictures.
  virtual bool showsPictures() const = 0;
};

}  // namespace keyloom::tui
