#pragma once

// The one UTF-8 decoder: every layer that walks text by characters uses it, so they all agree
// on what is a character and what is a malformed byte.

#include <cstddef>
#include <string_view>

namespace keyloom {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct Utf8Unit {
  char32_t cp = kReplacementChar;  // U+FFFD for a malformed unit
  std::size_t size = 0;            // bytes taken, at least 1 when there is input
  bool valid = false;
};

// One code point at s[pos] (pos < s.size()), or the maximal malformed subpart as one invalid
// unit: overlong forms, surrogates and values past U+10FFFF are malformed, and a truncated
// sequence is as long as its valid prefix (so "\xE2\x94" followed by text is one bad unit).
Utf8Unit decodeUtf8(std::string_view s, std::size_t pos);

// The length of the sequence a lead byte starts, 0 for a byte that cannot start one
// (continuation bytes, 0xC0, 0xC1, 0xF5 and above).
std::size_t utf8SequenceLength(unsigned char lead);

inline bool isUtf8Continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// True when all of `s` is well-formed UTF-8.
bool isValidUtf8(std::string_view s);

}  // namespace keyloom
