/*
 * Decodes and checks UTF-8 one unit at a time. The lead byte fixes the length, the following bytes
 * are checked against a range, and a malformed unit still reports a size of at least 1, so a
 * caller that steps by size always moves on.
 */
#include "base/utf8.h"

namespace keyloom {

std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Utf8Unit decodeUtf8(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  const std::size_t n = utf8SequenceLength(b0);
  if (n == 1) return {b0, 1, true};
  if (n == 0) return {kReplacementChar, 1, false};
  // Keeps the lead byte's payload bits; each later byte adds six. For E2 94 82 that is 2, then
  // 0x94, then 0x2502.
  char32_t cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  // The second byte's range also rules out overlong forms, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  for (std::size_t i = 1; i < n; ++i) {
    if (pos + i >= s.size()) return {kReplacementChar, i, false};
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < lo || b > hi) return {kReplacementChar, i, false};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, n, true};
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Unit u = decodeUtf8(s, i);
    if (!u.valid) return false;
    i += u.size;
  }
  return true;
}

}  // namespace keyloom
