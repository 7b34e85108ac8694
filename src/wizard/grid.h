#pragma once

// The grid of the pad's 32 keys printed before the slot list: its cells, styles and layouts
// for any width, its words for a screen reader, and the label of an occupied key.

#include <optional>
#include <string>

#include "config/config.h"
#include "tui/drawing/style.h"

namespace keyloom::wizard {

inline constexpr int gridCols = 8;
inline constexpr int gridRows = 4;
inline constexpr int gridKeys = gridCols * gridRows;

// Fixed for the whole run: built at compile time, only read afterwards.
inline constexpr tui::Style freeStyle =
    tui::Style().width(9).height(2).align(0.5, 0.5).bold().foreground("10");
inline constexpr tui::Style occupiedStyle =
    tui::Style().width(9).height(2).align(0.5, 0.5).foreground("8");
inline constexpr tui::Style borderStyle =
    tui::Style().border(tui::roundedBorder).borderForeground("8");
inline constexpr tui::Style titleStyle = tui::Style().bold().foreground("12");

// Short label of a configured key, at most 8 bytes.
std::string keyLabel(const config::KeyConfig& k);

// The framed 8x4 grid, title and legend, with colour; ends with a line break.
std::string renderGrid(const std::optional<config::KeyMap>& keys);

struct GridLayout {
  tui::ColorDepth colors = tui::ColorDepth::Colors256;
  // Columns inside a cell's frame; below the styles' 9 the cells narrow and labels wider than
  // the cell are cut to it.
  int cellWidth = 9;
  // Cells printed side by side: 8, or 4, 2 or 1 to split each device row where a terminal is
  // too narrow for 8 cells that show their numbers whole, in brackets.
  int cellsPerRow = gridCols;
  // Shown on a terminal: a character cut through by the byte limit is drawn as U+FFFD, the one
  // column every terminal agrees on, so the frame stays straight.
  bool terminal = false;
};
std::string renderGrid(const std::optional<config::KeyMap>& keys, const GridLayout& layout);

// The cell width that lets 8 framed cells fit in `columns` (the full 9 from 88 columns on).
int gridCellWidthFor(int columns);

// The layout for a terminal of `columns`: 8 cells a row as long as each can show its key number
// in brackets (from 48 columns on), else the most cells a row that can (4, 2, then 1).
GridLayout gridLayoutFor(int columns);

// The grid as words, for a screen reader: the title, then one line per device row naming each
// key as free or by its label, then an empty line; no frames, no colour.
std::string renderGridText(const std::optional<config::KeyMap>& keys);

// The grid as `fd` should get it: bold and colour at `colors`, fitted to the window when `fd` is
// a terminal too narrow for the full grid; as words when ACCESSIBLE asks for it.
std::string renderGridFor(int fd, tui::ColorDepth colors,
                          const std::optional<config::KeyMap>& keys);

}  // namespace keyloom::wizard
