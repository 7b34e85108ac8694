#include "tui/drawing/palette_cells.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace keyloom::tui {
namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kPaletteSize = 240;

struct Linear {
  float r = 0, g = 0, b = 0;
};

// The n-th root of v in [0, 1] by Newton's method, for tables made while compiling: the
// program then needs none of the maths library's code for a picture.
constexpr double root(double v, int n) {
  if (v <= 0) return 0;
  double x = 1;
  for (int i = 0; i < 60; ++i) {
    double p = 1;
    for (int k = 1; k < n; ++k) p *= x;
    x = ((n - 1) * x + v / p) / n;
  }
  return x;
}

// sRGB's channel value to linear light: ((c + 0.055) / 1.055)^2.4, with 2.4 = 2 + 2/5.
constexpr std::array<float, 256> kLinear = [] {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const double c = i / 255.0;
    const double v = (c + 0.055) / 1.055;
    t[static_cast<std::size_t>(i)] =
        static_cast<float>(c <= 0.04045 ? c / 12.92 : v * v * root(v * v, 5));
  }
  return t;
}();

Linear linearOf(Rgb8 c) {
  return {kLinear[static_cast<std::size_t>(c.r)], kLinear[static_cast<std::size_t>(c.g)],
          kLinear[static_cast<std::size_t>(c.b)]};
}

// The sRGB channel value whose linear light is nearest to v.
int channelOf(float v) {
  const auto* at = std::lower_bound(kLinear.begin(), kLinear.end(), v);
  if (at == kLinear.end()) return 255;
  if (at != kLinear.begin() && v - *(at - 1) < *at - v) --at;
  return static_cast<int>(at - kLinear.begin());
}

// The cube root for CIELAB, t in [0, 1.1]: a first guess from the float's bits, then Newton.
// Three rounds for the palette and the pixels, whose nearest colours must not change; two, to a
// few millionths, for the many mixes a cell weighs.
template <int kRounds>
float cubeRoot(float t) {
  if (t <= 0) return 0;
  std::uint32_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  bits = bits / 3 + 709921077u;
  float y;
  std::memcpy(&y, &bits, sizeof y);
  for (int i = 0; i < kRounds; ++i) y -= (y * y * y - t) / (3 * y * y);
  return y;
}

