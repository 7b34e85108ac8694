/*
 * Matches a typed pattern against text by comparing case-folded, decomposed code points, then maps
 * the hits back to bytes of the original. Folding can change how many code points there are, so
 * matchFilter notes which grapheme each folded one came from and reports whole graphemes.
 */
#include "tui/widgets/filter.h"

#include <utf8proc.h>

#include <algorithm>

#include "base/utf8.h"
#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

constexpr auto kFold = static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE);

void appendFolded(std::u32string& out, char32_t cp) {
  if (cp < 0x80) {
    out += cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
    return;
  }
  utf8proc_int32_t buf[32];
  int last = 0;
  const utf8proc_ssize_t n =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buf, std::size(buf), kFold, &last);
  // utf8proc returns a negative number on error and the size it needs when the buffer is too
  // small; in both cases the code point is kept unfolded.
  if (n <= 0 || n > static_cast<utf8proc_ssize_t>(std::size(buf))) {
    out += cp;
    return;
  }
  for (utf8proc_ssize_t i = 0; i < n; ++i) out += static_cast<char32_t>(buf[i]);
}

void appendFolded(std::u32string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Unit u = decodeUtf8(text, i);
    appendFolded(out, u.cp);
    i += u.size;
  }
}

}  // namespace

std::u32string foldCase(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  appendFolded(out, text);
  return out;
}

std::optional<std::vector<MatchSpan>> matchFilter(std::string_view pattern, std::string_view text) {
  const std::u32string want = foldCase(pattern);
  if (want.empty()) return std::vector<MatchSpan>{};

  // The folded text, each code point knowing the character (grapheme) it came from.
  std::vector<Grapheme> units = graphemes(text);
  std::u32string folded;
  std::vector<std::size_t> unitOf;
  for (std::size_t u = 0; u < units.size(); ++u) {
    // Escape sequences take no part in the match, so typed letters cannot hit the bytes of a
    // colour code.
    if (units[u].escape) continue;
    appendFolded(folded, text.substr(units[u].offset, units[u].size));
    // Only the entries just added get `u`: if the first grapheme folds to two code points and the
    // second to one, unitOf is 0, 0, 1.
    unitOf.resize(folded.size(), u);
  }

  std::vector<std::size_t> hit;  // indices into `folded`
  if (std::size_t at = folded.find(want); at != std::u32string::npos) {
    for (std::size_t k = 0; k < want.size(); ++k) hit.push_back(at + k);
  } else {
    // Each code point is taken at its earliest place after the last hit: "icn3" in "icon3.png"
    // hits 0, 1, 3 and 4, giving spans {0, 2} and {3, 2}.
    std::size_t from = 0;
    for (char32_t c : want) {
      std::size_t at = folded.find(c, from);
      if (at == std::u32string::npos) return std::nullopt;
      hit.push_back(at);
      from = at + 1;
    }
  }

  std::vector<MatchSpan> spans;
  // One past the last index, so the first hit is never mistaken for a repeat. Later hits in the
  // same grapheme, such as a letter and its accent, count once.
  std::size_t lastUnit = units.size();
  for (std::size_t h : hit) {
    const std::size_t u = unitOf[h];
    if (u == lastUnit) continue;
    const Grapheme& g = units[u];
    if (!spans.empty() && spans.back().offset + spans.back().size == g.offset) {
      spans.back().size += g.size;
    } else {
      spans.push_back({g.offset, g.size});
    }
    lastUnit = u;
  }
  return spans;
}

}  // namespace keyloom::tui
