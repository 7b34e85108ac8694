// How close what each protocol sends comes to the picture: the bytes are read back to pixels
// (sixel and half blocks are decoded here; kitty's and iTerm2's data is the picture itself) and
// compared with the source scaled to the box, for a gradient, a photo and a flat icon.
// A text cell reads back as two pixels, its upper and lower halves. Each half is what a viewer
// sees of it from reading distance, where a glyph's dots and bars are too fine to tell apart:
// the light it gives off, the mix in linear light of the foreground and background colours by
// the share of the half that the glyph covers ("▀": the upper all foreground, the lower all
// background; "▒": half of each in both; "▂": the lower half half-covered, the upper bare).
// That is the same average over an area that scaling the source to the box takes of its
// pixels, so the reference and the read-back are judged alike.
//   <de2000>   mean CIEDE2000 difference per pixel (0: the same; about 2.3: just noticeable)
//   <colours>  distinct colours read back
//   <bytes>    the protocol's bytes for the picture
// The time column is the encoding's.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "tui/drawing/picture.h"
#include "tui/drawing/picture_half_blocks.h"
#include "tui/drawing/picture_sixel.h"

namespace keyloom::tui {
namespace {

constexpr int kCols = 20, kRows = 10;  // the icon list's box
constexpr CellPixels kCell{10, 20};

image::Rgba gradient() {
  image::Rgba img{200, 200, {}};
  img.pixels.resize(200 * 200 * 4);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      std::uint8_t* p = &img.pixels[(y * 200 + x) * 4];
      p[0] = static_cast<std::uint8_t>(255 - x * 255 / 199);
      p[1] = 0;
      p[2] = static_cast<std::uint8_t>(x * 255 / 199);
      p[3] = 255;
    }
  }
  return img;
}

// Flat colours an icon uses (#008000, #FFA500, white) on a transparent ground.
image::Rgba icon() {
  image::Rgba img{96, 96, {}};
  img.pixels.resize(96 * 96 * 4);
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      std::uint8_t* p = &img.pixels[(y * 96 + x) * 4];
      const int dx = x - 48, dy = y - 48;
      if (dx * dx + dy * dy > 46 * 46) continue;  // transparent
      const bool ring = dx * dx + dy * dy > 36 * 36;
      const bool bar = std::abs(dy) < 8 && std::abs(dx) < 28;
      const int c[3] = {ring  ? 0x00
                        : bar ? 0xff
                              : 0xff,
                        ring  ? 0x80
                        : bar ? 0xff
                              : 0xa5,
                        ring  ? 0x00
                        : bar ? 0xff
                              : 0x00};
      p[0] = static_cast<std::uint8_t>(c[0]);
      p[1] = static_cast<std::uint8_t>(c[1]);
      p[2] = static_cast<std::uint8_t>(c[2]);
      p[3] = 255;
    }
  }
  return img;
}

// A photo from Go's own test pictures (installed with golang-go), if there is one.
std::optional<image::Rgba> photo(image::Box box) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share", ec)) {
    const std::string name = e.path().filename();
    if (!name.starts_with("go-")) continue;
    const std::string file = e.path() / "src/image/testdata/video-001.png";
    if (auto img = image::decodeFile(file, box)) return *img;
  }
  return std::nullopt;
}

// sRGB to CIELAB (D65).
struct Lab {
  double l, a, b;
};
double linear(double c) {
  c /= 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
Lab lab(int r8, int g8, int b8) {
  const double r = linear(r8), g = linear(g8), b = linear(b8);
  double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  x = f(x), y = f(y), z = f(z);
  return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

double ciede2000(const Lab& p, const Lab& q) {
  constexpr double kPi = 3.14159265358979323846;
  auto deg = [](double r) { return r * 180 / kPi; };
  auto rad = [](double d) { return d * kPi / 180; };
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cm = (c1 + c2) / 2;
  const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  double hm = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::abs(h1 - h2) > 180) hm += h1 + h2 < 360 ? 360 : -360;
    hm /= 2;
  }
  const double t = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) +
                   0.32 * std::cos(rad(3 * hm + 6)) - 0.20 * std::cos(rad(4 * hm - 63));
  const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7))) *
                    std::sin(rad(60 * std::exp(-((hm - 275) / 25) * ((hm - 275) / 25))));
  return std::sqrt((dl / sl) * (dl / sl) + (dc / sc) * (dc / sc) + (dH / sh) * (dH / sh) +
                   rt * (dc / sc) * (dH / sh));
}

// Mean difference over the pixels opaque in both, and the distinct colours read back.
struct Score {
  double de = 0;
  double colours = 0;
};
Score compare(const image::Rgba& source, const image::Rgba& back) {
  Score s;
  if (back.width != source.width || back.height != source.height) {
    std::fprintf(stderr, "read back %dx%d for %dx%d\n", back.width, back.height, source.width,
                 source.height);
    std::exit(1);
  }
  double sum = 0;
  long n = 0;
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < source.pixels.size(); i += 4) {
    if (source.pixels[i + 3] < 128 || back.pixels[i + 3] < 128) continue;
    const std::uint8_t* p = &source.pixels[i];
    const std::uint8_t* q = &back.pixels[i];
    sum += ciede2000(lab(p[0], p[1], p[2]), lab(q[0], q[1], q[2]));
    colours.insert(std::uint32_t{q[0]} << 16 | std::uint32_t{q[1]} << 8 | q[2]);
    ++n;
  }
  s.de = n > 0 ? sum / n : 0;
  s.colours = static_cast<double>(colours.size());
  return s;
}

