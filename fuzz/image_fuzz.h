#pragma once

// What every image format's fuzz target checks: decoding in the smallest slices ends in a
// picture that fits the box or in a short error text, never a crash, and gives what a whole
// decode gives.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "image/image.h"

namespace keyloom::fuzz {

namespace image = keyloom::image;

inline int decodeAnyBytes(image::Format format, const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The box follows the input's length, so that scaling down and copying are both reached.
  const image::Box box{1 + static_cast<int>(size % 61), 1 + static_cast<int>(size / 61 % 47)};
  auto decoder = image::Decoder::fromBytes(bytes, format, box);
  keyloom::Result<bool> done = false;
  for (int steps = 0; done && !*done; ++steps) {
    check(steps < 1'000'000, "decoding ends");
    done = decoder->advance(std::chrono::nanoseconds(0));
  }
  auto whole = image::decodeBytes(bytes, format, box);
  check(done.has_value() == whole.has_value(), "slices and a whole decode agree");
  if (!done) {
    const std::string& message = done.error().message();
    check(!message.empty() && message.size() < 40, "an error is a short text");
    check(message == whole.error().message(), "the same error either way");
    return 0;
  }
  const image::Rgba picture = decoder->take();
  check(picture.width >= 1 && picture.width <= box.width, "the width fits the box");
  check(picture.height >= 1 && picture.height <= box.height, "the height fits the box");
  check(picture.pixels.size() ==
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4,
        "four bytes a pixel");
  check(picture.pixels == whole->pixels, "the same picture either way");
  return 0;
}

}  // namespace keyloom::fuzz
