/*
 * Builds pictures as strings of terminal escape sequences; the functions keep no state and write
 * nothing themselves. kittyPicture and kittyTransmit differ only in the keys they hand to
 * kittyChunks, which encodes the pixels and splits them. kittyPlace needs the id of an earlier
 * kittyTransmit, and kittyUnplace and kittyDelete name that same id. sixelPicture instead reduces
 * the pixels to a fixed palette and writes them in bands six rows high.
 */
#include "tui/drawing/picture_protocols.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace keyloom::tui {
namespace {

constexpr std::string_view kApc = "\x1b_G";
constexpr std::string_view kSt = "\x1b\\";

// Rounds a channel of 0 to 255 to the nearest of six levels, 0 to 5: 25 gives 252 / 255 = 0, 26
// gives 257 / 255 = 1.
int cubeLevel(int v) {
  return (v * 5 + 127) / 255;
}

}  // namespace

std::string kittyQuery() {
  // One RGB pixel, three zero bytes.
  return fmt::format("{}i={},s=1,v=1,a=q,t=d,f=24;{}{}", kApc, kKittyQueryId, base64({"\0\0\0", 3}),
                     kSt);
}

namespace {

// The picture's data in chunks, `keys` on the first.
std::string kittyChunks(const image::Rgba& img, const std::string& keys) {
  const std::string data =
      base64(std::string_view(reinterpret_cast<const char*>(img.pixels.data()), img.pixels.size()));
  std::string out;
  out.reserve(data.size() + data.size() / kKittyChunk * 16 + 96);
  std::size_t at = 0;
  // The body runs once even for empty data, so a closing m=0 is always sent. 5000 base64 bytes go
  // out as 4096 with m=1, then 904 with m=0.
  do {
    const std::size_t n = std::min(kKittyChunk, data.size() - at);
    const bool more = at + n < data.size();
    out += kApc;
    // `keys` has to end in a comma, since the m key follows it directly.
    if (at == 0) out += keys;
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, n);
    out += kSt;
    at += n;
  } while (at < data.size());
  return out;
}

}  // namespace

std::string kittyPicture(const image::Rgba& img, int cols, int rows, std::uint32_t id) {
  return kittyChunks(img, fmt::format("a=T,f=32,s={},v={},c={},r={},i={},C=1,q=2,", img.width,
                                      img.height, cols, rows, id));
}

std::string kittyTransmit(const image::Rgba& img, std::uint32_t id) {
  return kittyChunks(img, fmt::format("a=t,f=32,s={},v={},i={},q=2,", img.width, img.height, id));
}

// The fixed placement p=1 means that placing the same id again moves the picture instead of adding
// a second one.
std::string kittyPlace(std::uint32_t id, int cols, int rows) {
  return fmt::format("{}a=p,i={},p=1,c={},r={},C=1,q=2{}", kApc, id, cols, rows, kSt);
}

std::string kittyUnplace(std::uint32_t id) {
  return fmt::format("{}a=d,d=i,i={},p=1,q=2{}", kApc, id, kSt);
}

std::string kittyDelete(std::uint32_t id) {
  return fmt::format("{}a=d,d=I,i={},q=2{}", kApc, id, kSt);
}

// `size` counts the raw file bytes, not their base64 form; width and height without a unit are
// cells.
std::string itermPicture(std::string_view fileBytes, int cols, int rows) {
  return fmt::format(
      "\x1b]1337;File=inline=1;size={};width={};height={};preserveAspectRatio=1;"
      "doNotMoveCursor=1:{}\a",
      fileBytes.size(), cols, rows, base64(fileBytes));
}

std::string sixelPicture(const image::Rgba& img) {
  std::string out = fmt::format("\x1bP0;1;0q\"1;1;{};{}", img.width, img.height);
  // Returns before a negative size could be cast to a huge unsigned one below.
  if (img.width <= 0 || img.height <= 0) return out + std::string(kSt);
  // Each pixel's register in the cube, or -1 where it is transparent.
  std::vector<int> reg(static_cast<std::size_t>(img.width) * img.height, -1);
  std::array<bool, 216> used{};
  for (std::size_t i = 0; i < reg.size(); ++i) {
    const std::uint8_t* p = &img.pixels[i * 4];
    if (p[3] < 128) continue;
    // Orange (255, 128, 0) has levels 5, 3, 0 and so register 180 + 18 + 0 = 198, defined below as
    // 100, 60, 0 percent.
    reg[i] = 36 * cubeLevel(p[0]) + 6 * cubeLevel(p[1]) + cubeLevel(p[2]);
    used[static_cast<std::size_t>(reg[i])] = true;
  }
  for (int c = 0; c < 216; ++c) {
    if (!used[static_cast<std::size_t>(c)]) continue;
    // Sixel colours are percentages.
    out += fmt::format("#{};2;{};{};{}", c, c / 36 * 20, c / 6 % 6 * 20, c % 6 * 20);
  }
  std::vector<char> row(static_cast<std::size_t>(img.width));
  for (int band = 0; band < img.height; band += 6) {
    std::array<bool, 216> inBand{};
    for (int y = band; y < std::min(band + 6, img.height); ++y) {
      for (int x = 0; x < img.width; ++x) {
        const int c = reg[static_cast<std::size_t>(y) * img.width + x];
        if (c >= 0) inBand[static_cast<std::size_t>(c)] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < 216; ++c) {
      if (!inBand[static_cast<std::size_t>(c)]) continue;
      for (int x = 0; x < img.width; ++x) {
        int bits = 0;
        // Bit 0 is the band's top row: a colour in rows 0 and 2 gives 5, written as 'D'.
        for (int k = 0; k < 6 && band + k < img.height; ++k) {
          if (reg[static_cast<std::size_t>(band + k) * img.width + x] == c) bits |= 1 << k;
        }
        row[static_cast<std::size_t>(x)] = static_cast<char>('?' + bits);
      }
      // "$" goes back to the band's left edge, so each further colour is laid over the same six
      // rows.
      out += first ? "" : "$";
      first = false;
      out += fmt::format("#{}", c);
      // Runs of one character as "!count char".
      for (std::size_t x = 0; x < row.size();) {
        std::size_t end = x;
        while (end < row.size() && row[end] == row[x]) ++end;
        const std::size_t n = end - x;
        // A run of three is no shorter as "!3" and a character, so counting starts at four.
        if (n > 3) {
          out += fmt::format("!{}{}", n, row[x]);
        } else {
          out.append(n, row[x]);
        }
        x = end;
      }
    }
    // No band break after the last band: it would move the cursor below the picture.
    if (band + 6 < img.height) out += '-';
  }
  return out + std::string(kSt);
}

std::string blankCells(int cols, int rows) {
  if (cols <= 0 || rows <= 0) return "";
  // The reset keeps the spaces from taking a background colour still in force.
  std::string out = "\x1b[m";
  const std::string spaces(static_cast<std::size_t>(cols), ' ');
  for (int r = 0; r < rows; ++r) {
    if (r > 0) out += fmt::format("\x1b[B\x1b[{}D", cols);
    out += spaces;
  }
  return out;
}

}  // namespace keyloom::tui