// A sixel image read back: its registers as defined, each pixel the register last drawn on it.
image::Rgba readSixel(const std::string& s) {
  image::Rgba out;
  std::size_t i = s.find('q');
  int w = 0, h = 0;
  std::sscanf(s.c_str() + i + 1, "\"1;1;%d;%d", &w, &h);
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
  std::map<int, std::array<int, 3>> reg;
  int cur = 0, x = 0, band = 0;
  i = s.find_first_of("#", i);
  auto number = [&](std::size_t& at) {
    int v = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])))
      v = v * 10 + (s[at++] - '0');
    return v;
  };
  auto put = [&](char c, int count) {
    const int bits = c - '?';
    for (int k = 0; k < count; ++k, ++x) {
      for (int b = 0; b < 6; ++b) {
        const int y = band * 6 + b;
        if (!(bits >> b & 1) || x >= w || y >= h) continue;
        std::uint8_t* p = &out.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
        const auto& rgb = reg[cur];
        p[0] = static_cast<std::uint8_t>(rgb[0]);
        p[1] = static_cast<std::uint8_t>(rgb[1]);
        p[2] = static_cast<std::uint8_t>(rgb[2]);
        p[3] = 255;
      }
    }
  };
  while (i < s.size() && s[i] != '\x1b') {
    const char c = s[i];
    if (c == '#') {
      ++i;
      cur = number(i);
      if (i < s.size() && s[i] == ';') {
        ++i;
        number(i);  // 2: RGB
        ++i;
        const int r = number(i);
        ++i;
        const int g = number(i);
        ++i;
        const int b = number(i);
        reg[cur] = {(r * 255 + 50) / 100, (g * 255 + 50) / 100, (b * 255 + 50) / 100};
      }
    } else if (c == '!') {
      ++i;
      const int count = number(i);
      put(s[i++], count);
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else if (c >= '?' && c <= '~') {
      put(c, 1);
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

std::array<int, 3> palette256(int n) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) {
    const int v = 8 + 10 * (n - 232);
    return {v, v, v};
  }
  n -= 16;
  return {kLevels[n / 36], kLevels[n / 6 % 6], kLevels[n % 6]};
}

// The glyphs a cell can show and how much of its upper and lower halves each covers with the
// foreground colour: the block elements, more than the encoder sends, so that any of them it
// comes to send is read back as it shows.
struct Glyph {
  std::string_view text;
  double top, bottom;
};
constexpr Glyph kGlyphs[] = {
    {"▀", 1, 0},       {"▄", 0, 1},     {"█", 1, 1},     {"░", 0.25, 0.25}, {"▒", 0.5, 0.5},
    {"▓", 0.75, 0.75}, {"▘", 0.5, 0},   {"▝", 0.5, 0},   {"▖", 0, 0.5},     {"▗", 0, 0.5},
    {"▌", 0.5, 0.5},   {"▐", 0.5, 0.5}, {"▚", 0.5, 0.5}, {"▞", 0.5, 0.5},   {"▛", 1, 0.5},
    {"▜", 1, 0.5},     {"▙", 0.5, 1},   {"▟", 0.5, 1},   {"▔", 0.25, 0},    {"▁", 0, 0.25},
    {"▂", 0, 0.5},     {"▃", 0, 0.75},  {"▅", 0.25, 1},  {"▆", 0.5, 1},     {"▇", 0.75, 1},
};

// A half covered by `share` of the foreground, as the viewer sees it (above). With either
// colour missing (the terminal's own background) no mix can be known: a cell that asks for one
// stops the benchmark.
std::optional<std::array<int, 3>> seen(const std::optional<std::array<int, 3>>& fg,
                                       const std::optional<std::array<int, 3>>& bg, double share) {
  if (share >= 1) return fg;
  if (share <= 0) return bg;
  if (!fg || !bg) {
    std::fprintf(stderr, "a mixed cell over the terminal's background\n");
    std::exit(1);
  }
  std::array<int, 3> out{};
  for (int k = 0; k < 3; ++k) {
    const double v = share * linear((*fg)[k]) + (1 - share) * linear((*bg)[k]);
    const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    out[k] = static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
  }
  return out;
}

// Half-block lines read back: two pixels a cell, upper and lower.
image::Rgba readHalfBlocks(const std::vector<std::string>& lines, int width) {
  image::Rgba out{width, static_cast<int>(lines.size()) * 2, {}};
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::string& l = lines[row];
    std::optional<std::array<int, 3>> fg, bg;
    int x = 0;
    for (std::size_t i = 0; i < l.size();) {
      if (l[i] == '\x1b') {
        const std::size_t end = l.find('m', i);
        std::vector<int> ps;
        std::size_t at = i + 2;
        while (at < end) {
          std::size_t next = l.find(';', at);
          if (next == std::string::npos || next > end) next = end;
          ps.push_back(std::atoi(l.substr(at, next - at).c_str()));
          at = next + 1;
        }
        if (ps.empty()) fg.reset(), bg.reset();
        for (std::size_t k = 0; k < ps.size(); ++k) {
          if (ps[k] == 0) {
            fg.reset();
            bg.reset();
          } else if ((ps[k] == 38 || ps[k] == 48) && ps[k + 1] == 5) {
            (ps[k] == 38 ? fg : bg) = palette256(ps[k + 2]);
            k += 2;
          } else if ((ps[k] == 38 || ps[k] == 48) && ps[k + 1] == 2) {
            (ps[k] == 38 ? fg : bg) = std::array<int, 3>{ps[k + 2], ps[k + 3], ps[k + 4]};
            k += 4;
          }
        }
        i = end + 1;
        continue;
      }
      std::optional<std::array<int, 3>> up, down;
      const auto glyph = std::find_if(std::begin(kGlyphs), std::end(kGlyphs),
                                      [&](const Glyph& g) { return l.compare(i, 3, g.text) == 0; });
      if (glyph == std::end(kGlyphs)) {
        ++i;  // a space: the terminal's background
      } else {
        up = seen(fg, bg, glyph->top);
        down = seen(fg, bg, glyph->bottom);
        i += 3;
      }
      for (int half = 0; half < 2; ++half) {
        const auto& c = half == 0 ? up : down;
        if (!c || x >= width) continue;
        std::uint8_t* p = &out.pixels[(static_cast<std::size_t>(row * 2 + half) * width + x) * 4];
        p[0] = static_cast<std::uint8_t>((*c)[0]);
        p[1] = static_cast<std::uint8_t>((*c)[1]);
        p[2] = static_cast<std::uint8_t>((*c)[2]);
        p[3] = 255;
      }
      ++x;
    }
  }
  return out;
}

