#include "image/jpeg.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include "image/scale.h"

namespace keyloom::image {

namespace {

// Input handed to the library per step, and output rows read in one step.
constexpr std::size_t kBytesPerStep = 16 * 1024;
constexpr std::uint64_t kPixelsPerStep = 32768;  // of the full-size picture
// What the library may allocate (a progressive file keeps all its coefficients).
constexpr long kMemoryBound = 160L << 20;

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

class JpegCodec final : public Codec {
 public:
  JpegCodec(std::string_view bytes, Box box) : bytes_(bytes), box_(box) {
    info_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = &JpegCodec::onError;
    errors_.pub.emit_message = [](j_common_ptr, int) {};
    errors_.pub.output_message = [](j_common_ptr) {};
    source_.init_source = [](j_decompress_ptr) {};
    source_.fill_input_buffer = &JpegCodec::onFill;
    source_.skip_input_data = &JpegCodec::onSkip;
    source_.resync_to_restart = jpeg_resync_to_restart;
    source_.term_source = [](j_decompress_ptr) {};
    source_.next_input_byte = reinterpret_cast<const JOCTET*>(bytes_.data());
    source_.bytes_in_buffer = 0;
  }
  ~JpegCodec() override {
    if (created_) jpeg_destroy_decompress(&info_);
  }

  Result<bool> step() override {
    if (error_) return fail(*error_);
    if (done_) return true;
    if (!created_) {
      if (!looksLikeJpeg(bytes_)) return finalError("not a JPEG file");
      if (!guardedCreate()) return finalError("damaged JPEG file");
      created_ = true;
    }
    allowed_ = std::min(bytes_.size(), allowed_ + kBytesPerStep);
    if (!guarded()) {
      if (!refusal_.empty()) return finalError(refusal_);
      return finalError(truncated_ ? "truncated JPEG file" : "damaged JPEG file");
    }
    // The library ran out of input and was handed a made-up end.
    if (truncated_) return finalError("truncated JPEG file");
    return done_;
  }

  Rgba take() override { return scaler_ ? scaler_->finish() : Rgba{}; }

 private:
  enum class Phase { Header, Start, Rows };
  struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
  };

  std::unexpected<Error> finalError(std::string text) {
    error_ = std::move(text);
    return fail(*error_);
  }

  bool guardedCreate() {
    if (setjmp(errors_.jump)) return false;
    jpeg_create_decompress(&info_);
    info_.src = &source_;
    info_.client_data = this;
    info_.mem->max_memory_to_use = kMemoryBound;
    return true;
  }

  // The library's calls, under its long jump on error: no object with a destructor may live
  // in this frame.
  bool guarded() {
    if (setjmp(errors_.jump)) return false;
    switch (phase_) {
      case Phase::Header:
        if (jpeg_read_header(&info_, TRUE) == JPEG_SUSPENDED) return true;
        if (!prepare()) return false;
        phase_ = Phase::Start;
        [[fallthrough]];
      case Phase::Start:
        // Reads all of a progressive file; suspends when the step's input is used up.
        if (!jpeg_start_decompress(&info_)) return true;
        begin();
        phase_ = Phase::Rows;
        return true;
      case Phase::Rows: {
        std::uint64_t pixels = 0;
        while (!done_ && pixels < kPixelsPerStep) {
          JSAMPROW row = row_.data();
          if (jpeg_read_scanlines(&info_, &row, 1) == 0) return true;  // suspended
          scaler_->add(static_cast<int>(info_.output_scanline) - 1, 0, 1, rgbaRow(),
                       static_cast<int>(info_.output_width));
          pixels += std::uint64_t{info_.output_width} * info_.scale_denom * info_.scale_denom;
          done_ = info_.output_scanline >= info_.output_height;
        }
        return true;
      }
    }
    return true;
  }

  bool prepare() {
    refusal_ = sizeRefusal(info_.image_width, info_.image_height);
    if (!refusal_.empty()) return false;
    target_ = fit(static_cast<int>(info_.image_width), static_cast<int>(info_.image_height), box_);
    // The largest reduction whose picture still covers the target.
    unsigned denominator = 8;
    while (denominator > 1 && ((info_.image_width + denominator - 1) / denominator <
                                   static_cast<unsigned>(target_.width) ||
                               (info_.image_height + denominator - 1) / denominator <
                                   static_cast<unsigned>(target_.height))) {
      denominator /= 2;
    }
    info_.scale_num = 1;
    info_.scale_denom = denominator;
    cmyk_ = info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
    info_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_RGBA;
    return true;
  }

