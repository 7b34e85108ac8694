/*
 * Sizes and resamples RGBA pictures and encodes bytes as base64 text. The three functions keep no
 * state and don't call each other: a caller can take a size from fitWithin and pass it to scaled.
 * Sizes that can't be used give an empty result, not an error.
 */
#include "tui/drawing/picture.h"

#include <algorithm>
#include <cstddef>

namespace keyloom::tui {

PixelSize fitWithin(PixelSize picture, PixelSize box) {
  if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0) return {};
  // Compare w/W and h/H without rounding: the tighter side decides.
  const long long byWidth = static_cast<long long>(box.width) * picture.height;
  const long long byHeight = static_cast<long long>(box.height) * picture.width;
  PixelSize out;
  // For 400×300 in a 200×200 box the products are 60000 and 80000, so the width decides and the
  // result is 200×150.
  if (byWidth <= byHeight) {
    out.width = box.width;
    out.height = static_cast<int>(byWidth / picture.width);
  } else {
    out.height = box.height;
    out.width = static_cast<int>(byHeight / picture.height);
  }
  // Rounding down can reach 0: 1000×1 in a 10×10 box gives a height of 10 / 1000, raised here to
  // 1.
  out.width = std::clamp(out.width, 1, box.width);
  out.height = std::clamp(out.height, 1, box.height);
  return out;
}

image::Rgba scaled(const image::Rgba& img, PixelSize size) {
  image::Rgba out;
  if (img.width <= 0 || img.height <= 0 || size.width <= 0 || size.height <= 0 ||
      img.pixels.size() < static_cast<std::size_t>(img.width) * img.height * 4) {
    return out;
  }
  out.width = size.width;
  out.height = size.height;
  out.pixels.resize(static_cast<std::size_t>(size.width) * size.height * 4);
  // The half-open range of source pixels under target pixel t. Shrinking 5 to 2 gives 0-2 and 2-5,
  // with no gap or overlap. Growing 2 to 4 gives empty ranges, which the max widens to one pixel,
  // so n below is at least 1.
  auto span = [](int t, int target, int source) {
    int from = static_cast<int>(static_cast<long long>(t) * source / target);
    int to = static_cast<int>(static_cast<long long>(t + 1) * source / target);
    return std::pair{from, std::max(to, from + 1)};
  };
  for (int ty = 0; ty < size.height; ++ty) {
    const auto [y0, y1] = span(ty, size.height, img.height);
    for (int tx = 0; tx < size.width; ++tx) {
      const auto [x0, x1] = span(tx, size.width, img.width);
      unsigned long long r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * img.width + x0) * 4];
        for (int x = x0; x < x1; ++x, p += 4) {
          r += static_cast<unsigned long long>(p[0]) * p[3];
          g += static_cast<unsigned long long>(p[1]) * p[3];
          b += static_cast<unsigned long long>(p[2]) * p[3];
          a += p[3];
          ++n;
        }
      }
      std::uint8_t* q = &out.pixels[(static_cast<std::size_t>(ty) * size.width + tx) * 4];
      // Where all the pixels covered are transparent, the colour stays at the zeros from resize,
      // and a division by zero is avoided.
      if (a > 0) {
        q[0] = static_cast<std::uint8_t>(r / a);
        q[1] = static_cast<std::uint8_t>(g / a);
        q[2] = static_cast<std::uint8_t>(b / a);
      }
      // Alpha is a plain average: one opaque and one transparent pixel give 255 / 2 = 127, while
      // the colour stays that of the opaque one.
      q[3] = static_cast<std::uint8_t>(a / n);
    }
  }
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep a byte above 127 from being sign-extended over its neighbours' bits where
    // char is signed.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += kDigits[v >> 6 & 63];
    out += kDigits[v & 63];
  }
  // One byte left gives two digits and "==", two give three digits and "=": "M" (77) splits into
  // 19 and 16, hence "TQ==".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += rest == 2 ? kDigits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace keyloom::tui
