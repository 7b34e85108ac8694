/*
 * Decodes the first frame of a GIF held in memory with giflib and scales it into a box. Each
 * step() does one bounded piece of work: it opens the data and checks the screen size, reads one
 * record before the frame, or reads a batch of lines. A line travels as colour indices in line_,
 * through palette_ into rgba_, and on to scaler_. The bytes are only viewed, so their owner must
 * keep them unchanged while the codec lives.
 */
#include "image/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "image/scale.h"

namespace keyloom::image {

namespace {

constexpr std::uint64_t kPixelsPerStep = 32768;

// The rows of an interlaced frame in the order its lines come: four passes.
int interlacedRow(int line, int height) {
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (line < rows) return kStart[pass] + line * kStep[pass];
    line -= rows;
  }
  // Reached only when line is not below height; advance() stops at the frame's last line before
  // that.
  return -1;
}

class GifCodec final : public Codec {
 public:
  GifCodec(std::string_view bytes, Box box) : bytes_(bytes), box_(box) {}
  ~GifCodec() override {
    if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
  }

  Result<bool> step() override {
    if (error_) return fail(*error_);
    if (done_) return true;
    if (auto stepped = advance(); !stepped) {
      // Kept as text, so that later calls repeat the same answer without calling giflib again.
      error_ = stepped.error().message();
      return fail(*error_);
    }
    return done_;
  }

  Rgba take() override { return scaler_ ? scaler_->finish() : Rgba{}; }

 private:
  std::unexpected<Error> libraryError() {
    // giflib fails alike for both cases; truncated_, set in onRead(), tells that it had asked for
    // more than was left.
    return fail(truncated_ ? "truncated GIF file" : "damaged GIF file");
  }

  // The stage follows from what exists: no gif_ means not opened, no scaler_ means no frame yet,
  // and otherwise lines are due.
  Status advance() {
    if (gif_ == nullptr) {
      if (!looksLikeGif(bytes_)) return fail("not a GIF file");
      int code = 0;
      gif_ = DGifOpen(this, &GifCodec::onRead, &code);
      if (gif_ == nullptr) return libraryError();
      // DGifOpen has already read the screen descriptor. A size of 0 passes here and is settled
      // once the frame is known.
      if (auto refusal = sizeRefusal(static_cast<std::uint64_t>(std::max(gif_->SWidth, 0)),
                                     static_cast<std::uint64_t>(std::max(gif_->SHeight, 0)));
          !refusal.empty()) {
        return fail(refusal);
      }
      return {};
    }
    if (!scaler_) return readUpToTheFrame();
    std::uint64_t pixels = 0;
    // The bound is tested before each line, so the last one may overshoot: a frame 1000 wide gets
    // 33 lines in a step.
    while (!done_ && pixels < kPixelsPerStep) {
      if (DGifGetLine(gif_, line_.data(), frame_.width) != GIF_OK) return libraryError();
      const int row = interlaced_ ? interlacedRow(line_number_, frame_.height) : line_number_;
      addLine(top_ + row);
      pixels += static_cast<std::uint64_t>(frame_.width);
      // Nothing after the first frame's last line is read.
      done_ = ++line_number_ >= frame_.height;
    }
    return {};
  }

