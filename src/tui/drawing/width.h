#pragma once

// Display width of UTF-8 text as a terminal lays it out: escape sequences take no columns,
// each code point takes utf8proc's width (wide East-Asian characters 2, combining marks and
// controls 0), and each malformed byte sequence one column (the terminal shows a replacement
// character for it).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace keyloom::tui {

// One unit of text: a grapheme cluster (what a cursor steps over), an escape sequence, or a
// malformed byte sequence.
struct Grapheme {
  std::size_t offset = 0;  // in bytes
  std::size_t size = 0;    // in bytes
  int width = 0;           // in columns
  bool escape = false;     // a terminal escape sequence (width 0)
  bool operator==(const Grapheme&) const = default;
};

// Bytes of the escape sequence at s[pos] (s[pos] must be ESC): CSI, OSC/DCS/APC/PM/SOS up to
// their terminator, or ESC with intermediates and a final byte. An unterminated sequence runs
// to the end of the text.
std::size_t escapeLength(std::string_view s, std::size_t pos);

// Columns of one code point: 0 for controls and combining marks, 2 for wide characters.
int codepointWidth(char32_t c);

// Columns the text takes on one terminal line; line breaks count as controls (0).
int displayWidth(std::string_view s);

// The text split into units, in order, covering every byte.
std::vector<Grapheme> graphemes(std::string_view s);

// Byte offset of the unit boundary after / before `pos` (clamped to [0, s.size()]). Escape
// sequences are stepped over whole, as are grapheme clusters.
std::size_t nextGrapheme(std::string_view s, std::size_t pos);
std::size_t prevGrapheme(std::string_view s, std::size_t pos);

// The longest prefix whose display width is at most `width`, never splitting a unit. Escape
// sequences after the cut are kept, so colours that are switched off later stay balanced.
std::string cutToWidth(std::string_view s, int width);

// The text as it shows in `width` columns: whole when it fits, else cut one column shorter
// and ended with "…", so a reader sees that something is missing. Escape sequences after the
// cut are kept, as cutToWidth keeps them.
std::string cutWithEllipsis(std::string_view s, int width);

// The same text without escape sequences.
std::string stripEscapes(std::string_view s);

}  // namespace keyloom::tui
