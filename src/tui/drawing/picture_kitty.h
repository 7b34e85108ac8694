#pragma once

// Pictures through the kitty graphics protocol: each picture's data goes to the terminal once,
// under an id, and is then only placed and unplaced as frames show it; the data is freed when
// the form ends.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tui/drawing/picture_protocol.h"

namespace keyloom::tui {

// Base64 bytes in one kitty command at most.
inline constexpr std::size_t kKittyChunk = 4096;

// Asks whether the terminal speaks kitty graphics: a 1×1 picture that is only checked, never
// shown. A kitty terminal answers with an APC "G" reply carrying `kKittyQueryId`.
inline constexpr std::uint32_t kKittyQueryId = 31;
std::string kittyQuery();

// Transmits `img` as picture `id`, as a PNG (its RGBA pixels if it cannot be written), without
// showing it; the terminal sends no reply.
std::string kittyTransmit(const image::Rgba& img, std::uint32_t id);
// Shows picture `id` over `cols` × `rows` cells from the cursor, the cursor staying where it was.
std::string kittyPlace(std::uint32_t id, int cols, int rows);
// Takes the placement away, the data kept.
std::string kittyUnplace(std::uint32_t id);
// Removes picture `id` from the screen and frees its data.
std::string kittyDelete(std::uint32_t id);

class KittyPictures final : public PictureProtocol {
 public:
  std::string draw(const image::Key& key, const image::Rgba& img, int cols, int rows,
                   CellPixels cell) override;
  std::string erase(const image::Key& key, int cols, int rows) override;
  bool erasesCells() const override { return false; }
  std::string end() override;

 private:
  std::uint32_t idOf(const image::Key& key);

  std::vector<std::pair<image::Key, std::uint32_t>> ids_;
  std::vector<std::uint32_t> sent_;  // whose data the terminal holds
  std::uint32_t next_ = 1000;
};

}  // namespace keyloom::tui
