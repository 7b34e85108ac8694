#pragma once

// Styles for blocks of terminal text: bold, a palette colour, a minimum size, alignment by
// fraction and a rounded border with its own colour. Styles are values, built at compile time
// and only read afterwards; rendering measures display width, so escape sequences already in
// the text take no room.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tui/terminal/color_depth.h"

namespace keyloom::tui {

// The SGR parameters that show palette colour `index` at `depth` ("38;5;200", "90", "32", and
// "2", faint, for grey below 16 colours); empty when the depth shows no such colour.
std::string foregroundCode(int index, ColorDepth depth);

struct Border {
  std::string_view top, bottom, left, right;
  std::string_view topLeft, topRight, bottomLeft, bottomRight;
};

inline constexpr Border roundedBorder{"─", "─", "│", "│", "╭", "╮", "╰", "╯"};

class Style {
  // A copy with one property changed. Defined before its callers: clang will not evaluate a
  // member template at compile time that the class defines further down.
  template <class T, class V>
  constexpr Style with(T Style::*member, V value) const {
    Style s = *this;
    s.*member = static_cast<T>(value);
    return s;
  }

 public:
  constexpr Style() = default;

  constexpr Style bold(bool on = true) const { return with(&Style::bold_, on); }
  // A palette index written as decimal text ("10"); anything else leaves the colour unset.
  constexpr Style foreground(std::string_view colour) const {
    return with(&Style::fg_, paletteIndex(colour));
  }
  // Minimum block size; 0 means unset.
  constexpr Style width(int columns) const {
    return with(&Style::width_, columns > 0 ? columns : 0);
  }
  constexpr Style height(int lines) const { return with(&Style::height_, lines > 0 ? lines : 0); }
  // 0 is left / top, 0.5 centre, 1 right / bottom.
  constexpr Style align(double horizontal, double vertical) const {
    return with(&Style::alignH_, clampFraction(horizontal))
        .with(&Style::alignV_, clampFraction(vertical));
  }
  constexpr Style border(const Border& b) const {
    return with(&Style::border_, b).with(&Style::hasBorder_, true);
  }
  constexpr Style borderForeground(std::string_view colour) const {
    return with(&Style::borderFg_, paletteIndex(colour));
  }

  constexpr int widthSet() const { return width_; }
  constexpr int heightSet() const { return height_; }

  // The text laid out as a block: wrapped to the width, filled to the height and width by
  // the alignment, bold and colour on the text only, then the border. Lines are joined by
  // "\n" with none after the last. At ColorDepth::None the same layout comes out with no
  // escapes.
  std::string render(std::string_view text, ColorDepth depth) const;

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
