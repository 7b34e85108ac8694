/*
 * Decodes a PNG held in memory into a reduced RGBA picture, a slice of work per call. The first
 * `step()` checks the signature and the size, sets up libpng and reads the header; later ones read
 * rows and feed them to a `Downscaler`, whose result `take()` hands out once `step()` has returned
 * true. A libpng error jumps back into `guarded()`, and `step()` turns it into a message. Flags
 * and texts stored in the codec before the jump tell which message it is.
 */
#include "image/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include "image/scale.h"

namespace keyloom::image {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Rows are read until this many pixels have passed in one step.
constexpr std::uint64_t kPixelsPerStep = 32768;

// Each byte is widened to 32 bits before its shift; promoted to int instead, a high first byte
// shifted by 24 would reach the sign bit. The bytes 0, 0, 1, 0 give 256.
std::uint32_t bigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Keeps only a view of the input, so the bytes must outlive the codec. libpng holds `this` for its
// callbacks, so the object must stay at one address while it decodes.
class PngCodec final : public Codec {
 public:
  PngCodec(std::string_view bytes, Box box) : bytes_(bytes), box_(box) {}
  // `info_` may still be null here, when `start()` gave up between the two creations; libpng
  // accepts that.
  ~PngCodec() override {
    if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
  }

  Result<bool> step() override {
    // A failure is final: after a jump out of libpng its reading cannot be resumed, so later calls
    // repeat the stored message.
    if (error_) return fail(*error_);
    if (done_) return true;
    if (phase_ == Phase::Start) {
      if (auto started = start(); !started) {
        error_ = started.error().message();
        return fail(*error_);
      }
      phase_ = Phase::Header;
    }
    if (!guarded()) {
      // All libpng errors arrive as the same false, so what was recorded before the jump decides:
      // `truncated_` from `onRead`, then `refusal_` from `readHeader`, and otherwise the file
      // counts as damaged.
      error_ = truncated_ ? "truncated PNG file" : refusal_.empty() ? "damaged PNG file" : refusal_;
      return fail(*error_);
    }
    return done_;
  }

  // Before the header has been read there is no scaler, and the picture is empty.
  Rgba take() override { return scaler_ ? scaler_->finish() : Rgba{}; }

 private:
  enum class Phase { Start, Header, Rows };

  Status start() {
    if (!looksLikePng(bytes_)) return fail("not a PNG file");
    // The first chunk is IHDR: its size is refused here, before libpng allocates anything.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data());
    // After the 8-byte signature come 4 bytes of chunk length, then the type at 12, the width at
    // 16 and the height at 20, hence 24 bytes in all. Input that does not match goes on to libpng,
    // and `readHeader` checks the size again.
    if (bytes_.size() >= 24 && std::memcmp(p + 12, "IHDR", 4) == 0) {
      if (auto refusal = sizeRefusal(bigEndian32(p + 16), bigEndian32(p + 20)); !refusal.empty()) {
        return fail(refusal);
      }
    }
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngCodec::onError,
                                  &PngCodec::onWarning);
    if (png_ == nullptr) return fail("damaged PNG file");
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return fail("damaged PNG file");
    png_set_read_fn(png_, this, &PngCodec::onRead);
    // Our own bound applies; text and colour-profile chunks are not needed for a preview.
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png_, std::size_t{1} << 20);
    // Each entry is a four-letter chunk name with its closing zero, five bytes; the count passed
    // below must match the six names.
    static const png_byte kSkipped[] = {'i', 'C', 'C', 'P', 0, 'i', 'T', 'X', 't', 0,
                                        't', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0,
                                        's', 'P', 'L', 'T', 0, 'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kSkipped, 6);
    return {};
  }

  // The libpng calls, under its long jump on error: no object with a destructor may live in
  // this frame.
  bool guarded() {
    // `setjmp` gives 0 when called directly and 1 when `onError` jumps back. It must be set anew
    // in each call, because a jump into a frame that has already returned is undefined.
    if (setjmp(png_jmpbuf(png_))) return false;
    if (phase_ == Phase::Header) {
      readHeader();
      return true;
    }
    // The budget is checked before a row, not within it, so a step reads at least one row and may
    // overshoot: at 10000 pixels a row it stops after four, at 40000.
    std::uint64_t pixels = 0;
    while (!done_ && pixels < kPixelsPerStep) pixels += readRow();
    return true;
  }