  // One record before the first frame: an extension (the transparent colour is taken from
  // the graphic control), or the frame's descriptor.
  Status readUpToTheFrame() {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif_, &record) != GIF_OK) return libraryError();
    if (record == TERMINATE_RECORD_TYPE) return fail("damaged GIF file");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif_, &code, &block) != GIF_OK) return libraryError();
      // block[0] is the block's length, so the index at block[4] is there only from 4 up. Bit 0 of
      // the flags says whether that index counts; -1 matches no colour.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent_ = (block[1] & 1) != 0 ? block[4] : -1;
      }
      // All sub-blocks must be drained before the next record can be read; giflib gives a null
      // block at the end.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif_, &block) != GIF_OK) return libraryError();
      }
      return {};
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return fail("damaged GIF file");
    if (DGifGetImageDesc(gif_) != GIF_OK) return libraryError();
    const GifImageDesc& desc = gif_->Image;
    if (desc.Width <= 0 || desc.Height <= 0) return fail("damaged GIF file");
    if (auto refusal = sizeRefusal(static_cast<std::uint64_t>(desc.Width),
                                   static_cast<std::uint64_t>(desc.Height));
        !refusal.empty()) {
      return fail(refusal);
    }
    // The frame's own colours go before the screen's.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
      return fail("damaged GIF file");
    }
    // A full 256 entries let any one-byte index be looked up without a check.
    palette_.assign(256 * 4, 0);  // indices past the map stay transparent
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
      if (i == transparent_) continue;
      palette_[static_cast<size_t>(i) * 4] = map->Colors[i].Red;
      palette_[static_cast<size_t>(i) * 4 + 1] = map->Colors[i].Green;
      palette_[static_cast<size_t>(i) * 4 + 2] = map->Colors[i].Blue;
      palette_[static_cast<size_t>(i) * 4 + 3] = 255;
    }
    // A screen of size 0 takes the frame's.
    int width = gif_->SWidth > 0 ? gif_->SWidth : desc.Left + desc.Width;
    int height = gif_->SHeight > 0 ? gif_->SHeight : desc.Top + desc.Height;
    // Checked again, since the size may now come from the frame's offset: a frame 60000 wide at
    // left 10000 needs 70000.
    if (auto refusal =
            sizeRefusal(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
        !refusal.empty()) {
      return fail(refusal);
    }
    frame_ = {desc.Width, desc.Height};
    left_ = desc.Left;
    top_ = desc.Top;
    interlaced_ = desc.Interlace;
    line_.resize(static_cast<size_t>(desc.Width));
    rgba_.resize(static_cast<size_t>(desc.Width) * 4);
    // Made last, after every check, because its presence sends advance() on to the lines. It takes
    // the screen's size, not the frame's.
    scaler_.emplace(width, height, fit(width, height, box_));
    return {};
  }

  void addLine(int y) {
    for (size_t i = 0; i < line_.size(); ++i) {
      std::memcpy(&rgba_[i * 4], &palette_[static_cast<size_t>(line_[i]) * 4], 4);
    }
    scaler_->add(y, left_, 1, rgba_.data(), frame_.width);
  }

  static int onRead(GifFileType* gif, GifByteType* out, int length) {
    auto* self = static_cast<GifCodec*>(gif->UserData);
    const std::size_t left = self->bytes_.size() - self->offset_;
    std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    // A short count makes giflib fail its read, and offset_ never passes the end of the bytes.
    if (n > left) {
      self->truncated_ = true;
      n = left;
    }
    std::memcpy(out, self->bytes_.data() + self->offset_, n);
    self->offset_ += n;
    return static_cast<int>(n);
  }

  std::string_view bytes_;
  std::size_t offset_ = 0;
  Box box_;
  GifFileType* gif_ = nullptr;
  bool truncated_ = false;
  bool done_ = false;
  int transparent_ = -1;
  Box frame_;
  int left_ = 0;
  int top_ = 0;
  bool interlaced_ = false;
  // Counts lines in the order they are stored, which for an interlaced frame is not the row.
  int line_number_ = 0;
  std::vector<GifPixelType> line_;
  std::vector<std::uint8_t> palette_;
  std::vector<std::uint8_t> rgba_;
  std::optional<Downscaler> scaler_;
  std::optional<std::string> error_;
};

}  // namespace

bool looksLikeGif(std::string_view bytes) {
  return bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a");
}

std::unique_ptr<Codec> gifCodec(std::string_view bytes, Box box) {
  return std::make_unique<GifCodec>(bytes, box);
}

}  // namespace keyloom::image
