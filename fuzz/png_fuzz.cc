// PNG files of any content, through the checks every image format's target makes.
#include <cstddef>
#include <cstdint>

#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return keyloom::fuzz::decodeAnyBytes(keyloom::image::Format::Png, data, size);
}
