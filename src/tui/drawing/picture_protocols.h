#pragma once

// The escape sequences that draw a picture through a terminal's graphics protocol: kitty's
// graphics commands, iTerm2's inline images and sixel. Each draws at the cursor; none moves
// the cursor in a way the caller has to know, since the caller saves and restores it around.

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/drawing/picture.h"

namespace keyloom::tui {

// Base64 bytes in one kitty command at most.
inline constexpr std::size_t kKittyChunk = 4096;

// Asks whether the terminal speaks kitty graphics: a 1×1 picture that is only checked, never
// shown. A kitty terminal answers with an APC "G" reply carrying `kKittyQueryId`.
inline constexpr std::uint32_t kKittyQueryId = 31;
std::string kittyQuery();

// Transmits `img` (RGBA) as picture `id` and shows it over `cols` × `rows` cells from the cursor,
// the cursor staying where it was; the terminal sends no reply.
std::string kittyPicture(const image::Rgba& img, int cols, int rows, std::uint32_t id);
// Removes picture `id` from the screen and frees its data.
std::string kittyDelete(std::uint32_t id);
// The same in two steps: the data once, then a placement wherever it is shown; a placement is
// taken away with its data kept.
std::string kittyTransmit(const image::Rgba& img, std::uint32_t id);
std::string kittyPlace(std::uint32_t id, int cols, int rows);
std::string kittyUnplace(std::uint32_t id);

// An image file's bytes (PNG, JPEG, GIF) shown inline over `cols` × `rows` cells, proportions
// kept.
std::string itermPicture(std::string_view fileBytes, int cols, int rows);

// `img` as sixel: the 6×6×6 colour cube, transparent pixels left as they were. The picture's
// height should be a multiple of 6, else its last band reaches below it.
std::string sixelPicture(const image::Rgba& img);

// Spaces over `cols` × `rows` cells from the cursor, moving only within them: removes a picture
// that lives in the cells themselves (sixel, iTerm2). The caller puts the cursor back.
std::string blankCells(int cols, int rows);

}  // namespace keyloom::tui