  void readHeader() {
    png_read_info(png_, info_);
    const png_uint_32 width = png_get_image_width(png_, info_);
    const png_uint_32 height = png_get_image_height(png_, info_);
    // The text must be in `refusal_` before `png_error`, which does not return.
    refusal_ = sizeRefusal(width, height);
    if (!refusal_.empty()) png_error(png_, "too large");
    const int colour = png_get_color_type(png_, info_);
    const int depth = png_get_bit_depth(png_, info_);
    // Every kind of PNG becomes 8-bit RGBA.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
    if (png_get_valid(png_, info_, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png_);
    if (depth == 16) png_set_strip_16(png_);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_gray_to_rgb(png_);
    }
    // Adds an opaque alpha only where the steps above have left none; existing alpha and
    // transparency stay.
    png_set_add_alpha(png_, 0xff, PNG_FILLER_AFTER);
    // No interlace handling: each pass comes as its own small picture, and its pixels go to
    // their places in the whole one.
    interlaced_ = png_get_interlace_type(png_, info_) == PNG_INTERLACE_ADAM7;
    // Must follow all the transformations, since it makes the row size reflect them. A row longer
    // than width × 4 would overrun `row_`, hence the check.
    png_read_update_info(png_, info_);
    if (png_get_rowbytes(png_, info_) != std::size_t{width} * 4) png_error(png_, "row size");
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    row_.resize(std::size_t{width} * 4);
    scaler_.emplace(width_, height_, fit(width_, height_, box_));
    pass_ = 0;
    rowInPass_ = 0;
    if (interlaced_) skipEmptyPasses();
    phase_ = Phase::Rows;
  }

  // The pixels read.
  std::uint64_t readRow() {
    png_read_row(png_, row_.data(), nullptr);
    int y = static_cast<int>(rowInPass_);
    int x = 0;
    int step = 1;
    int count = width_;
    if (interlaced_) {
      // In pass 0 the rows and columns lie 8 apart: its row 2 is row 16 of the picture, and at a
      // width of 20 its 3 pixels go to columns 0, 8 and 16. Only the first `count` pixels of
      // `row_` belong to the pass.
      y = static_cast<int>(PNG_PASS_START_ROW(pass_) + (rowInPass_ << PNG_PASS_ROW_SHIFT(pass_)));
      x = static_cast<int>(PNG_PASS_START_COL(pass_));
      step = 1 << PNG_PASS_COL_SHIFT(pass_);
      count = static_cast<int>(PNG_PASS_COLS(static_cast<png_uint_32>(width_), pass_));
    }
    scaler_->add(y, x, step, row_.data(), count);
    ++rowInPass_;
    if (!interlaced_) {
      done_ = rowInPass_ >= static_cast<png_uint_32>(height_);
    } else if (rowInPass_ >= PNG_PASS_ROWS(static_cast<png_uint_32>(height_), pass_)) {
      ++pass_;
      rowInPass_ = 0;
      // Comes before the end test, because passes without pixels have no row that could end them.
      // A 1×1 picture is done after the single row of pass 0.
      skipEmptyPasses();
      done_ = pass_ >= 7;
    }
    return static_cast<std::uint64_t>(count);
  }

  // libpng leaves out the passes that hold no pixel (of a very narrow or short picture).
  void skipEmptyPasses() {
    while (pass_ < 7 && (PNG_PASS_COLS(static_cast<png_uint_32>(width_), pass_) == 0 ||
                         PNG_PASS_ROWS(static_cast<png_uint_32>(height_), pass_) == 0)) {
      ++pass_;
    }
  }

  static void onRead(png_structp png, png_bytep out, png_size_t length) {
    auto* self = static_cast<PngCodec*>(png_get_io_ptr(png));
    // `offset_` never exceeds the size, so the subtraction cannot wrap, while `offset_ + length`
    // could.
    if (length > self->bytes_.size() - self->offset_) {
      self->truncated_ = true;
      png_error(png, "truncated");
    }
    std::memcpy(out, self->bytes_.data() + self->offset_, length);
    self->offset_ += length;
  }
  // libpng requires that an error handler does not return.
  static void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
  static void onWarning(png_structp, png_const_charp) {}

  std::string_view bytes_;
  std::size_t offset_ = 0;
  Box box_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  Phase phase_ = Phase::Start;
  bool truncated_ = false;
  bool done_ = false;
  bool interlaced_ = false;
  int width_ = 0;
  int height_ = 0;
  int pass_ = 0;
  png_uint_32 rowInPass_ = 0;
  std::vector<png_byte> row_;
  std::optional<Downscaler> scaler_;
  std::string refusal_;
  std::optional<std::string> error_;
};

}  // namespace

bool looksLikePng(std::string_view bytes) {
  return bytes.size() >= sizeof kSignature &&
         std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

std::unique_ptr<Codec> pngCodec(std::string_view bytes, Box box) {
  return std::make_unique<PngCodec>(bytes, box);
}

}  // namespace keyloom::image
