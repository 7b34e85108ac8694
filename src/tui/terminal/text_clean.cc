/*
 * These functions copy text into a new string, dropping or replacing what a terminal would act on
 * or show unpredictably. oneLine walks single bytes and lets malformed ones through, while
 * replaceControls and replaceMalformed walk the units decodeUtf8 finds and advance by each unit's
 * size. shownText chains oneLine and replaceMalformed.
 */
#include "tui/terminal/text_clean.h"

#include "base/utf8.h"

namespace keyloom::tui {

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Skipping the CR leaves the LF to add the one blank: "a\r\nb" gives "a b", while a CR on its
    // own becomes a blank below.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      // Other controls would reach the terminal as commands.
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // So would the C1 controls (U+0080 to U+009F, CSI among them) in their UTF-8 form.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string replaceControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Unit u = decodeUtf8(s, i);
    // The test is on the code point, so C2 9B (U+009B) becomes one "?", not two.
    const bool control = u.valid && u.cp != '\n' && (u.cp < 0x20 || (u.cp >= 0x7F && u.cp <= 0x9F));
    if (control) {
      out += '?';
    } else {
      out.append(s.substr(i, u.size));
    }
    i += u.size;
  }
  return out;
}

std::string replaceMalformed(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Unit u = decodeUtf8(s, i);
    if (u.valid) {
      out.append(s.substr(i, u.size));
    } else {
      out += "\uFFFD";
    }
    i += u.size;
  }
  return out;
}

std::string shownText(std::string_view s) {
  return replaceMalformed(oneLine(s));
}

}  // namespace keyloom::tui
