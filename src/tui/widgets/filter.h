#pragma once

// A list's filter: the letters typed, found in what an option shows, in order and with gaps
// allowed ("icn3" finds "icon3.png"), case folded by Unicode's rules ("ünï" finds
// "Ünïcödé.png"), accents apart from their letters.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyloom::tui {

// Bytes of the text a filter matched; whole characters, adjacent ones in one span.
struct MatchSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
  bool operator==(const MatchSpan&) const = default;
};

// Where `pattern` matches `text`: the characters that matched, the first run of them that
// appears together if there is one, else each at its first place after the last. Nothing
// when the text lacks some; an empty pattern matches with no spans.
std::optional<std::vector<MatchSpan>> matchFilter(std::string_view pattern, std::string_view text);

// The text case folded and decomposed (accents as marks after their letters), as the filter
// compares it. Malformed bytes fold to U+FFFD.
std::u32string foldCase(std::string_view text);

}  // namespace keyloom::tui