enum Subject { kGradient, kPhoto, kIcon };

std::optional<image::Rgba> subject(int which, image::Box box) {
  const image::Rgba src = which == kGradient ? gradient() : which == kIcon ? icon() : image::Rgba{};
  if (which == kPhoto) return photo(box);
  // As the decoder gives it: fitted into the box, never made larger.
  const PixelSize fit = fitWithin({src.width, src.height}, {box.width, box.height});
  if (fit.width >= src.width) return src;
  return scaled(src, fit);
}

void report(benchmark::State& state, const Score& s, std::size_t bytes) {
  state.counters["de2000"] = s.de;
  state.counters["colours"] = s.colours;
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Sixel(benchmark::State& state) {
  SixelPictures sixel;
  const image::Box box = sixel.pixels(kCols, kRows, kCell);
  auto img = subject(static_cast<int>(state.range(0)), box);
  if (!img) return state.SkipWithError("no photo: Go's test pictures are not installed");
  std::string out;
  for (auto _ : state) {
    out = sixel.draw({}, *img, kCols, kRows, kCell);
    benchmark::DoNotOptimize(out);
  }
  // What the sixel shows against the picture at the size it is drawn.
  const image::Rgba back = readSixel(out);
  report(state, compare(scaled(*img, {back.width, back.height}), back), out.size());
}

void halfBlocks(benchmark::State& state, PictureKind kind) {
  HalfBlockPictures half(kind);
  const image::Box box = half.pixels(kCols, kRows, kCell);
  auto img = subject(static_cast<int>(state.range(0)), box);
  if (!img) return state.SkipWithError("no photo: Go's test pictures are not installed");
  PictureCells cells;
  for (auto _ : state) {
    cells = half.cells(*img, kCols, kRows, kCell);
    benchmark::DoNotOptimize(cells);
  }
  const PixelSize size = fitWithin({img->width, img->height}, {kCols, kRows * 2});
  const image::Rgba back = readHalfBlocks(cells.lines, size.width);
  image::Rgba ref = scaled(*img, size);
  // An odd last row of pixels has no cell half of its own.
  ref.height = std::min(ref.height, back.height);
  ref.pixels.resize(static_cast<std::size_t>(ref.width) * ref.height * 4);
  image::Rgba cut = back;
  cut.height = ref.height;
  cut.pixels.resize(ref.pixels.size());
  std::size_t bytes = 0;
  for (const std::string& l : cells.lines) bytes += l.size();
  report(state, compare(ref, cut), bytes);
}

void BM_HalfBlocks256(benchmark::State& state) {
  halfBlocks(state, PictureKind::HalfBlocks256);
}
void BM_HalfBlocks24(benchmark::State& state) {
  halfBlocks(state, PictureKind::HalfBlocks24);
}

void args(benchmark::internal::Benchmark* b) {
  b->ArgName("picture");
  b->Arg(kGradient)->Arg(kPhoto)->Arg(kIcon);
}
BENCHMARK(BM_Sixel)->Apply(args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HalfBlocks256)->Apply(args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HalfBlocks24)->Apply(args)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace keyloom::tui

BENCHMARK_MAIN();
