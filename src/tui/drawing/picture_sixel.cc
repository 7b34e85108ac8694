#include "tui/drawing/picture_sixel.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace keyloom::tui {
namespace {

constexpr std::string_view kSt = "\x1b\\";
// Below half opaque a pixel is left as the terminal has it.
constexpr int kOpaque = 128;

using Rgb = std::array<int, 3>;

bool opaque(const image::Rgba& img, std::size_t i) {
  return img.pixels[i * 4 + 3] >= kOpaque;
}

// A colour of the picture and how many of its opaque pixels have it: 8 bytes, since a photo
// has a colour for nearly every pixel.
struct Counted {
  std::array<std::uint8_t, 3> rgb;
  std::uint32_t count = 0;
};

// The picture's own colours when there are at most kSixelColours, else as many by median cut:
// the box of colours with the widest spread, weighted by its pixels, is split at the median of
// that channel until there are enough boxes; each gives the mean colour of its pixels.
std::vector<Rgb> adaptivePalette(const image::Rgba& img) {
  std::vector<std::uint32_t> all;
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
  all.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!opaque(img, i)) continue;
    const std::uint8_t* p = &img.pixels[i * 4];
    all.push_back(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
  }
  std::sort(all.begin(), all.end());
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < all.size(); ++i) distinct += i == 0 || all[i] != all[i - 1];
  // Made at its size: grown by doubling, it would hold up to twice the room at its largest.
  std::vector<Counted> colours;
  colours.reserve(distinct);
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j] == all[i]) ++j;
    colours.push_back(
        {{static_cast<std::uint8_t>(all[i] >> 16), static_cast<std::uint8_t>(all[i] >> 8 & 0xff),
          static_cast<std::uint8_t>(all[i] & 0xff)},
         static_cast<std::uint32_t>(j - i)});
    i = j;
  }
  all = {};
  std::vector<Rgb> palette;
  if (colours.size() <= static_cast<std::size_t>(kSixelColours)) {
    for (const Counted& c : colours) palette.push_back({c.rgb[0], c.rgb[1], c.rgb[2]});
    return palette;
  }
  struct Box {
    std::size_t from, to;  // in `colours`
    long pixels;
    int channel;  // the widest
    int spread;
  };
  auto measured = [&](std::size_t from, std::size_t to) {
    Box b{from, to, 0, 0, 0};
    Rgb lo{255, 255, 255}, hi{0, 0, 0};
    for (std::size_t i = from; i < to; ++i) {
      b.pixels += colours[i].count;
      for (std::size_t k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], int{colours[i].rgb[k]});
        hi[k] = std::max(hi[k], int{colours[i].rgb[k]});
      }
    }
    for (int k = 0; k < 3; ++k) {
      const int spread = hi[static_cast<std::size_t>(k)] - lo[static_cast<std::size_t>(k)];
      if (spread > b.spread) b.spread = spread, b.channel = k;
    }
    return b;
  };
  std::vector<Box> boxes{measured(0, colours.size())};
  while (boxes.size() < static_cast<std::size_t>(kSixelColours)) {
    auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& x, const Box& y) {
      return static_cast<double>(x.spread) * std::sqrt(static_cast<double>(x.pixels)) <
             static_cast<double>(y.spread) * std::sqrt(static_cast<double>(y.pixels));
    });
    if (widest->spread == 0) break;
    const Box b = *widest;
    const auto k = static_cast<std::size_t>(b.channel);
    std::sort(colours.begin() + static_cast<std::ptrdiff_t>(b.from),
              colours.begin() + static_cast<std::ptrdiff_t>(b.to),
              [k](const Counted& x, const Counted& y) { return x.rgb[k] < y.rgb[k]; });
    // The median pixel, leaving a colour on either side.
    std::size_t cut = b.from + 1;
    for (long seen = colours[b.from].count; cut + 1 < b.to && seen * 2 < b.pixels; ++cut) {
      seen += colours[cut].count;
    }
    *widest = measured(b.from, cut);
    boxes.push_back(measured(cut, b.to));
  }
  for (const Box& b : boxes) {
    double sum[3] = {0, 0, 0};
    for (std::size_t i = b.from; i < b.to; ++i) {
      for (std::size_t k = 0; k < 3; ++k)
        sum[k] += static_cast<double>(colours[i].rgb[k]) * colours[i].count;
    }
    Rgb mean{};
    for (std::size_t k = 0; k < 3; ++k) mean[k] = static_cast<int>(std::lround(sum[k] / b.pixels));
    palette.push_back(mean);
  }
  return palette;
}

