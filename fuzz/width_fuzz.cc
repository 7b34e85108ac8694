// Display width and cutting: units cover the text, cuts never exceed the width asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "tui/drawing/width.h"

using keyloom::fuzz::check;

// The first input byte picks the width and the rest is the text, so an empty input has nothing to
// test. The checks on cuts lean on displayWidth, which is first compared with the sum over
// graphemes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (size > 1024) return 0;  // stepping costs a scan of the whole text per step
  // Gives 0 to 63 columns: a byte of 200 becomes 8. Zero is a real case, and the ellipsis checks
  // below allow for it.
  const int width = data[0] % 64;
  const std::string_view s(reinterpret_cast<const char*>(data) + 1, size - 1);
  using namespace keyloom::tui;

  // End of the previous unit; with no unit empty, a gap or an overlap shows up as a mismatch at
  // the next offset.
  std::size_t next = 0;
  int sum = 0;
  for (const Grapheme& g : graphemes(s)) {
    check(g.offset == next, "units are contiguous");
    check(g.size > 0, "units are not empty");
    check(g.width >= 0, "unit widths are not negative");
    check(!g.escape || g.width == 0, "escapes take no columns");
    next = g.offset + g.size;
    sum += g.width;
  }
  check(next == s.size(), "units cover every byte");
  check(sum == displayWidth(s), "width is the sum of the units' widths");

  const std::string cut = cutToWidth(s, width);
  check(displayWidth(cut) <= width, "a cut fits the width");
  // Escapes are dropped on both sides, so the prefix comparison concerns only the text around
  // them.
  const std::string plain = stripEscapes(s);
  const std::string cutPlain = stripEscapes(cut);
  check(std::string_view(plain).starts_with(cutPlain), "a cut keeps the start of the text");
  if (displayWidth(s) <= width) check(cutPlain == plain, "a text that fits is kept whole");

  const std::string ellipsized = cutWithEllipsis(s, width);
  check(displayWidth(ellipsized) <= width, "a cut with an ellipsis fits the width");
  if (displayWidth(s) <= width) {
    // Stricter than for cutToWidth: the bytes must match, escapes included.
    check(ellipsized == s, "a text that fits is not cut");
  } else if (width > 0) {
    const std::string shown = stripEscapes(ellipsized);
    check(shown.ends_with("…"), "a cut text ends in an ellipsis");
    // Sizes count bytes, so the three UTF-8 bytes of the ellipsis come off before comparing.
    check(plain.starts_with(shown.substr(0, shown.size() - std::string_view("…").size())),
          "the ellipsis follows the start of the text");
  }

  // Each step scans the text from its start: a bounded stretch keeps a run linear.
  for (std::size_t pos = 0; pos < std::min<std::size_t>(s.size(), 16); pos = nextGrapheme(s, pos)) {
    const std::size_t after = nextGrapheme(s, pos);
    check(after > pos && after <= s.size(), "stepping forward moves");
    // An upper bound only: stepping back may land before pos, but not inside the unit just passed.
    check(prevGrapheme(s, after) <= pos, "stepping back returns");
  }
  return 0;
}
