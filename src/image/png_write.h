#pragma once

// A decoded picture written back as a PNG file's bytes (libpng), for terminals that take a
// file rather than pixels.

#include <string>

#include "base/error.h"
#include "image/image.h"

namespace keyloom::image {

// RGBA, 8 bits a channel, not interlaced. Fails only on a picture with no pixels or libpng's
// own error.
Result<std::string> encodePng(const Rgba& img);

}  // namespace keyloom::image