template <int kRounds = 3>
Lab labOf(Linear c) {
  auto f = [](float t) { return t > 0.008856f ? cubeRoot<kRounds>(t) : 7.787f * t + 16.0f / 116; };
  const float x = f((0.4124f * c.r + 0.3576f * c.g + 0.1805f * c.b) / 0.95047f);
  const float y = f(0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b);
  const float z = f((0.0193f * c.r + 0.1192f * c.g + 0.9505f * c.b) / 1.08883f);
  return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

float distance2(const Lab& p, const Lab& q) {
  return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

float distance(const Lab& p, const Lab& q) {
  return std::sqrt(distance2(p, q));
}

Linear mix(const Linear& fg, const Linear& bg, float share) {
  return {fg.r * share + bg.r * (1 - share), fg.g * share + bg.g * (1 - share),
          fg.b * share + bg.b * (1 - share)};
}

struct Palette {
  std::array<Linear, kPaletteSize> linear{};
  std::array<Lab, kPaletteSize> lab{};
};

const Palette& palette() {
  static const Palette kPalette = [] {
    Palette p;
    for (int i = 0; i < kPaletteSize; ++i) {
      const auto at = static_cast<std::size_t>(i);
      p.linear[at] = linearOf(paletteRgb(16 + i));
      p.lab[at] = labOf(p.linear[at]);
    }
    return p;
  }();
  return kPalette;
}

// The `kNear` palette colours nearest to a colour among those offered, nearest first, as
// indices into the palette.
constexpr int kNear = 3;
struct Nearest {
  std::array<int, kNear> index{};
  std::array<float, kNear> by{};
  Nearest() { by.fill(std::numeric_limits<float>::max()); }
  void offer(int i, float d) {
    if (d >= by[kNear - 1]) return;
    auto k = static_cast<std::size_t>(kNear - 1);
    for (; k > 0 && by[k - 1] > d; --k) {
      by[k] = by[k - 1];
      index[k] = index[k - 1];
    }
    by[k] = d;
    index[k] = i;
  }
};

std::array<int, kNear> nearest(const Lab& c) {
  const Palette& p = palette();
  Nearest n;
  for (int i = 0; i < kPaletteSize; ++i)
    n.offer(i, distance2(p.lab[static_cast<std::size_t>(i)], c));
  return n.index;
}

// The cube's level nearest by sRGB to a channel's linear light: the halfway points between
// levels, in linear light.
constexpr std::array<float, 5> kBetweenLevels = [] {
  std::array<float, 5> t{};
  for (std::size_t i = 0; i < 5; ++i) {
    const int v = (kCubeLevels[i] + kCubeLevels[i + 1]) / 2;  // no level is halfway exactly
    t[i] = kLinear[static_cast<std::size_t>(v)];
  }
  return t;
}();
int cubeLevel(float v) {
  int level = 0;
  while (level < 5 && v > kBetweenLevels[static_cast<std::size_t>(level)]) ++level;
  return level;
}

// The same for a colour in linear light, looking only at the cube's colours a level or less
// from the nearest by RGB and at the nearest greys: the nearest in CIELAB are among them, and
// a cell asks this a few dozen times.
std::array<int, kNear> nearby(const Linear& c) {
  const Palette& p = palette();
  const Lab lab = labOf<2>(c);
  const int lr = cubeLevel(c.r), lg = cubeLevel(c.g), lb = cubeLevel(c.b);
  Nearest n;
  for (int i = std::max(lr - 1, 0); i <= std::min(lr + 1, 5); ++i) {
    for (int j = std::max(lg - 1, 0); j <= std::min(lg + 1, 5); ++j) {
      for (int k = std::max(lb - 1, 0); k <= std::min(lb + 1, 5); ++k) {
        const int at = 36 * i + 6 * j + k;
        n.offer(at, distance2(p.lab[static_cast<std::size_t>(at)], lab));
      }
    }
  }
  // The grey nearest in lightness, and two either side.
  int grey = 0;
  while (grey < 23 && p.lab[static_cast<std::size_t>(217 + grey)].l < lab.l) ++grey;
  for (int i = std::max(grey - 2, 0); i <= std::min(grey + 2, 23); ++i) {
    n.offer(216 + i, distance2(p.lab[static_cast<std::size_t>(216 + i)], lab));
  }
  return n.index;
}

// The mixes found nearest by CIELAB's distance that CIEDE2000 then judges.
constexpr std::size_t kShortlist = 4;

// A half block whose colours are each this near to the pixels they show is kept: the eye
// hardly tells them apart (CIEDE2000's just noticeable difference), and a texture would show.
constexpr float kUnseen = 2.3f;

// In an area of one colour, a half block whose colour is off by less than this is kept: a
// small shift of the whole area shows less than a texture over it.
constexpr float kFlatKept = 5.0f;

// How much nearer a mix must come than "▀" (in the sum of the two halves' CIEDE2000
// differences) to be drawn: less, and a colour would turn to a texture for next to nothing.
constexpr float kShadeGain = 1.0f;

// Sine, cosine and the angle of a point in degrees, and e to the minus z for z >= 0, each to
// within about 1e-5, far finer than a colour difference needs. The maths library's trigonometry
// costs more than the sums: its sine, cosine and exponential are chosen by the processor while a
// static program starts, which every start would pay for, and its arc tangent and hypot added 64
// KiB to the peak memory.
constexpr float kPi = 3.14159265358979f;
float sinDegrees(float x) {
  x -= 360 * static_cast<float>(static_cast<int>(x / 360));  // within (-360, 360)
  if (x >= 180) x -= 360;
  if (x < -180) x += 360;
  if (x > 90) x = 180 - x;
  if (x < -90) x = -180 - x;
  const float r = x * kPi / 180, r2 = r * r;
  return r * (1 - r2 / 6 * (1 - r2 / 20 * (1 - r2 / 42 * (1 - r2 / 72))));
}
float cosDegrees(float x) {
  return sinDegrees(x + 90);
}
float atan2Degrees(float y, float x) {
  const float ax = std::abs(x), ay = std::abs(y);
  if (ax == 0 && ay == 0) return 0;
  float t = ay > ax ? ax / ay : ay / ax;  // within [0, 1]
  // Past tan(22.5°), atan t = 45° + atan((t - 1) / (t + 1)), which is within ±22.5°.
  const bool upper = t > 0.41421356f;
  if (upper) t = (t - 1) / (t + 1);
  const float t2 = t * t;
  float a =
      t * (1 - t2 * (1.0f / 3 - t2 * (1.0f / 5 - t2 * (1.0f / 7 - t2 * (1.0f / 9 - t2 / 11)))));
  if (upper) a += kPi / 4;
  if (ay > ax) a = kPi / 2 - a;
  if (x < 0) a = kPi - a;
  return (y < 0 ? -a : a) * 180 / kPi;
}
float expMinus(float z) {
  if (z > 40) return 0;
  const double y = -static_cast<double>(z) / 32;  // e^-z = (e^y)^32, e^y by its series
  double v = 1, term = 1;
  for (int k = 1; k <= 10; ++k) v += term *= y / k;
  for (int i = 0; i < 5; ++i) v *= v;
  return static_cast<float>(v);
}

}  // namespace

Rgb8 paletteRgb(int index) {
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  const int c = index - 16;
  return {kCubeLevels[static_cast<std::size_t>(c / 36)],
          kCubeLevels[static_cast<std::size_t>(c / 6 % 6)],
          kCubeLevels[static_cast<std::size_t>(c % 6)]};
}

int paletteIndex256(int r, int g, int b) {
  return 16 + nearest(labOf(linearOf({r, g, b})))[0];
}

Lab labOf(Rgb8 c) {
  return labOf(linearOf(c));
}

float ciede2000(const Lab& p, const Lab& q) {
  auto pow7 = [](float v) {
    float v2 = v * v, v3 = v2 * v;
    return v3 * v3 * v;
  };
  const float c1 = std::sqrt(p.a * p.a + p.b * p.b), c2 = std::sqrt(q.a * q.a + q.b * q.b);
  const float cm = (c1 + c2) / 2;
  const float g = 0.5f * (1 - std::sqrt(pow7(cm) / (pow7(cm) + 6103515625.0f)));
  const float a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const float c1p = std::sqrt(a1 * a1 + p.b * p.b), c2p = std::sqrt(a2 * a2 + q.b * q.b);
  auto hue = [&](float b, float a) {
    if (a == 0 && b == 0) return 0.0f;
    float h = atan2Degrees(b, a);
    return h < 0 ? h + 360 : h;
  };
  const float h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const float dl = q.l - p.l, dc = c2p - c1p;
  float dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const float dH = 2 * std::sqrt(c1p * c2p) * sinDegrees(dh / 2);
  const float lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  float hm = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::abs(h1 - h2) > 180) hm += h1 + h2 < 360 ? 360 : -360;
    hm /= 2;
  }
  const float t = 1 - 0.17f * cosDegrees(hm - 30) + 0.24f * cosDegrees(2 * hm) +
                  0.32f * cosDegrees(3 * hm + 6) - 0.20f * cosDegrees(4 * hm - 63);
  const float sl = 1 + 0.015f * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
  const float sc = 1 + 0.045f * cmp, sh = 1 + 0.015f * cmp * t;
  const float rt = -2 * std::sqrt(pow7(cmp) / (pow7(cmp) + 6103515625.0f)) *
                   sinDegrees(60 * expMinus(((hm - 275) / 25) * ((hm - 275) / 25)));
  return std::sqrt((dl / sl) * (dl / sl) + (dc / sc) * (dc / sc) + (dH / sh) * (dH / sh) +
                   rt * (dc / sc) * (dH / sh));
}

