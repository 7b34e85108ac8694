#include "wizard/grid.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "tui/text_clean.h"
#include "tui/width.h"

namespace keyloom::wizard {

namespace {

constexpr int kFullCellWidth = freeStyle.widthSet();
constexpr int kFrameColumns = 2;
constexpr int kFallbackColumns = 80;

// Labels come from the configuration file: they must not drive the terminal, and in a narrowed
// cell they are cut rather than wrapped so every row keeps its height.
std::string cellText(std::string_view label, int width, bool terminal) {
  const std::string safe =
      terminal ? tui::replaceMalformed(tui::replaceControls(label)) : tui::replaceControls(label);
  if (width >= kFullCellWidth) return safe;
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = safe.find('\n', start);
    out += tui::cutToWidth(std::string_view(safe).substr(start, nl - start), width);
    if (nl == std::string::npos) return out;
    out += '\n';
    start = nl + 1;
  }
}

// Too narrow for the brackets, the number alone still tells the key.
std::string freeText(int n, int width) {
  std::string text = fmt::format("[{}]", n);
  if (static_cast<int>(text.size()) > width) text = fmt::format("{}", n);
  return text;
}

const config::KeyConfig* find(const std::optional<config::KeyMap>& keys, int n) {
  if (!keys) return nullptr;
  const auto it = keys->find(n);
  return it == keys->end() ? nullptr : &it->second;
}

int stdoutColumns() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return kFallbackColumns;
  return ws.ws_col;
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
  if (label.size() > 8) label.resize(8);
  return label;
}

std::string renderGrid(const std::optional<config::KeyMap>& keys) {
  return renderGrid(keys, GridLayout{});
}

std::string renderGrid(const std::optional<config::KeyMap>& keys, const GridLayout& layout) {
  const int width = std::clamp(layout.cellWidth, 1, kFullCellWidth);
  const tui::Style free = freeStyle.width(width);
  const tui::Style occupied = occupiedStyle.width(width);
  const bool color = layout.color;

  std::string out = titleStyle.render("  Stream Deck XL — 8×4 grid", color);
  out += "\n\n";
  std::array<std::string, gridCols> cells;
  for (int row = 0; row < gridRows; ++row) {
    for (int col = 0; col < gridCols; ++col) {
      const int n = row * gridCols + col;
      const config::KeyConfig* key = find(keys, n);
      const std::string inner =
          key ? occupied.render(cellText(keyLabel(*key), width, layout.terminal), color)
              : free.render(cellText(freeText(n, width), width, layout.terminal), color);
      cells[static_cast<std::size_t>(col)] = borderStyle.render(inner, color);
    }
    out += tui::joinHorizontal(cells);
    out += '\n';
  }
  out += '\n';
  out += tui::Style().foreground("10").render("[n]", color);
  out += " = free   ";
  out += tui::Style().foreground("8").render("dim", color);
  out += " = occupied\n";
  return out;
}

int gridCellWidthFor(int columns) {
  return std::clamp(columns / gridCols - kFrameColumns, 1, kFullCellWidth);
}

std::string renderGridForStdout(const std::optional<config::KeyMap>& keys) {
  GridLayout layout;
  layout.color = tui::colorEnabled(STDOUT_FILENO);
  if (isatty(STDOUT_FILENO) == 1) {
    layout.cellWidth = gridCellWidthFor(stdoutColumns());
    layout.terminal = true;
  }
  return renderGrid(keys, layout);
}

}  // namespace keyloom::wizard
