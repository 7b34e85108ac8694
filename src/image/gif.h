#pragma once

// GIF pictures: telling the format by its first bytes, and the decoder (giflib, first frame).

#include <memory>
#include <string_view>

#include "image/codec.h"

namespace keyloom::image {

bool looksLikeGif(std::string_view bytes);

// giflib, up to the first frame only, a line per pixel row (interlaced lines go to their
// rows); the rest of the logical screen is transparent. Errors: "truncated GIF file",
// "damaged GIF file", "W×H is too large".
std::unique_ptr<Codec> gifCodec(std::string_view bytes, Box box);

}  // namespace keyloom::image
