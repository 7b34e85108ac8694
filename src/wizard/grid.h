#pragma once

#include <string>

#include "config/config.h"

namespace keyloom::wizard {

inline constexpr int gridCols = 8;
inline constexpr int gridRows = 4;
inline constexpr int gridKeys = gridCols * gridRows;

// Short label of a configured key, at most 8 bytes.
std::string keyLabel(const config::KeyConfig& k);

// The framed 8x4 grid, title and legend; ends with a line break.
std::string renderGrid(const std::optional<config::KeyMap>& keys);

}  // namespace keyloom::wizard
