/*
 * Turns any byte string into one double-quoted piece of text for messages. The loop takes ASCII
 * bytes one at a time and hands everything else to decodeUtf8, whose unit is then copied, escaped
 * by code point, or, when malformed, escaped by byte. Each branch moves the index on by at least
 * one, so the loop ends on any input.
 */
#include "base/quote.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include "base/utf8.h"

namespace keyloom {
namespace {

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool printable(utf8proc_int32_t cp) {
  // The space is let through by hand because its category, a separator, is not in the list. Other
  // separators such as U+00A0 are escaped, and so are control, format and unassigned characters.
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          // 0x7f is the one control byte of ASCII above the space, so it needs its own test.
          if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\x{:02x}", c);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    const Utf8Unit u = decodeUtf8(text, i);
    const auto cp = static_cast<utf8proc_int32_t>(u.cp);
    const std::size_t n = u.size;
    if (!u.valid) {
      // One invalid byte at a time, so the valid text after it is kept.
      out += fmt::format("\\x{:02x}", c);
      ++i;
      continue;
    }
    if (printable(cp)) {
      out.append(text.substr(i, n));
    } else if (cp < 0x10000) {
      out += fmt::format("\\u{:04x}", cp);
    } else {
      out += fmt::format("\\U{:08x}", cp);
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

}  // namespace keyloom
