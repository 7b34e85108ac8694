#pragma once

// Where a widget gets the picture of an image file: a box of cells it places among its lines.
// What a box shows is made ready before the frame that shows it, so that drawing only reads.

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

class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // Gets the boxes of the next frame ready before it is drawn: the terminal is asked how it
  // shows pictures (once), a decoding is started or a picture met before taken from the last
  // results. The boxes of the frame before are forgotten.
  virtual void prepare(const std::vector<PictureBox>& boxes) = 0;
  // At most `rows` lines of at most `cols` columns that show the image at `path`: half blocks,
  // blank cells reserved for a picture drawn over them (the first line carries its mark), or
  // one short line saying why there is none ("no preview: not a PNG file"). No lines when this
  // terminal shows no pictures. Only reads what prepare() made: a box it was not given is
  // blank room.
  virtual std::vector<std::string> box(const std::string& path, int cols, int rows) const = 0;
  // False once it is known that this terminal shows no pictures.
  virtual bool showsPictures() const = 0;
};

}  // namespace keyloom::tui
