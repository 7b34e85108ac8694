/*
 * Stands between the decoders' ordinary library calls and image libraries opened while the program
 * runs. With KEYLOOM_OPEN_IMAGE_LIBRARIES set, `loadLibrary` opens the library of a format and
 * reports failure, and the `extern "C"` functions carry the libraries' own names, so callers
 * compiled against the usual headers land here. A forwarder's first call looks up its target
 * through `bound` and keeps the pointer. `loadLibrary` has to succeed before the first call for
 * that format, because a forwarder cannot report a missing library and aborts. Without the macro
 * only a `loadLibrary` that succeeds is left.
 */
#include "image/libraries.h"

#ifdef KEYLOOM_OPEN_IMAGE_LIBRARIES

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "base/shared_library.h"

namespace keyloom::image {
namespace {

// The forwarding macro writes `keyloom::image::kPng` and the like from outside the namespace;
// qualified lookup still finds these names through the unnamed namespace, within this file.
enum Library { kPng, kJpeg, kGif };

// The functions the decoders (and the PNG writer) call, each of which has a forwarding
// definition below.
constexpr const char* kPngSymbols[] = {"png_create_info_struct",
                                       "png_create_read_struct",
                                       "png_create_write_struct",
                                       "png_destroy_read_struct",
                                       "png_destroy_write_struct",
                                       "png_error",
                                       "png_get_bit_depth",
                                       "png_get_color_type",
                                       "png_get_image_height",
                                       "png_get_image_width",
                                       "png_get_interlace_type",
                                       "png_get_io_ptr",
                                       "png_get_rowbytes",
                                       "png_get_valid",
                                       "png_longjmp",
                                       "png_read_info",
                                       "png_read_row",
                                       "png_read_update_info",
                                       "png_set_add_alpha",
                                       "png_set_chunk_malloc_max",
                                       "png_set_compression_level",
                                       "png_set_compression_mem_level",
                                       "png_set_compression_window_bits",
                                       "png_set_expand_gray_1_2_4_to_8",
                                       "png_set_gray_to_rgb",
                                       "png_set_IHDR",
                                       "png_set_keep_unknown_chunks",
                                       "png_set_longjmp_fn",
                                       "png_set_palette_to_rgb",
                                       "png_set_read_fn",
                                       "png_set_rows",
                                       "png_set_strip_16",
                                       "png_set_tRNS_to_alpha",
                                       "png_set_user_limits",
                                       "png_set_write_fn",
                                       "png_write_png"};
// `jpeg_create_decompress`, as the decoder writes it, is a macro over `jpeg_CreateDecompress`, so
// the latter is the name to look up. What the decoder reaches through pointers in the library's
// structs, such as its memory manager, needs no entry.
constexpr const char* kJpegSymbols[] = {
    "jpeg_CreateDecompress",  "jpeg_destroy_decompress", "jpeg_read_header", "jpeg_read_scanlines",
    "jpeg_resync_to_restart", "jpeg_start_decompress",   "jpeg_std_error"};
constexpr const char* kGifSymbols[] = {
    "DGifCloseFile",    "DGifGetExtension", "DGifGetExtensionNext",
    "DGifGetImageDesc", "DGifGetLine",      "DGifGetRecordType",
    "DGifOpen"};

// Opened on first use, by one thread while others wait.
const Result<SharedLibrary>& library(Library which) {
  // One static per case, so asking for JPEG leaves libpng and giflib unopened. The static holds
  // the whole result: a failed open is remembered too, and later calls return the same error
  // without trying again.
  switch (which) {
    case kPng: {
      static const auto png = SharedLibrary::open(KEYLOOM_PNG_SONAME, kPngSymbols);
      return png;
    }
    case kJpeg: {
      static const auto jpeg = SharedLibrary::open(KEYLOOM_JPEG_SONAME, kJpegSymbols);
      return jpeg;
    }
    // `kGif` comes here; as the default it also gives the function a return on each path.
    default: {
      static const auto gif = SharedLibrary::open(KEYLOOM_GIF_SONAME, kGifSymbols);
      return gif;
    }
  }
}

// The library's function `name`, of the type `F` its header declares. Only called once
// loadLibrary succeeded: the decoders ask for it first.
template <class F>
F* bound(Library which, const char* name) {
  const auto& lib = library(which);
  // A library that failed to open and a name that yields no address both end as null, and so share
  // the exit below.
  void* address = lib ? lib->symbol(name) : nullptr;
  if (address == nullptr) {
    std::fprintf(stderr, "keyloom-init: %s called before its library was loaded\n", name);
    // The forwarders have the signatures of the libraries' headers, with no common way to say "not
    // loaded", so going on would mean calling a null pointer.
    std::abort();
  }
  // The cast checks nothing: `F` is taken from the header used at build time, so the opened
  // library must have the same binary interface as that header.
  return reinterpret_cast<F*>(address);
}

}  // namespace

Status loadLibrary(Format format) {
  // SVG and unknown formats have no library here, so they succeed without opening anything.
  if (format != Format::Png && format != Format::Jpeg && format != Format::Gif) return {};
  const Library which = format == Format::Png ? kPng : format == Format::Jpeg ? kJpeg : kGif;
  // `lib` refers to the static result, so testing it here is also what opens the library the first
  // time.
  if (const auto& lib = library(which); !lib) return fail(lib.error());
  return {};
}

}  // namespace keyloom::image

