/*
 * Builds the kitty graphics commands and keeps track of which pictures the terminal already holds.
 * The first draw() for a key assigns an id, transmits the data and places it; later draws send the
 * placement alone, until end() deletes each transmitted id and forgets the keys.
 */
#include "tui/drawing/picture_kitty.h"

#include <fmt/format.h>

#include <algorithm>

#include "image/png_write.h"

namespace keyloom::tui {
namespace {

constexpr std::string_view kApc = "\x1b_G";
constexpr std::string_view kSt = "\x1b\\";

// The picture's data in chunks, `keys` on the first.
std::string kittyChunks(std::string_view bytes, const std::string& keys) {
  const std::string data = base64(bytes);
  std::string out;
  // Framing costs 9 bytes a chunk (3 to open, 4 for the m key, 2 to close), so 16 covers it; the
  // 96 leaves room for `keys` and the last partial chunk.
  out.reserve(data.size() + data.size() / kKittyChunk * 16 + 96);
  std::size_t at = 0;
  // 10000 base64 bytes go out as 4096, 4096 and 1808, marked m=1, m=1 and m=0. Empty data still
  // sends one closing command. `keys` must end in a comma, since the m key follows it directly.
  do {
    const std::size_t n = std::min(kKittyChunk, data.size() - at);
    const bool more = at + n < data.size();
    out += kApc;
    if (at == 0) out += keys;
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, n);
    out += kSt;
    at += n;
  } while (at < data.size());
  return out;
}

}  // namespace

std::string kittyQuery() {
  // One RGB pixel, three zero bytes.
  return fmt::format("{}i={},s=1,v=1,a=q,t=d,f=24;{}{}", kApc, kKittyQueryId, base64({"\0\0\0", 3}),
                     kSt);
}

std::string kittyTransmit(const image::Rgba& img, std::uint32_t id) {
  // As a PNG: a fraction of the pixels' bytes, an icon's most of all.
  if (auto png = image::encodePng(img)) {
    return kittyChunks(*png, fmt::format("a=t,f=100,i={},q=2,", id));
  }
  // Raw pixels carry no dimensions, so s and v must state them; a PNG holds its own.
  return kittyChunks(
      std::string_view(reinterpret_cast<const char*>(img.pixels.data()), img.pixels.size()),
      fmt::format("a=t,f=32,s={},v={},i={},q=2,", img.width, img.height, id));
}

std::string kittyPlace(std::uint32_t id, int cols, int rows) {
  return fmt::format("{}a=p,i={},p=1,c={},r={},C=1,q=2{}", kApc, id, cols, rows, kSt);
}

std::string kittyUnplace(std::uint32_t id) {
  return fmt::format("{}a=d,d=i,i={},p=1,q=2{}", kApc, id, kSt);
}

std::string kittyDelete(std::uint32_t id) {
  return fmt::format("{}a=d,d=I,i={},q=2{}", kApc, id, kSt);
}

std::uint32_t KittyPictures::idOf(const image::Key& key) {
  for (const auto& [k, id] : ids_) {
    if (k == key) return id;
  }
  // erase() comes here too, so a key that was never drawn also takes an id, without entering
  // sent_.
  ids_.emplace_back(key, next_);
  return next_++;
}

std::string KittyPictures::draw(const image::Key& key, const image::Rgba& img, int cols, int rows,
                                CellPixels /*cell*/) {
  const std::uint32_t id = idOf(key);
  std::string out;
  // The key alone decides: different pixels under a key already sent are not transmitted again.
  if (std::find(sent_.begin(), sent_.end(), id) == sent_.end()) {
    out += kittyTransmit(img, id);
    sent_.push_back(id);
  }
  return out + kittyPlace(id, cols, rows);
}

std::string KittyPictures::erase(const image::Key& key, int /*cols*/, int /*rows*/) {
  return kittyUnplace(idOf(key));
}

std::string KittyPictures::end() {
  std::string out;
  for (std::uint32_t id : sent_) out += kittyDelete(id);
  // next_ is left as it is, so pictures drawn after this get fresh ids.
  sent_.clear();
  ids_.clear();
  return out;
}

}  // namespace keyloom::tui
