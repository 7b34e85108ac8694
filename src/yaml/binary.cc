/*
 * Turns base64 text into bytes: line breaks are dropped, then each group of four characters is
 * packed into 24 bits and cut into one to three bytes.
 */
#include "yaml/binary.h"

namespace keyloom::yaml {
namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decodeBinary(std::string_view text) {
  std::string chars;
  chars.reserve(text.size());
  for (char c : text) {
    if (c != '\n' && c != '\r') chars += c;
  }
  // Empty text passes this test and gives an empty string, not nullopt.
  if (chars.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(chars.size() / 4 * 3);
  for (std::size_t i = 0; i < chars.size(); i += 4) {
    const bool last = i + 4 == chars.size();
    // Padding only at the very end: "xx==" or "xxx=".
    const std::size_t pad = !last ? 0 : chars[i + 3] != '=' ? 0 : chars[i + 2] == '=' ? 2 : 1;
    unsigned v = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      // Padding positions count as zero bits, while a "=" anywhere else gets -1 from sextet and
      // fails the whole text. "TWE=" has pad 1 and gives the two bytes "Ma".
      int s = j < 4 - pad ? sextet(chars[i + j]) : 0;
      if (s < 0) return std::nullopt;
      v = v << 6 | static_cast<unsigned>(s);
    }
    out += static_cast<char>(v >> 16 & 0xFF);
    if (pad < 2) out += static_cast<char>(v >> 8 & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace keyloom::yaml
