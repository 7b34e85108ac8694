#pragma once

// JPEG pictures: telling the format by its first bytes, and the decoder (libjpeg-turbo, reduced
// while decoding).

#include <memory>
#include <string_view>

#include "image/codec.h"

namespace keyloom::image {

bool looksLikeJpeg(std::string_view bytes);

// libjpeg-turbo, scaled while decoding by 1/2, 1/4 or 1/8, the smallest that still covers the
// box, then averaged down to it. The input is handed over a slice per step (the library
// suspends and resumes), so a progressive file is not read in one go. Errors: "truncated JPEG
// file", "damaged JPEG file", "W×H is too large".
std::unique_ptr<Codec> jpegCodec(std::string_view bytes, Box box);

}  // namespace keyloom::image
