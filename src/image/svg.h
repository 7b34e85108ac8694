#pragma once

// SVG pictures, drawn by librsvg's own program `rsvg-convert` in a child process at the box's
// size (the SVG on its standard input, no shell), so that cairo, pango and librsvg stay out of
// this program. The PNG it writes is decoded as any other.

#include <chrono>
#include <memory>
#include <string_view>

#include "image/codec.h"

namespace keyloom::image {

inline constexpr std::string_view kSvgProgram = "rsvg-convert";
// The most it may take; then it is stopped and the box says so.
inline constexpr std::chrono::milliseconds kSvgLimit{2000};

// Errors: "SVG needs rsvg-convert" where the program is not installed, "rsvg-convert took longer
// than 2 s", "rsvg-convert wrote more than N bytes" (more than a PNG of the box can need),
// "rsvg-convert failed: " and its own first line, "rsvg-convert gave no PNG", and the PNG
// decoder's. Each step waits for the program at most a few milliseconds.
std::unique_ptr<Codec> svgCodec(std::string_view bytes, Box box);

}  // namespace keyloom::image
