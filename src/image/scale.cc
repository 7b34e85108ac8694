/*
 * Chooses the reduced size of a picture and shrinks it while its pixels arrive. `fit` gives the
 * size; a `Downscaler` made with it takes runs of pixels through `add`, in any order, and `finish`
 * turns what was gathered into the picture. With unequal sizes `add` sums alpha-weighted colours
 * per target pixel, and `finish` divides by the alpha and the area. Both must map source to target
 * by the same floor rule, or the areas would not match the sums.
 */
#include "image/scale.h"

#include <algorithm>
#include <cstring>

namespace keyloom::image {

Box fit(int width, int height, Box box) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const std::int64_t bw = std::max(box.width, 1);
  const std::int64_t bh = std::max(box.height, 1);
  if (width <= bw && height <= bh) return {width, height};
  // Limited by the width when width/height >= bw/bh.
  if (std::int64_t{width} * bh >= std::int64_t{height} * bw) {
    // Rounds to the nearest by adding half the divisor, with both sides doubled to stay in
    // integers: 1000×335 in a 100×100 box gives 68000 / 2000 = 34. The clamp lifts a very flat
    // picture, such as 10000×1, from 0 to 1.
    std::int64_t h = (std::int64_t{height} * bw * 2 + width) / (std::int64_t{width} * 2);
    return {static_cast<int>(bw), static_cast<int>(std::clamp<std::int64_t>(h, 1, bh))};
  }
  std::int64_t w = (std::int64_t{width} * bh * 2 + height) / (std::int64_t{height} * 2);
  return {static_cast<int>(std::clamp<std::int64_t>(w, 1, bw)), static_cast<int>(bh)};
}

// The initialisers build on each other in the order the members are declared: the source size
// bounds `target_`, and both decide `copy_`.
Downscaler::Downscaler(int sourceWidth, int sourceHeight, Box target)
    : sourceWidth_(std::max(sourceWidth, 1)),
      sourceHeight_(std::max(sourceHeight, 1)),
      target_{std::clamp(target.width, 1, sourceWidth_),
              std::clamp(target.height, 1, sourceHeight_)},
      copy_(target_.width == sourceWidth_ && target_.height == sourceHeight_) {
  if (copy_) {
    out_.width = target_.width;
    out_.height = target_.height;
    out_.pixels.assign(static_cast<size_t>(out_.width) * static_cast<size_t>(out_.height) * 4, 0);
  } else {
    sums_.resize(static_cast<size_t>(target_.width) * static_cast<size_t>(target_.height));
  }
}

