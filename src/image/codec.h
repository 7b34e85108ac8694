#pragma once

// What every image format's decoder is: a Codec stepped a bounded piece at a time, the size
// limits a picture must keep, and the decoded pixels (Rgba).

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "image/image.h"

namespace keyloom::image {

// One format's decoder over bytes in memory (which outlive it), giving the picture at a box's
// size. Each step does a bounded piece of work: the header, or a few rows.
class Codec {
 public:
  virtual ~Codec() = default;
  // True once the picture is complete; an error is final.
  virtual Result<bool> step() = 0;
  virtual Rgba take() = 0;
};

// "9000×9000 is too large" when a width×height picture may not be decoded: more than
// kMaxPixels pixels, or a side over 65535. Empty when it may.
std::string sizeRefusal(std::uint64_t width, std::uint64_t height);

}  // namespace keyloom::image