// Each forwards to the function of the same name in the opened library, found once.
#define KEYLOOM_FORWARD(which, name, ...)                                                     \
  static auto* const f = keyloom::image::bound<decltype(name)>(keyloom::image::which, #name); \
  return f(__VA_ARGS__)

extern "C" {

// `decltype(name)` in the macro only reads the header's type for this function; the address comes
// from the opened library by the name's text, which is how a function can forward to its own
// namesake.
png_infop png_create_info_struct(png_const_structrp p) {
  KEYLOOM_FORWARD(kPng, png_create_info_struct, p);
}
// `version` is the caller's compiled-in header version; libpng compares it with its own and
// returns null when they do not fit together.
png_structp png_create_read_struct(png_const_charp version, png_voidp error, png_error_ptr onError,
                                   png_error_ptr onWarning) {
  KEYLOOM_FORWARD(kPng, png_create_read_struct, version, error, onError, onWarning);
}
// The macro's `return f(...)` serves void functions as well, since C++ allows returning a void
// expression. The double pointers pass through unchanged, so libpng can null the caller's
// variables.
void png_destroy_read_struct(png_structpp p, png_infopp info, png_infopp end) {
  KEYLOOM_FORWARD(kPng, png_destroy_read_struct, p, info, end);
}
void png_error(png_const_structrp p, png_const_charp message) {
  // Written out because the header declares this function as not returning, which the macro's
  // `return` would contradict. The jump crosses this frame, so nothing with a destructor may live
  // here.
  static auto* const f =
      keyloom::image::bound<decltype(png_error)>(keyloom::image::kPng, "png_error");
  f(p, message);
  __builtin_unreachable();  // it long-jumps
}
png_byte png_get_bit_depth(png_const_structrp p, png_const_inforp info) {
  KEYLOOM_FORWARD(kPng, png_get_bit_depth, p, info);
}
png_byte png_get_color_type(png_const_structrp p, png_const_inforp info) {
  KEYLOOM_FORWARD(kPng, png_get_color_type, p, info);
}
png_uint_32 png_get_image_height(png_const_structrp p, png_const_inforp info) {
  KEYLOOM_FORWARD(kPng, png_get_image_height, p, info);
}
png_uint_32 png_get_image_width(png_const_structrp p, png_const_inforp info) {
  KEYLOOM_FORWARD(kPng, png_get_image_width, p, info);
}
png_byte png_get_interlace_type(png_const_structrp p, png_const_inforp info) {
  KEYLOOM_FORWARD(kPng, png_get_interlace_type, p, info);
}
// Also called from inside libpng's own callbacks: `append` in the PNG writer uses it to find its
// output string.
png_voidp png_get_io_ptr(png_const_structrp p) {
  KEYLOOM_FORWARD(kPng, png_get_io_ptr, p);
}
size_t png_get_rowbytes(png_const_structrp p, png_const_inforp info) {
  KEYLOOM_FORWARD(kPng, png_get_rowbytes, p, info);
}
png_uint_32 png_get_valid(png_const_structrp p, png_const_inforp info, png_uint_32 flag) {
  KEYLOOM_FORWARD(kPng, png_get_valid, p, info, flag);
}
// Written out for the same reason as `png_error`: control leaves by a jump.
void png_longjmp(png_const_structrp p, int value) {
  static auto* const f =
      keyloom::image::bound<decltype(png_longjmp)>(keyloom::image::kPng, "png_longjmp");
  f(p, value);
  __builtin_unreachable();
}
void png_read_info(png_structrp p, png_inforp info) {
  KEYLOOM_FORWARD(kPng, png_read_info, p, info);
}
void png_read_row(png_structrp p, png_bytep row, png_bytep display) {
  KEYLOOM_FORWARD(kPng, png_read_row, p, row, display);
}
void png_read_update_info(png_structrp p, png_inforp info) {
  KEYLOOM_FORWARD(kPng, png_read_update_info, p, info);
}
void png_set_add_alpha(png_structrp p, png_uint_32 filler, int flags) {
  KEYLOOM_FORWARD(kPng, png_set_add_alpha, p, filler, flags);
}
void png_set_chunk_malloc_max(png_structrp p, png_alloc_size_t max) {
  KEYLOOM_FORWARD(kPng, png_set_chunk_malloc_max, p, max);
}
void png_set_expand_gray_1_2_4_to_8(png_structrp p) {
  KEYLOOM_FORWARD(kPng, png_set_expand_gray_1_2_4_to_8, p);
}
void png_set_gray_to_rgb(png_structrp p) {
  KEYLOOM_FORWARD(kPng, png_set_gray_to_rgb, p);
}
void png_set_keep_unknown_chunks(png_structrp p, int keep, png_const_bytep chunks, int count) {
  KEYLOOM_FORWARD(kPng, png_set_keep_unknown_chunks, p, keep, chunks, count);
}
// `png_jmpbuf(png)` expands to this call, passing the caller's `longjmp` and the size of its
// `jmp_buf`, so each `setjmp` on a PNG struct passes through here.
jmp_buf* png_set_longjmp_fn(png_structrp p, png_longjmp_ptr longjmpFn, size_t size) {
  KEYLOOM_FORWARD(kPng, png_set_longjmp_fn, p, longjmpFn, size);
}
void png_set_palette_to_rgb(png_structrp p) {
  KEYLOOM_FORWARD(kPng, png_set_palette_to_rgb, p);
}
void png_set_read_fn(png_structrp p, png_voidp io, png_rw_ptr read) {
  KEYLOOM_FORWARD(kPng, png_set_read_fn, p, io, read);
}
void png_set_strip_16(png_structrp p) {
  KEYLOOM_FORWARD(kPng, png_set_strip_16, p);
}
void png_set_tRNS_to_alpha(png_structrp p) {
  KEYLOOM_FORWARD(kPng, png_set_tRNS_to_alpha, p);
}
void png_set_user_limits(png_structrp p, png_uint_32 width, png_uint_32 height) {
  KEYLOOM_FORWARD(kPng, png_set_user_limits, p, width, height);
}

png_structp png_create_write_struct(png_const_charp version, png_voidp error, png_error_ptr onError,
                                    png_error_ptr onWarning) {
  KEYLOOM_FORWARD(kPng, png_create_write_struct, version, error, onError, onWarning);
}
void png_destroy_write_struct(png_structpp p, png_infopp info) {
  KEYLOOM_FORWARD(kPng, png_destroy_write_struct, p, info);
}
void png_set_write_fn(png_structrp p, png_voidp io, png_rw_ptr write, png_flush_ptr flush) {
  KEYLOOM_FORWARD(kPng, png_set_write_fn, p, io, write, flush);
}
void png_set_IHDR(png_const_structrp p, png_inforp info, png_uint_32 width, png_uint_32 height,
                  int depth, int colour, int interlace, int compression, int filter) {
  KEYLOOM_FORWARD(kPng, png_set_IHDR, p, info, width, height, depth, colour, interlace, compression,
                  filter);
}
void png_set_compression_level(png_structrp p, int level) {
  KEYLOOM_FORWARD(kPng, png_set_compression_level, p, level);
}
// With `encodePng`'s 13 bits and memory level 5, zlib's deflate state takes about 2^(13+2) +
// 2^(5+9) bytes, 32 KiB + 16 KiB = 48 KiB.
void png_set_compression_window_bits(png_structrp p, int bits) {
  KEYLOOM_FORWARD(kPng, png_set_compression_window_bits, p, bits);
}
void png_set_compression_mem_level(png_structrp p, int level) {
  KEYLOOM_FORWARD(kPng, png_set_compression_mem_level, p, level);
}
// libpng keeps the row pointers and does not copy the pixels, so both must outlive
// `png_write_png`.
void png_set_rows(png_const_structrp p, png_inforp info, png_bytepp rows) {
  KEYLOOM_FORWARD(kPng, png_set_rows, p, info, rows);
}
// Writes header, rows and end in one call, so the output function, header, compression settings
// and rows must be set before it.
void png_write_png(png_structrp p, png_inforp info, int transforms, png_voidp params) {
  KEYLOOM_FORWARD(kPng, png_write_png, p, info, transforms, params);
}

// The macro in jpeglib.h fills in `version` and `size`; on a mismatch the library calls the error
// handler, so `err` must be set before this call.
void jpeg_CreateDecompress(j_decompress_ptr c, int version, size_t size) {
  KEYLOOM_FORWARD(kJpeg, jpeg_CreateDecompress, c, version, size);
}
void jpeg_destroy_decompress(j_decompress_ptr c) {
  KEYLOOM_FORWARD(kJpeg, jpeg_destroy_decompress, c);
}
int jpeg_read_header(j_decompress_ptr c, boolean image) {
  KEYLOOM_FORWARD(kJpeg, jpeg_read_header, c, image);
}
// Zero lines means that the input ran out for now, which `JpegCodec` takes as a suspension and not
// as an error.
JDIMENSION jpeg_read_scanlines(j_decompress_ptr c, JSAMPARRAY lines, JDIMENSION count) {
  KEYLOOM_FORWARD(kJpeg, jpeg_read_scanlines, c, lines, count);
}
// `JpegCodec` stores this function's address in its source manager, so the library calls back into
// this forwarder, which hands the call to the library again.
boolean jpeg_resync_to_restart(j_decompress_ptr c, int desired) {
  KEYLOOM_FORWARD(kJpeg, jpeg_resync_to_restart, c, desired);
}
boolean jpeg_start_decompress(j_decompress_ptr c) {
  KEYLOOM_FORWARD(kJpeg, jpeg_start_decompress, c);
}
// The first libjpeg call of a decode: `JpegCodec`'s constructor makes it, so
// `loadLibrary(Format::Jpeg)` must have succeeded before the codec is constructed, not just before
// its first step.
struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* e) {
  KEYLOOM_FORWARD(kJpeg, jpeg_std_error, e);
}

int DGifCloseFile(GifFileType* g, int* error) {
  KEYLOOM_FORWARD(kGif, DGifCloseFile, g, error);
}
int DGifGetExtension(GifFileType* g, int* code, GifByteType** extension) {
  KEYLOOM_FORWARD(kGif, DGifGetExtension, g, code, extension);
}
// giflib sets `*extension` to null after the last sub-block, which ends a caller's loop.
int DGifGetExtensionNext(GifFileType* g, GifByteType** extension) {
  KEYLOOM_FORWARD(kGif, DGifGetExtensionNext, g, extension);
}
int DGifGetImageDesc(GifFileType* g) {
  KEYLOOM_FORWARD(kGif, DGifGetImageDesc, g);
}
int DGifGetLine(GifFileType* g, GifPixelType* line, int length) {
  KEYLOOM_FORWARD(kGif, DGifGetLine, g, line, length);
}
int DGifGetRecordType(GifFileType* g, GifRecordType* type) {
  KEYLOOM_FORWARD(kGif, DGifGetRecordType, g, type);
}
// `user` is kept in the returned struct's `UserData`, where the `read` callback finds it; on
// failure the result is null and the reason goes to `error`.
GifFileType* DGifOpen(void* user, InputFunc read, int* error) {
  KEYLOOM_FORWARD(kGif, DGifOpen, user, read, error);
}

}  // extern "C"

#else  // the libraries are linked in

namespace keyloom::image {

// Succeeds for any format, so callers make the same call in both builds; with no forwarders
// defined here, their library calls bind directly to the linked code.
Status loadLibrary(Format) {
  return {};
}

}  // namespace keyloom::image

#endif
