#pragma once

// PNG pictures: telling the format by its first bytes, and the decoder (libpng).

#include <memory>
#include <string_view>

#include "image/codec.h"

namespace keyloom::image {

// Whether the bytes begin as a PNG file does.
bool looksLikePng(std::string_view bytes);

// libpng, row by row; interlaced files pass by pass. Errors: "truncated PNG file", "damaged PNG
// file", "W×H is too large".
std::unique_ptr<Codec> pngCodec(std::string_view bytes, Box box);

}  // namespace keyloom::image