void Downscaler::add(int y, int x, int step, const std::uint8_t* rgba, int count) {
  if (y < 0 || y >= sourceHeight_ || count <= 0 || step <= 0) return;
  // Skip what lies left of the picture, stop at its right edge.
  if (x < 0) {
    // Rounded up, so that the first pixel kept is at column 0 or later: x = -5 with step 4 skips 2
    // and starts at column 3.
    const int skip = (-x + step - 1) / step;
    if (skip >= count) return;
    x += skip * step;
    rgba += static_cast<size_t>(skip) * 4;
    count -= skip;
  }
  if (x >= sourceWidth_) return;
  // Counts the columns from x up to the right edge, rounded up: width 20, x = 16 and step 8 leave
  // 1 pixel.
  count = static_cast<int>(
      std::min<std::int64_t>(count, (std::int64_t{sourceWidth_} - x + step - 1) / step));
  if (copy_) {
    std::uint8_t* row =
        out_.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(sourceWidth_) * 4;
    if (step == 1) {
      std::memcpy(row + static_cast<size_t>(x) * 4, rgba, static_cast<size_t>(count) * 4);
      return;
    }
    for (int i = 0; i < count; ++i, x += step, rgba += 4) {
      std::memcpy(row + static_cast<size_t>(x) * 4, rgba, 4);
    }
    return;
  }
  // Rounds down: with 10 source rows and 3 target rows, row 3 goes to 9 / 10 = 0 and row 4 to 12 /
  // 10 = 1.
  const int ty = static_cast<int>(std::int64_t{y} * target_.height / sourceHeight_);
  Sum* sums = sums_.data() + static_cast<size_t>(ty) * static_cast<size_t>(target_.width);
  // The target column of x is floor(x * tw / sw), followed along without a division per pixel.
  const std::int64_t sw = sourceWidth_;
  const std::int64_t tw = target_.width;
  std::int64_t scaled = std::int64_t{x} * tw;
  std::int64_t tx = scaled / sw;
  std::int64_t next = (tx + 1) * sw;  // scaled value where the next target column starts
  const std::int64_t stepScaled = std::int64_t{step} * tw;
  for (int i = 0; i < count; ++i, rgba += 4) {
    // A loop, because a wide step can cross several target columns: from 10 columns to 5 with step
    // 8, `scaled` goes from 0 to 40 and `tx` from 0 to 4.
    while (scaled >= next) {
      ++tx;
      next += sw;
    }
    Sum& s = sums[tx];
    const std::uint32_t a = rgba[3];
    if (a == 255) {
      s.r += rgba[0];
      s.g += rgba[1];
      s.b += rgba[2];
      s.a += 255;
    } else if (a != 0) {
      // Weights by alpha, rounded to the nearest: 200 at alpha 128 adds 25727 / 255 = 100. At
      // alpha 255 this would give the value itself, so the branch above leaves out the division.
      s.r += (rgba[0] * a + 127) / 255;
      s.g += (rgba[1] * a + 127) / 255;
      s.b += (rgba[2] * a + 127) / 255;
      s.a += a;
    }
    scaled += stepScaled;
  }
}

Rgba Downscaler::finish() {
  // The pixels are moved out here, and the sums are released at the end of the other path, so a
  // `Downscaler` gives its picture once.
  if (copy_) return std::move(out_);
  Rgba out;
  out.width = target_.width;
  out.height = target_.height;
  out.pixels.resize(sums_.size() * 4);
  // How many source columns (rows) fall into each target column (row).
  auto spans = [](int source, int target) {
    std::vector<std::uint32_t> span(static_cast<size_t>(target), 0);
    for (std::int64_t t = 0; t < target; ++t) {
      // Source positions s with floor(s * target / source) == t: from ceil(t*source/target).
      std::int64_t from = (t * source + target - 1) / target;
      // The end of one span is the start of the next, so no source position is lost or counted
      // twice: 10 onto 3 gives the bounds 0, 4, 7, 10 and the spans 4, 3, 3.
      std::int64_t to = ((t + 1) * source + target - 1) / target;
      span[static_cast<size_t>(t)] = static_cast<std::uint32_t>(to - from);
    }
    return span;
  };
  const auto cols = spans(sourceWidth_, target_.width);
  const auto rows = spans(sourceHeight_, target_.height);
  std::uint8_t* p = out.pixels.data();
  for (int ty = 0; ty < target_.height; ++ty) {
    for (int tx = 0; tx < target_.width; ++tx, p += 4) {
      const Sum& s = sums_[static_cast<size_t>(ty) * static_cast<size_t>(target_.width) +
                           static_cast<size_t>(tx)];
      const std::uint64_t area =
          std::uint64_t{cols[static_cast<size_t>(tx)]} * rows[static_cast<size_t>(ty)];
      if (s.a == 0 || area == 0) {
        std::memset(p, 0, 4);
        continue;
      }
      // Colour: the alpha-weighted mean; alpha: the mean over the whole area.
      const double weight = 255.0 / s.a;
      auto colour = [&](std::uint32_t sum) {
        return static_cast<std::uint8_t>(std::min(255.0, sum * weight + 0.5));
      };
      p[0] = colour(s.r);
      p[1] = colour(s.g);
      p[2] = colour(s.b);
      p[3] = static_cast<std::uint8_t>(
          std::min(255.0, static_cast<double>(s.a) / static_cast<double>(area) + 0.5));
    }
  }
  sums_.clear();
  sums_.shrink_to_fit();
  return out;
}

}  // namespace keyloom::image
