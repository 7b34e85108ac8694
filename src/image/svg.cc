/*
 * Draws an SVG by running a converter program and decoding the PNG it writes, a little at a time
 * as the caller repeats step(). The first step starts the program, later ones pump it until it
 * ends, and those after that drive the PNG decoder. Which of error_, png_ and child_ is set,
 * tested in that order, tells a step where the work stands. take() has pixels to give only once
 * the decoder exists.
 */
#include "image/svg.h"

#include <cerrno>
#include <optional>
#include <string>

#include "base/child_process.h"
#include "image/png.h"

namespace keyloom::image {
namespace {

// A step's wait for the program: short beside the loop's slice, so keys come first.
constexpr std::chrono::milliseconds kWait{2};

class SvgCodec final : public Codec {
 public:
  SvgCodec(std::string_view bytes, Box box) : bytes_(bytes), box_(box) {}

  Result<bool> step() override {
    if (error_) return fail(*error_);
    if (png_) return decode();
    if (!child_) return start();
    auto done = child_->pump(kWait);
    if (!done) return failed(std::string(kSvgProgram) + " " + done.error().message());
    if (!*done) return false;
    // The output must be taken before the reset, which destroys the child holding it.
    output_ = child_->output();
    child_.reset();
    if (!looksLikePng(output_)) return failed(std::string(kSvgProgram) + " gave no PNG");
    png_ = pngCodec(output_, box_);
    return false;
  }

  Rgba take() override { return png_ ? png_->take() : Rgba{}; }

 private:
  Result<bool> start() {
    // Must come before the size arithmetic below: a negative side would turn into a huge cap when
    // cast to std::size_t.
    if (box_.width <= 0 || box_.height <= 0) return failed("no room for the picture");
    ChildProcess::Options o;
    o.argv = {std::string(kSvgProgram),
              "-w",
              std::to_string(box_.width),
              "-h",
              std::to_string(box_.height),
              "-a",
              "-f",
              "png"};
    o.input = std::string(bytes_);
    // An uncompressed PNG of the box, and room for its chunks.
    o.outputCap = static_cast<std::size_t>(box_.width) * box_.height * 4 + 65536;
    o.limit = kSvgLimit;
    auto child = ChildProcess::start(std::move(o));
    if (!child) {
      if (child.error().hasErrno(ENOENT)) return failed("SVG needs " + std::string(kSvgProgram));
      return failed(std::string(kSvgProgram) + ": " + child.error().message());
    }
    child_.emplace(std::move(*child));
    return false;
  }

  Result<bool> decode() {
    auto done = png_->step();
    if (!done) return failed(done.error().message());
    return done;
  }

  std::unexpected<Error> failed(std::string why) {
    // Drops a child still held, and the stored error makes every later step fail alike instead of
    // starting the program again.
    child_.reset();
    error_ = std::move(why);
    return fail(*error_);
  }

  std::string_view bytes_;
  Box box_;
  std::optional<ChildProcess> child_;
  // Declared before png_, so it is destroyed after the decoder that was given it.
  std::string output_;
  std::unique_ptr<Codec> png_;
  std::optional<std::string> error_;
};

}  // namespace

std::unique_ptr<Codec> svgCodec(std::string_view bytes, Box box) {
  return std::make_unique<SvgCodec>(bytes, box);
}

}  // namespace keyloom::image
