#pragma once

// Styles for blocks of terminal text: bold, a palette colour, a minimum size, alignment by
// fraction and a rounded border with its own colour. Styles are values, built at compile time
// and only read afterwards; rendering measures display width, so escape sequences already in
// the text take no room.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keyloom::tui {

// Bold and colour only for a terminal whose TERM is set and not "dumb", and only while
// NO_COLOR is unset. The pure form takes what the other asks of the process.
bool colorPolicy(bool isTerminal, const char* term, const char* noColor);
bool colorEnabled(int fd);

struct Border {
  std::string_view top, bottom, left, right;
  std::string_view topLeft, topRight, bottomLeft, bottomRight;
};

inline constexpr Border roundedBorder{"─", "─", "│", "│", "╭", "╮", "╰", "╯"};

class Style {
 public:
  constexpr Style() = default;

  constexpr Style bold(bool on = true) const {
    Style s = *this;
    s.bold_ = on;
    return s;
  }
  // A palette index written as decimal text ("10"); anything else leaves the colour unset.
  constexpr Style foreground(std::string_view colour) const {
    Style s = *this;
    s.fg_ = static_cast<std::int16_t>(paletteIndex(colour));
    return s;
  }
  // Minimum block size; 0 means unset.
  constexpr Style width(int columns) const {
    Style s = *this;
    s.width_ = columns > 0 ? columns : 0;
    return s;
  }
  constexpr Style height(int lines) const {
    Style s = *this;
    s.height_ = lines > 0 ? lines : 0;
    return s;
  }
  // 0 is left / top, 0.5 centre, 1 right / bottom.
  constexpr Style align(double horizontal, double vertical) const {
    Style s = *this;
    s.alignH_ = clampFraction(horizontal);
    s.alignV_ = clampFraction(vertical);
    return s;
  }
  constexpr Style border(const Border& b) const {
    Style s = *this;
    s.border_ = b;
    s.hasBorder_ = true;
    return s;
  }
  constexpr Style borderForeground(std::string_view colour) const {
    Style s = *this;
    s.borderFg_ = static_cast<std::int16_t>(paletteIndex(colour));
    return s;
  }

  constexpr int widthSet() const { return width_; }
  constexpr int heightSet() const { return height_; }

  // The text laid out as a block: wrapped to the width, filled to the height and width by
  // the alignment, bold and colour on the text only, then the border. Lines are joined by
  // "\n" with none after the last. Without `color` the same layout comes out with no escapes.
  std::string render(std::string_view text, bool color) const;

 private:
  static constexpr int paletteIndex(std::string_view colour) {
    if (colour.empty() || colour.size() > 3) return -1;
    int n = 0;
    for (char c : colour) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
    }
    return n <= 255 ? n : -1;
  }
  static constexpr double clampFraction(double f) { return f < 0 ? 0 : f > 1 ? 1 : f; }

  bool bold_ = false;
  std::int16_t fg_ = -1;
  int width_ = 0;
  int height_ = 0;
  double alignH_ = 0;
  double alignV_ = 0;
  bool hasBorder_ = false;
  Border border_{};
  std::int16_t borderFg_ = -1;
};

// Blocks side by side, aligned at the top: shorter blocks get empty lines below, every line is
// filled with spaces to its block's widest line; lines joined by "\n", none after the last.
std::string joinHorizontal(std::span<const std::string> blocks);

}  // namespace keyloom::tui