// The palette entry nearest to a colour, weighted as the eye weighs the channels. The entries
// are searched outwards in the order of their green, which stops as soon as green alone is
// farther than the best; the last few answers are kept by the exact colour, since neighbouring
// pixels repeat colours often.
class Nearest {
 public:
  explicit Nearest(const std::vector<Rgb>& palette) : palette_(palette), memo_(kMemo) {
    for (std::size_t c = 0; c < palette.size(); ++c) byGreen_.push_back(static_cast<int>(c));
    std::sort(byGreen_.begin(), byGreen_.end(), [&](int x, int y) { return green(x) < green(y); });
  }
  int operator()(int r, int g, int b) {
    const std::uint32_t key = static_cast<std::uint32_t>(r << 16 | g << 8 | b) + 1;
    Memo& m = memo_[(key * 2654435761u) >> (32 - kMemoBits)];
    if (m.key == key) return m.index;
    const auto start = static_cast<std::ptrdiff_t>(
        std::lower_bound(byGreen_.begin(), byGreen_.end(), g,
                         [&](int c, int value) { return green(c) < value; }) -
        byGreen_.begin());
    int best = 0;
    long nearest = std::numeric_limits<long>::max();
    const auto n = static_cast<std::ptrdiff_t>(byGreen_.size());
    for (std::ptrdiff_t up = start, down = start - 1; up < n || down >= 0;) {
      for (std::ptrdiff_t* at : {&up, &down}) {
        if (*at < 0 || *at >= n) continue;
        const int c = byGreen_[static_cast<std::size_t>(*at)];
        const Rgb& p = palette_[static_cast<std::size_t>(c)];
        const long dg = g - p[1];
        if (kGreen * dg * dg >= nearest) {
          *at = at == &up ? n : -1;  // farther on this side only gets worse
          continue;
        }
        const long dr = r - p[0], db = b - p[2];
        const long d = kRed * dr * dr + kGreen * dg * dg + kBlue * db * db;
        if (d < nearest) {
          nearest = d;
          best = c;
        }
        *at += at == &up ? 1 : -1;
      }
    }
    m = {key, best};
    return best;
  }

 private:
  static constexpr long kRed = 3, kGreen = 4, kBlue = 2;
  static constexpr int kMemoBits = 12;
  static constexpr std::size_t kMemo = std::size_t{1} << kMemoBits;
  struct Memo {
    std::uint32_t key = 0;  // the colour + 1; 0: none
    int index = 0;
  };
  int green(int c) const { return palette_[static_cast<std::size_t>(c)][1]; }
  const std::vector<Rgb>& palette_;
  std::vector<int> byGreen_;
  std::vector<Memo> memo_;
};

// Each opaque pixel's register, with Floyd-Steinberg error diffusion among the opaque pixels;
// -1 where it is transparent. Two bytes a pixel hold every register (at most kSixelColours).
std::vector<std::int16_t> dithered(const image::Rgba& img, const std::vector<Rgb>& palette) {
  const int w = img.width, h = img.height;
  std::vector<std::int16_t> reg(static_cast<std::size_t>(w) * h, -1);
  if (palette.empty()) return reg;
  Nearest nearest(palette);
  // The error carried into this row and the next, two pixels wider for the edges.
  std::vector<std::array<float, 3>> here(static_cast<std::size_t>(w) + 2),
      next(static_cast<std::size_t>(w) + 2);
  for (int y = 0; y < h; ++y) {
    std::fill(next.begin(), next.end(), std::array<float, 3>{});
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (!opaque(img, i)) continue;
      std::array<int, 3> want{};
      for (int k = 0; k < 3; ++k) {
        want[static_cast<std::size_t>(k)] = std::clamp(
            static_cast<int>(
                std::lround(img.pixels[i * 4 + static_cast<std::size_t>(k)] +
                            here[static_cast<std::size_t>(x) + 1][static_cast<std::size_t>(k)])),
            0, 255);
      }
      const int c = nearest(want[0], want[1], want[2]);
      reg[i] = static_cast<std::int16_t>(c);
      for (std::size_t k = 0; k < 3; ++k) {
        const float e = static_cast<float>(want[k] - palette[static_cast<std::size_t>(c)][k]);
        here[static_cast<std::size_t>(x) + 2][k] += e * 7 / 16;
        next[static_cast<std::size_t>(x)][k] += e * 3 / 16;
        next[static_cast<std::size_t>(x) + 1][k] += e * 5 / 16;
        next[static_cast<std::size_t>(x) + 2][k] += e * 1 / 16;
      }
    }
    std::swap(here, next);
  }
  return reg;
}

}  // namespace

