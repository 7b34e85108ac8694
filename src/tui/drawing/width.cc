#include "tui/drawing/width.h"

#include <utf8proc.h>

#include "base/utf8.h"

namespace keyloom::tui {

namespace {

constexpr char kEsc = '\x1b';

bool isFinal(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// Runs up to BEL or ESC '\' (string terminator), both included.
std::size_t stringSequenceEnd(std::string_view s, std::size_t i) {
  for (; i < s.size(); ++i) {
    if (s[i] == '\a') return i + 1;
    if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
  }
  return s.size();
}

}  // namespace

// Gives 0 only when there is no ESC at pos. An ESC gives at least 1, even as the last byte, and
// the scanning loops below rely on that to move forward. ESC [ 3 1 m gives 5: the digits are
// parameters and m is the final byte.
std::size_t escapeLength(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] != kEsc) return 0;
  std::size_t i = pos + 1;
  if (i >= s.size()) return 1;
  const auto intro = static_cast<unsigned char>(s[i]);
  if (intro == '[') {
    for (++i; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (isFinal(b)) return i + 1 - pos;
      if (b < 0x20 || b > 0x3F) return i - pos;  // malformed: stop before the stray byte
    }
    return s.size() - pos;
  }
  if (intro == ']' || intro == 'P' || intro == 'X' || intro == '^' || intro == '_') {
    return stringSequenceEnd(s, i + 1) - pos;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
         static_cast<unsigned char>(s[i]) <= 0x2F) {
    ++i;
  }
  if (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 &&
      static_cast<unsigned char>(s[i]) <= 0x7E) {
    return i + 1 - pos;
  }
  return i - pos;
}

namespace {

// Ranges of one column each, which the program's own text is drawn with beside ASCII (Latin-1's
// letters and signs, dashes and the ellipsis, arrows, box drawing and blocks, the check mark):
// known without the table, whose lookup touches pages of it far apart for each of them.
constexpr std::pair<char32_t, char32_t> kNarrow[] = {
    {0xA0, 0xFF}, {0x2010, 0x2027}, {0x2190, 0x21FF}, {0x2500, 0x259F}, {0x2713, 0x2713}};

}  // namespace

int codepointWidth(char32_t c) {
  // Most text is ASCII: printable 1, controls 0, without the table lookup.
  if (c < 0x7F) return c >= 0x20 ? 1 : 0;
  for (const auto& [first, last] : kNarrow) {
    if (c >= first && c <= last) return 1;
  }
  return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}

int displayWidth(std::string_view s) {
  int width = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x7F) {
      ++width;
      ++i;
    } else if (b == kEsc) {
      i += escapeLength(s, i);
    } else if (b == 0xE2 && i + 2 < s.size() && (s[i + 1] == '\x94' || s[i + 1] == '\x95') &&
               (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80) {
      // Box drawing (U+2500 to U+257F), which frames are made of: one column each.
      ++width;
      i += 3;
    } else {
      const Utf8Unit d = decodeUtf8(s, i);
      width += d.valid ? codepointWidth(d.cp) : 1;
      i += d.size;
    }
  }
  return width;
}

namespace {

// Characters of the plain kind that the program's own text is made of: printable ASCII, the
// middle dot and the multiplication sign, dashes and quotes, the four arrows, box drawing and
// blocks (frames and half-block pictures). Between two of them there is always a break, and
// after one the table's state is that of any plain character, so the table need not be read.
constexpr std::pair<char32_t, char32_t> kPlain[] = {
    {0x20, 0x7E}, {0xB7, 0xB7}, {0xD7, 0xD7}, {0x2010, 0x2027}, {0x2190, 0x2193}, {0x2500, 0x259F}};

bool plain(char32_t c) {
  for (const auto& [first, last] : kPlain) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

}  // namespace

std::vector<Grapheme> graphemes(std::string_view s) {
  std::vector<Grapheme> out;
  bool open = false;  // the last unit is a cluster that may still grow
  char32_t prev = 0;
  utf8proc_int32_t state = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == kEsc) {
      const std::size_t n = escapeLength(s, i);
      out.push_back({i, n, 0, true});
      open = false;
      i += n;
      continue;
    }
    const Utf8Unit d = decodeUtf8(s, i);
    if (!d.valid) {
      out.push_back({i, d.size, 1, false});
      open = false;
    } else if (open && plain(prev) && plain(d.cp)) {
      state = UTF8PROC_BOUNDCLASS_OTHER;
      out.push_back({i, d.size, codepointWidth(d.cp), false});
    } else if (open &&
               !utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                                 static_cast<utf8proc_int32_t>(d.cp), &state)) {
      out.back().size += d.size;
      out.back().width += codepointWidth(d.cp);
    } else {
      if (!open) state = 0;
      out.push_back({i, d.size, codepointWidth(d.cp), false});
      open = true;
    }
    prev = d.cp;
    i += d.size;
  }
  return out;
}

std::size_t nextGrapheme(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  for (const Grapheme& g : graphemes(s)) {
    // A pos inside a unit leads to that unit's end: for a two-byte character at offset 0, both 0
    // and 1 give 2.
    if (g.offset + g.size > pos) return g.offset + g.size;
  }
  return s.size();
}

std::size_t prevGrapheme(std::string_view s, std::size_t pos) {
  if (pos > s.size()) pos = s.size();
  std::size_t best = 0;
  for (const Grapheme& g : graphemes(s)) {
    if (g.offset >= pos) break;
    best = g.offset;
  }
  return best;
}

std::string cutToWidth(std::string_view s, int width) {
  std::string out;
  out.reserve(s.size());
  int used = 0;
  bool full = false;
  for (const Grapheme& g : graphemes(s)) {
    if (!g.escape) {
      if (full || used + g.width > width) {
        // Once a unit does not fit, later ones stay out even if they are narrower. At width 1, a
        // two-column character followed by "a" gives no text rather than "a".
        full = true;
        continue;
      }
      used += g.width;
    }
    out.append(s.substr(g.offset, g.size));
  }
  return out;
}

std::string cutWithEllipsis(std::string_view s, int width) {
  if (displayWidth(s) <= width) return std::string(s);
  // No column is left for the ellipsis itself.
  if (width <= 0) return cutToWidth(s, 0);
  std::string out;
  out.reserve(s.size() + 3);
  int used = 0;
  bool full = false;
  for (const Grapheme& g : graphemes(s)) {
    if (!g.escape) {
      if (full) continue;
      // One column is held back for the ellipsis: "abcdef" at width 5 keeps "abcd". The ellipsis
      // goes in ahead of later escape sequences, so it shows in the style in force at the cut.
      if (used + g.width > width - 1) {
        full = true;
        out += "…";
        continue;
      }
      used += g.width;
    }
    out.append(s.substr(g.offset, g.size));
  }
  return out;
}

std::string stripEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == kEsc) {
      i += escapeLength(s, i);
      continue;
    }
    out.push_back(s[i++]);
  }
  return out;
}

}  // namespace keyloom::tui