Rgb8 seenMix(Rgb8 fg, Rgb8 bg, float share) {
  const Linear m = mix(linearOf(fg), linearOf(bg), share);
  return {channelOf(m.r), channelOf(m.g), channelOf(m.b)};
}

PaletteCell paletteCell(Rgb8 up, Rgb8 down, bool flat) {
  const Palette& p = palette();
  const Linear lu = linearOf(up), ld = linearOf(down);
  const Lab u = labOf(lu), d = labOf(ld);
  const int nearUp = nearest(u)[0], nearDown = nearest(d)[0];
  PaletteCell best{0, 16 + nearUp, 16 + nearDown};
  const float offUp = ciede2000(u, p.lab[static_cast<std::size_t>(nearUp)]);
  const float offDown = ciede2000(d, p.lab[static_cast<std::size_t>(nearDown)]);
  const float kept = flat ? kFlatKept : kUnseen;
  if (offUp < kept && offDown < kept) return best;
  float error = offUp + offDown - kShadeGain;

  // The few mixed cells nearest by CIELAB's distance, nearest first.
  struct Option {
    float error = std::numeric_limits<float>::max();
    PaletteCell cell;
    Lab top, bottom;
  };
  std::array<Option, kShortlist> shortlist{};
  // What a half shows with `quarters` of it in colour a over colour b.
  auto seenLab = [&](int a, int b, int quarters) {
    if (quarters == 4) return p.lab[static_cast<std::size_t>(a)];
    if (quarters == 0) return p.lab[static_cast<std::size_t>(b)];
    return labOf<2>(mix(p.linear[static_cast<std::size_t>(a)],
                        p.linear[static_cast<std::size_t>(b)], static_cast<float>(quarters) / 4));
  };
  auto tryPair = [&](int g, int a, int b) {
    const CellGlyph& glyph = kCellGlyphs[static_cast<std::size_t>(g)];
    const Lab top = seenLab(a, b, glyph.top);
    const Lab bottom = glyph.bottom == glyph.top ? top : seenLab(a, b, glyph.bottom);
    const float e = distance(u, top) + distance(d, bottom);
    if (e >= shortlist.back().error) return;
    auto k = shortlist.size() - 1;
    for (; k > 0 && shortlist[k - 1].error > e; --k) shortlist[k] = shortlist[k - 1];
    shortlist[k] = {e, {g, 16 + a, 16 + b}, top, bottom};
  };
  auto clamped = [](Linear c) {
    return Linear{std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                  std::clamp(c.b, 0.0f, 1.0f)};
  };
  const Linear mean = mix(lu, ld, 0.5f);
  const std::array<int, kNear> nearMean = nearby(mean);
  for (int g = 1; g < static_cast<int>(kCellGlyphs.size()); ++g) {
    const CellGlyph& glyph = kCellGlyphs[static_cast<std::size_t>(g)];
    const float t = static_cast<float>(glyph.top) / 4, m = static_cast<float>(glyph.bottom) / 4;
    if (glyph.top != glyph.bottom) {
      // The two colours that would show both halves exactly: u = tA + (1-t)B, d = mA + (1-m)B.
      const float k = 1 / (t - m);
      const Linear diff{(lu.r - ld.r) * k, (lu.g - ld.g) * k, (lu.b - ld.b) * k};
      const Linear b{lu.r - t * diff.r, lu.g - t * diff.g, lu.b - t * diff.b};
      const Linear a{b.r + diff.r, b.g + diff.g, b.b + diff.b};
      const auto nearA = nearby(clamped(a)), nearB = nearby(clamped(b));
      for (int ca : nearA) {
        for (int cb : nearB) {
          if (ca != cb) tryPair(g, ca, cb);
        }
      }
    } else {
      // One colour near the blend of the two halves, as the foreground or the background, and
      // the other that brings the mix to it.
      for (const bool fgNear : {true, false}) {
        const float share = fgNear ? t : 1 - t;
        for (int near : nearMean) {
          const Linear& ln = p.linear[static_cast<std::size_t>(near)];
          const Linear other =
              clamped({(mean.r - share * ln.r) / (1 - share), (mean.g - share * ln.g) / (1 - share),
                       (mean.b - share * ln.b) / (1 - share)});
          for (int far : nearby(other)) {
            if (near != far) fgNear ? tryPair(g, near, far) : tryPair(g, far, near);
          }
        }
      }
    }
  }
  for (const Option& o : shortlist) {
    if (o.error == std::numeric_limits<float>::max()) break;
    const float e = ciede2000(u, o.top) + ciede2000(d, o.bottom);
    if (e < error) {
      error = e;
      best = o.cell;
    }
  }
  return best;
}

}  // namespace keyloom::tui