std::string sixelPicture(const image::Rgba& img) {
  std::string out = fmt::format("\x1bP0;1;0q\"1;1;{};{}", img.width, img.height);
  if (img.width <= 0 || img.height <= 0) return out + std::string(kSt);
  const std::vector<Rgb> palette = adaptivePalette(img);
  const std::vector<std::int16_t> reg = dithered(img, palette);
  const std::size_t colours = palette.size();
  std::vector<bool> used(colours);
  for (int c : reg) {
    if (c >= 0) used[static_cast<std::size_t>(c)] = true;
  }
  for (std::size_t c = 0; c < colours; ++c) {
    if (!used[c]) continue;
    // Sixel colours are percentages.
    auto percent = [](int v) { return (v * 100 + 127) / 255; };
    out += fmt::format("#{};2;{};{};{}", c, percent(palette[c][0]), percent(palette[c][1]),
                       percent(palette[c][2]));
  }
  // Each band in one pass over its pixels: the sixel row of every colour in it, and its last
  // column.
  struct Row {
    std::string bits;
    std::size_t last = 0;
  };
  std::vector<int> slot(colours, -1);
  std::vector<std::size_t> inBand;  // colours, in register order
  std::vector<Row> rows;
  const std::size_t width = static_cast<std::size_t>(img.width);
  for (int band = 0; band < img.height; band += 6) {
    for (std::size_t c : inBand) slot[c] = -1;
    inBand.clear();
    std::size_t used = 0;
    for (int k = 0; k < 6 && band + k < img.height; ++k) {
      for (std::size_t x = 0; x < width; ++x) {
        const int c = reg[static_cast<std::size_t>(band + k) * width + x];
        if (c < 0) continue;
        int& at = slot[static_cast<std::size_t>(c)];
        if (at < 0) {
          at = static_cast<int>(used++);
          if (rows.size() < used) rows.emplace_back();
          rows[used - 1].bits.assign(width, '?');
          rows[used - 1].last = x;
          inBand.push_back(static_cast<std::size_t>(c));
        }
        Row& r = rows[static_cast<std::size_t>(at)];
        r.bits[x] = static_cast<char>(r.bits[x] + (1 << k));
        r.last = std::max(r.last, x);
      }
    }
    std::sort(inBand.begin(), inBand.end());
    bool first = true;
    for (std::size_t c : inBand) {
      const Row& r = rows[static_cast<std::size_t>(slot[c])];
      out += first ? "" : "$";
      first = false;
      out += fmt::format("#{}", c);
      // Nothing after its last pixel; runs of one character as "!count char".
      for (std::size_t x = 0; x <= r.last;) {
        std::size_t end = x;
        while (end <= r.last && r.bits[end] == r.bits[x]) ++end;
        const std::size_t n = end - x;
        if (n > 3) {
          out += fmt::format("!{}{}", n, r.bits[x]);
        } else {
          out.append(n, r.bits[x]);
        }
        x = end;
      }
    }
    // No band break after the last band: it would move the cursor below the picture.
    if (band + 6 < img.height) out += '-';
  }
  return out + std::string(kSt);
}

image::Box SixelPictures::pixels(int cols, int rows, CellPixels cell) const {
  int height = rows * cell.height;
  // Sixel draws bands of six rows: the last band must not reach below the box.
  height -= height % 6;
  return {cols * cell.width, height};
}

std::string SixelPictures::draw(const image::Key& /*key*/, const image::Rgba& img, int cols,
                                int rows, CellPixels cell) {
  const PixelSize size =
      fitWithin({img.width, img.height}, {cols * cell.width, rows * cell.height});
  PixelSize banded = size;
  banded.height = std::max(6, size.height - size.height % 6);
  if (banded == PixelSize{img.width, img.height}) return sixelPicture(img);
  return sixelPicture(scaled(img, banded));
}

std::string SixelPictures::erase(const image::Key& /*key*/, int cols, int rows) {
  return blankCells(cols, rows);
}

}  // namespace keyloom::tui
