#include "wizard/grid.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "tui/drawing/width.h"
#include "tui/forms/session.h"
#include "tui/terminal/terminal.h"
#include "tui/terminal/text_clean.h"
#include "wizard/green.h"

namespace keyloom::wizard {

namespace {

constexpr int kFullCellWidth = freeStyle.widthSet();
// The columns a cell needs besides its text; they are taken off its share of the window.
constexpr int kFrameColumns = 2;
// The widest key number in its brackets ("[31]"): the legend promises them on every free key.
constexpr int kNumberColumns = 4;

// Labels come from the configuration file: they must not drive the terminal, and in a narrowed
// cell they are cut rather than wrapped so every row keeps its height.
std::string cellText(std::string_view label, int width, bool terminal) {
  const std::string safe =
      terminal ? tui::replaceMalformed(tui::replaceControls(label)) : tui::replaceControls(label);
  // At full width the label is returned uncut; the steps below serve narrowed cells only.
  if (width >= kFullCellWidth) return safe;
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = safe.find('\n', start);
    // Each line is cut on its own. On the last one nl is npos, and substr stops at the end of the
    // text.
    out += tui::cutToWidth(std::string_view(safe).substr(start, nl - start), width);
    if (nl == std::string::npos) return out;
    out += '\n';
    start = nl + 1;
  }
}

// In a cell too narrow for the brackets (a window below 6 columns), the number alone still
// tells the key.
std::string freeText(int n, int width) {
  std::string text = fmt::format("[{}]", n);
  // "[31]" takes four columns, so a width of 3 leaves "31". The text is ASCII, so its bytes equal
  // its columns.
  if (static_cast<int>(text.size()) > width) text = fmt::format("{}", n);
  return text;
}

// Null means the key is free, whether the file has no keys at all or just not this one. Otherwise
// the pointer leads into the caller's map and is good only as long as that entry is.
const config::KeyConfig* find(const std::optional<config::KeyMap>& keys, int n) {
  if (!keys) return nullptr;
  const auto it = keys->find(n);
  return it == keys->end() ? nullptr : &it->second;
}

// The whole characters that fit in 8 bytes: a cut through a character would send the terminal
// a malformed sequence. Bytes that are not UTF-8 count as the U+FFFD shown for them.
std::string cutLabel(std::string_view label) {
  constexpr std::size_t kMaxBytes = 8;
  std::string out;
  for (std::size_t i = 0; i < label.size();) {
    const Utf8Unit u = decodeUtf8(label, i);
    const std::string_view shown = u.valid ? label.substr(i, u.size) : "\uFFFD";
    if (out.size() + shown.size() > kMaxBytes) break;
    out += shown;
    i += u.size;
  }
  return out;
}

// The legend, whole or cut, its samples in the keys' colours as far as they are shown.
std::string legend(std::string_view text, const char* freeColour, tui::ColorDepth color) {
  struct Piece {
    std::string_view text;
    const char* colour;
  };
  const Piece pieces[] = {
      {"[n]", freeColour}, {" = free   ", nullptr}, {"dim", "8"}, {" = occupied", nullptr}};
  std::string out;
  for (const Piece& p : pieces) {
    // The cut text begins as the whole one does, up to its "…".
    const std::size_t n = std::min(p.text.size(), text.size());
    const bool whole = text.substr(0, n) == p.text.substr(0, n) && n == p.text.size();
    if (!whole) break;
    out += p.colour ? tui::Style().foreground(p.colour).render(p.text, color) : std::string(p.text);
    text.remove_prefix(n);
  }
  // What is left is a piece cut short and its "…".
  out += text;
  return out + '\n';
}

}  // namespace

std::string keyLabel(const config::KeyConfig& k) {
  std::string label;
  if (!k.Module.empty()) {
    label = k.Function;
  } else if (!k.Icon.empty()) {
    label = k.Icon;
    const std::size_t dot = label.rfind('.');
    if (dot != std::string::npos && dot > 0) label.resize(dot);
  } else if (!k.Command.empty()) {
    label = k.Command;
  } else {
    label = "???";
  }
  return cutLabel(label);
}

std::string renderGrid(const std::optional<config::KeyMap>& keys) {
  return renderGrid(keys, GridLayout{});
}

