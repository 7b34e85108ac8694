#include "image/png_write.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "image/libraries.h"

namespace keyloom::image {
namespace {

void append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), size);
}

void flush(png_structp) {}

}  // namespace

Result<std::string> encodePng(const Rgba& img) {
  if (img.width <= 0 || img.height <= 0 ||
      img.pixels.size() < static_cast<std::size_t>(img.width) * img.height * 4) {
    return fail("no picture to write");
  }
  if (auto ready = loadLibrary(Format::Png); !ready) return fail(ready.error());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return fail("out of memory");
  png_infop info = png_create_info_struct(png);
  std::string out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(img.height));
  for (int y = 0; y < img.height; ++y) {
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(&img.pixels[static_cast<std::size_t>(y) * img.width * 4]);
  }
  // libpng reports its errors by longjmp: nothing with a destructor is made after this point.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("PNG could not be written");
  }
  png_set_write_fn(png, &out, append, flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height),
               8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A preview of a few hundred pixels a side: a small window and little state keep zlib's
  // memory near 50 KiB instead of its default 256 KiB, for a few bytes more.
  png_set_compression_level(png, 6);
  png_set_compression_window_bits(png, 13);
  png_set_compression_mem_level(png, 5);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace keyloom::image