  void begin() {
    const int width = static_cast<int>(info_.output_width);
    const int height = static_cast<int>(info_.output_height);
    row_.resize(static_cast<std::size_t>(width) * 4);
    if (cmyk_) rgba_.resize(row_.size());
    scaler_.emplace(width, height,
                    Box{std::min(target_.width, width), std::min(target_.height, height)});
  }

  // The row just read as RGBA: CMYK is converted (Adobe's files store the inks inverted).
  const JSAMPLE* rgbaRow() {
    if (!cmyk_) return row_.data();
    const bool inverted = info_.saw_Adobe_marker;
    for (std::size_t i = 0; i < row_.size(); i += 4) {
      unsigned c = row_[i], m = row_[i + 1], y = row_[i + 2], k = row_[i + 3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      rgba_[i] = static_cast<JSAMPLE>(c * k / 255);
      rgba_[i + 1] = static_cast<JSAMPLE>(m * k / 255);
      rgba_[i + 2] = static_cast<JSAMPLE>(y * k / 255);
      rgba_[i + 3] = 255;
    }
    return rgba_.data();
  }

  static JpegCodec* self(j_decompress_ptr info) {
    return static_cast<JpegCodec*>(info->client_data);
  }

  // Hands over the rest of this step's input, suspends when the step's share is used, and at
  // the true end gives a made-up end of image (remembered as a truncation).
  static boolean onFill(j_decompress_ptr info) {
    JpegCodec* codec = self(info);
    if (codec->given_ < codec->allowed_) {
      codec->source_.next_input_byte =
          reinterpret_cast<const JOCTET*>(codec->bytes_.data()) + codec->given_;
      codec->source_.bytes_in_buffer = codec->allowed_ - codec->given_;
      codec->given_ = codec->allowed_;
      return TRUE;
    }
    if (codec->allowed_ < codec->bytes_.size()) return FALSE;
    codec->truncated_ = true;
    codec->source_.next_input_byte = kEndOfImage;
    codec->source_.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
  }

  static void onSkip(j_decompress_ptr info, long count) {
    JpegCodec* codec = self(info);
    if (count <= 0) return;
    auto n = static_cast<std::size_t>(count);
    if (n <= codec->source_.bytes_in_buffer) {
      codec->source_.next_input_byte += n;
      codec->source_.bytes_in_buffer -= n;
      return;
    }
    // Past what was handed over: skip in the bytes themselves, which costs no time.
    n -= codec->source_.bytes_in_buffer;
    codec->source_.bytes_in_buffer = 0;
    if (codec->source_.next_input_byte == kEndOfImage || codec->given_ >= codec->bytes_.size()) {
      codec->given_ = codec->bytes_.size();
    } else {
      codec->given_ = std::min(codec->bytes_.size(), codec->given_ + n);
    }
    codec->allowed_ = std::max(codec->allowed_, codec->given_);
    codec->source_.next_input_byte =
        reinterpret_cast<const JOCTET*>(codec->bytes_.data()) + codec->given_;
  }

  static void onError(j_common_ptr info) {
    auto* errors = reinterpret_cast<Errors*>(info->err);
    std::longjmp(errors->jump, 1);
  }

  std::string_view bytes_;
  Box box_;
  Box target_;
  Errors errors_{};
  jpeg_decompress_struct info_{};
  jpeg_source_mgr source_{};
  bool created_ = false;
  Phase phase_ = Phase::Header;
  std::size_t allowed_ = 0;  // the input the library may have by now
  std::size_t given_ = 0;    // the input handed over so far
  bool truncated_ = false;
  bool done_ = false;
  bool cmyk_ = false;
  std::vector<JSAMPLE> row_;
  std::vector<JSAMPLE> rgba_;
  std::optional<Downscaler> scaler_;
  std::string refusal_;
  std::optional<std::string> error_;
};

}  // namespace

bool looksLikeJpeg(std::string_view bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 &&
         static_cast<unsigned char>(bytes[2]) == 0xFF;
}

std::unique_ptr<Codec> jpegCodec(std::string_view bytes, Box box) {
  return std::make_unique<JpegCodec>(bytes, box);
}

}  // namespace keyloom::image