std::string renderGrid(const std::optional<config::KeyMap>& keys, const GridLayout& layout) {
  const int width = std::clamp(layout.cellWidth, 1, kFullCellWidth);
  const tui::ColorDepth color = layout.colors;
  const char* freeColour = greenOn(layout.colors, layout.background);
  const tui::Style free = freeStyle.foreground(freeColour).width(width);
  const tui::Style occupied = occupiedStyle.width(width);

  const auto fitted = [&](std::string_view text) {
    return layout.lineColumns > 0 ? tui::cutWithEllipsis(text, layout.lineColumns)
                                  : std::string(text);
  };
  std::string out = titleStyle.render(fitted("  Stream Deck XL — 8×4 grid"), color);
  out += "\n\n";
  // A device row is printed in pieces of `perRow` cells, in key order.
  int perRow = gridCols;
  while (perRow > layout.cellsPerRow && perRow > 1) perRow /= 2;
  std::vector<std::string> cells(static_cast<std::size_t>(perRow));
  for (int first = 0; first < gridKeys; first += perRow) {
    for (int i = 0; i < perRow; ++i) {
      const int n = first + i;
      const config::KeyConfig* key = find(keys, n);
      const std::string inner =
          key ? occupied.render(cellText(keyLabel(*key), width, layout.terminal), color)
              : free.render(cellText(freeText(n, width), width, layout.terminal), color);
      cells[static_cast<std::size_t>(i)] = borderStyle.render(inner, color);
    }
    out += tui::joinHorizontal(cells);
    out += '\n';
  }
  out += '\n';
  out += legend(fitted("[n] = free   dim = occupied"), freeColour, color);
  return out;
}

// The text width when a whole device row is printed side by side: 80 columns over eight cells give
// 10 each, less the frame 8, capped at the full width.
int gridCellWidthFor(int columns) {
  return std::clamp(columns / gridCols - kFrameColumns, 1, kFullCellWidth);
}

// Prefers whole device rows and halves them until a bracketed number fits. At 40 columns, eight
// cells leave 3 columns each, too few, while four leave 8. If nothing fits, the last try stands,
// with one cell per row.
GridLayout gridLayoutFor(int columns) {
  GridLayout layout;
  for (int perRow = gridCols; perRow >= 1; perRow /= 2) {
    layout.cellsPerRow = perRow;
    layout.cellWidth = std::clamp(columns / perRow - kFrameColumns, 1, kFullCellWidth);
    if (layout.cellWidth >= kNumberColumns) break;
  }
  return layout;
}

std::string renderGridText(const std::optional<config::KeyMap>& keys) {
  std::string out = "  Stream Deck XL — 8×4 grid\n";
  for (int row = 0; row < gridRows; ++row) {
    out += fmt::format("  Row {}:", row + 1);
    for (int col = 0; col < gridCols; ++col) {
      const int n = row * gridCols + col;
      out += col == 0 ? " " : ", ";
      const config::KeyConfig* key = find(keys, n);
      if (key == nullptr) {
        out += fmt::format("{} free", n);
        continue;
      }
      // One line per row: a line break in a label is read as a blank.
      std::string label = tui::replaceMalformed(tui::replaceControls(keyLabel(*key)));
      std::ranges::replace(label, '\n', ' ');
      // An empty label would otherwise leave "occupied by" with nothing after it.
      out += label.empty() ? fmt::format("{} occupied", n)
                           : fmt::format("{} occupied by {}", n, label);
    }
    out += '\n';
  }
  out += '\n';
  return out;
}

std::string renderGridFor(int fd, tui::ColorDepth colors, const std::optional<config::KeyMap>& keys,
                          tui::Background reported) {
  if (tui::accessibleRequested()) return renderGridText(keys);
  GridLayout layout;
  if (isatty(fd) == 1) {
    const int cols = tui::windowSize(fd).cols;
    layout = gridLayoutFor(cols);
    layout.terminal = true;
    layout.lineColumns = cols;
  }
  layout.colors = colors;
  layout.background = tui::shownBackground(reported);
  return renderGrid(keys, layout);
}

}  // namespace keyloom::wizard
