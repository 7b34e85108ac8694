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

// What escapes a text may carry. Palette colours 8 (grey), 10 (bright green) and 12 (bright
// blue) are sent as 256-colour codes only where the terminal has them. Where there is no grey,
// grey text is faint in the terminal's own colour: it shows on a dark and on a light background.
enum class ColorDepth {
  None,       // no escapes at all
  Mono,       // bold, no colour, no faint (the terminal has none)
  MonoFaint,  // bold and faint, no colour
  Colors8,    // 30-37, faint for grey
  Colors16,   // 30-37 and 90-97
  Colors256,  // 38;5;N
};

// The depth a colour terminal shows: 256 colours when COLORTERM is "truecolor" or "24bit", when
// TERM ends in "-256color", or when terminfo counts 256 or more; 16 or 8 as terminfo counts
// them; bold alone when its entry has no colours. Without an entry (`terminfoColors` -1), 16
// for a TERM ending in "-16color", else the 8 every colour terminal has.
ColorDepth depthFor(const char* term, const char* colorterm, int terminfoColors);

// Without colours, whether grey can still be shown as faint: not when the terminal's entry
// lacks the capability (an unknown terminal is taken to have it).
ColorDepth withoutColour(bool lacksFaint);

// The depth of the terminal on `fd` by the colour policy, TERM and COLORTERM, and the colour
// count in its terminfo entry; bold and faint alone when NO_COLOR turns colour off.
ColorDepth colorDepth(int fd);

// The SGR parameters that show palette colour `index` at `depth` ("38;5;8", "90", "32", and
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
