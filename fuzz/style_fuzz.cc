// Style rendering: a block with a width set is never wider than that width (plus its border),
// every line of a block is equally wide, and joining blocks adds their widths.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "tui/drawing/style.h"
#include "tui/drawing/width.h"

using keyloom::fuzz::check;

namespace {

using keyloom::tui::displayWidth;
using keyloom::tui::Style;

std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    s.remove_prefix(nl + 1);
  }
}

// Width of the block; all its lines must have it.
int blockWidth(const std::string& rendered) {
  const std::vector<std::string_view> lines = splitLines(rendered);
  const int w = displayWidth(lines.front());
  for (std::string_view line : lines) check(displayWidth(line) == w, "a block is rectangular");
  return w;
}

// Text as the program hands it to a style: printable text of every width, blanks, line breaks
// and whole colour sequences (raw control bytes are the caller's to remove).
std::string makeText(FuzzedDataProvider& in) {
  static constexpr std::string_view pieces[] = {"a",
                                                "Key",
                                                " ",
                                                "  ",
                                                "\n",
                                                "\xc3\xa9",
                                                "e\xcc\x81",
                                                "\xe4\xb8\x96",
                                                "\xf0\x9f\x98\x80",
                                                "\x1b[1m",
                                                "\x1b[0m",
                                                "\x1b[38;5;10m",
                                                "\xe2\x94\x80",
                                                "-",
                                                "long-word-without-breaks"};
  std::string text;
  const int count = in.ConsumeIntegralInRange(0, 40);
  for (int i = 0; i < count; ++i) {
    text += pieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
  }
  return text;
}

Style makeStyle(FuzzedDataProvider& in) {
  Style s;
  // A width of 1 cannot hold a wide character; the program never asks for less than 2.
  const int width = in.ConsumeIntegralInRange(0, 40);
  s = s.width(width == 1 ? 2 : width).height(in.ConsumeIntegralInRange(0, 12));
  s = s.align(in.ConsumeIntegralInRange(0, 4) / 4.0, in.ConsumeIntegralInRange(0, 4) / 4.0);
  if (in.ConsumeBool()) s = s.bold();
  if (in.ConsumeBool()) s = s.foreground(std::to_string(in.ConsumeIntegralInRange(0, 300)));
  return s.borderForeground(in.ConsumeBool() ? "8" : "x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> blocks;
  int widths = 0;
  std::size_t tallest = 0;
  const int count = in.ConsumeIntegralInRange(1, 3);
  for (int i = 0; i < count; ++i) {
    const Style style = makeStyle(in);
    const bool colour = in.ConsumeBool();
    const bool border = in.ConsumeBool();
    const Style used = border ? style.border(keyloom::tui::roundedBorder) : style;
    const std::string text = makeText(in);
    const std::string out = used.render(
        text, colour ? keyloom::tui::ColorDepth::Colors256 : keyloom::tui::ColorDepth::None);

    const int frame = border ? 2 : 0;
    const int w = blockWidth(out);
    if (used.widthSet() > 0 && w > used.widthSet() + frame) {
      std::fprintf(stderr, "width %d border %d text \"%s\" rendered %d wide:\n%s\n",
                   used.widthSet(), frame / 2, text.c_str(), w, out.c_str());
      check(false, "a block is no wider than its width");
    }
    check(w >= used.widthSet() + frame, "a block is at least as wide as its width");
    const std::size_t lines = splitLines(out).size();
    check(lines >= static_cast<std::size_t>(used.heightSet() + frame),
          "a block is at least as tall as its height");
    if (!colour && text.find('\x1b') == std::string::npos) {
      check(out.find('\x1b') == std::string::npos, "no escapes without colour");
    }
    widths += w;
    tallest = std::max(tallest, lines);
    blocks.push_back(out);
  }
  const std::string joined = keyloom::tui::joinHorizontal(blocks);
  check(blockWidth(joined) == widths, "joined blocks are as wide as their sum");
  check(splitLines(joined).size() == tallest, "joined blocks are as tall as the tallest");
  return 0;
}
