/*
 * Makes test pictures in memory and encodes them as PNG, JPEG or GIF, returned as strings of
 * bytes. The picture makers fill four bytes per pixel, row by row from the top, and pngBytes() and
 * jpegBytes() read that same layout, while gifBytes() starts from palette indices. The PNG and GIF
 * libraries write through callbacks that append to a local string; the JPEG library fills a buffer
 * that is copied and freed at the end.
 */
#include "support/image_files.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace keyloom::test {

image::Rgba solidPicture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                         std::uint8_t a) {
  image::Rgba p{width, height, {}};
  // Multiplied as size_t, since a large picture's byte count could overflow int.
  p.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (size_t i = 0; i < p.pixels.size(); i += 4) {
    p.pixels[i] = r;
    p.pixels[i + 1] = g;
    p.pixels[i + 2] = b;
    p.pixels[i + 3] = a;
  }
  return p;
}

image::Rgba gradientPicture(int width, int height) {
  image::Rgba p{width, height, {}};
  p.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px =
          &p.pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                    4];
      // Dividing by width - 1 lets the last column reach 255: width 5 gives 0, 63, 127, 191, 255.
      // max() avoids dividing by zero when the width is 1.
      px[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
      px[1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1));
      px[2] = 128;
      px[3] = 255;
    }
  }
  return p;
}

image::Rgba noisePicture(int width, int height, unsigned seed) {
  image::Rgba p{width, height, {}};
  p.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same picture on every
  // platform.
  std::uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < p.pixels.size(); i += 4) {
    state = state * 1664525u + 1013904223u;
    // The colours come from the upper three bytes; the lowest bits of such a generator repeat
    // after short periods.
    p.pixels[i] = static_cast<std::uint8_t>(state >> 24);
    p.pixels[i + 1] = static_cast<std::uint8_t>(state >> 16);
    p.pixels[i + 2] = static_cast<std::uint8_t>(state >> 8);
    p.pixels[i + 3] = 255;
  }
  return p;
}

std::string pngBytes(const image::Rgba& picture, PngOptions options) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failed encoding returns an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // The library hands &out back through png_get_io_ptr(). The flush callback is empty rather than
  // null because libpng's default one would treat that pointer as a FILE.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))
            ->append(reinterpret_cast<const char*>(data), n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8,
               options.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (!options.alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the 4th byte
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    // The rows point into the picture without a copy; the cast is there because libpng's row type
    // is not const.
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(
        picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 4);
  }
  // Gets all rows at once, since an interlaced picture is written in several passes over them.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string jpegBytes(const image::Rgba& picture, JpegOptions options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // With this standard handler a fatal error ends the process instead of returning an empty
  // string.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, the library allocates one itself and leaves freeing it to the caller.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 4;
  // Inverted CMYK without black ink is the RGB values with 255 for K.
  info.in_color_space = options.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // Needs in_color_space set beforehand, as it picks the file's colours from that. The options
  // follow it because it would reset them.
  jpeg_set_defaults(&info);
  if (options.grey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  // Comes after the grey setting, so cmyk wins when both are set.
  if (options.cmyk) jpeg_set_colorspace(&info, JCS_YCCK);
  std::vector<std::uint8_t> inks;
  if (options.cmyk) {
    inks = picture.pixels;
    // Alpha gives way to K: the pixel 10, 20, 30, 128 becomes 10, 20, 30, 255.
    for (size_t i = 3; i < inks.size(); i += 4) inks[i] = 255;
  }
  const std::uint8_t* pixels = options.cmyk ? inks.data() : picture.pixels.data();
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines() advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(info.next_scanline) *
                                                     static_cast<size_t>(picture.width) * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The size is final only after jpeg_finish_compress(), and the buffer outlives
  // jpeg_destroy_compress().
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string gifBytes(const GifPicture& p) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* data, int n) {
        static_cast<std::string*>(g->UserData)
            ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
        // Reports every byte as written; giflib takes another count as a failure.
        return n;
      },
      &error);
  if (gif == nullptr) return {};
  // Twelve palette bytes make four colours. GifMakeMapObject() returns null unless the count is a
  // power of two.
  const int colours = static_cast<int>(p.palette.size() / 3);
  std::vector<GifColorType> entries(static_cast<size_t>(colours));
  for (int i = 0; i < colours; ++i) {
    entries[static_cast<size_t>(i)] = {p.palette[static_cast<size_t>(i) * 3],
                                       p.palette[static_cast<size_t>(i) * 3 + 1],
                                       p.palette[static_cast<size_t>(i) * 3 + 2]};
  }
  ColorMapObject* map = GifMakeMapObject(colours, entries.data());
  // Selects GIF89a, which the transparency extension belongs to, and must precede the screen
  // descriptor because the header is written there.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, p.screenWidth, p.screenHeight, 8, 0, map);
  for (int frame = 0; frame < p.frames; ++frame) {
    // The control block applies only to the image after it, so it is repeated before each frame.
    if (p.transparent >= 0) {
      GraphicsControlBlock control{};
      control.TransparentColor = p.transparent;
      control.DisposalMode = DISPOSAL_UNSPECIFIED;
      GifByteType block[4];
      EGifGCBToExtension(&control, block);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
    }
    EGifPutImageDesc(gif, p.left, p.top, p.width, p.height, p.interlaced, nullptr);
    // Lines go in the order the file keeps them: interlaced ones pass by pass.
    std::vector<int> order;
    if (p.interlaced) {
      // For ten lines the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. giflib writes lines
      // in the order it receives them, so the sorting is done here.
      const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < p.height; y += steps[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < p.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      EGifPutLine(gif,
                  const_cast<GifPixelType*>(p.indices.data() +
                                            static_cast<size_t>(y) * static_cast<size_t>(p.width)),
                  p.width);
    }
  }
  // Writes the closing byte, so out is complete only after this. The library works on its own copy
  // of the colour map, and ours is freed separately.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace keyloom::test
