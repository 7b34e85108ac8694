/*
 * Works out which escapes a terminal may be sent and whether its background is light or dark.
 * colorDepth narrows the answer in steps, from the colour policy through NO_COLOR and the names to
 * the terminfo entry, and returns at the first that settles it. The helpers it shares with other
 * callers judge the values passed to them.
 */
#include "tui/terminal/color_depth.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tui/terminal/terminfo.h"

namespace keyloom::tui {

bool colorPolicy(bool isTerminal, const char* term, const char* noColor) {
  // NO_COLOR counts only when it holds something: an empty value keeps colour.
  if (!isTerminal || (noColor != nullptr && *noColor != '\0')) return false;
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool colorEnabled(int fd) {
  return colorPolicy(isatty(fd) == 1, std::getenv("TERM"), std::getenv("NO_COLOR"));
}

ColorDepth depthFor(const char* term, const char* colorterm, int terminfoColors) {
  const std::string_view ct = colorterm ? colorterm : "";
  const std::string_view t = term ? term : "";
  if (ct == "truecolor" || ct == "24bit" || t.ends_with("-256color") || terminfoColors >= 256) {
    return ColorDepth::Colors256;
  }
  // An entry's count outranks the name: TERM "x-16color" with a count of 8 gets Colors8, and a
  // count of 88 gets Colors16.
  if (terminfoColors >= 16 || (terminfoColors < 0 && t.ends_with("-16color"))) {
    return ColorDepth::Colors16;
  }
  if (terminfoColors >= 8 || terminfoColors < 0) return ColorDepth::Colors8;
  return ColorDepth::Mono;
}

ColorDepth withoutColour(bool lacksFaint) {
  return lacksFaint ? ColorDepth::Mono : ColorDepth::MonoFaint;
}

ColorDepth colorDepth(int fd) {
  // NO_COLOR is about colour: a terminal that could show it keeps bold and faint.
  if (!colorPolicy(isatty(fd) == 1, std::getenv("TERM"), nullptr)) return ColorDepth::None;
  const char* term = std::getenv("TERM");
  // The policy already passed without NO_COLOR, so failing here means that variable holds a value.
  if (!colorEnabled(fd)) return withoutColour(terminfoLacksFaint(term));
  const char* colorterm = std::getenv("COLORTERM");
  // The database is read only when the names leave the answer open: it costs the start time.
  const ColorDepth byName = depthFor(term, colorterm, 0);
  // A count of 0 rules out the 16 and 8 colour branches, so a result other than Colors256 means
  // undecided, not Mono.
  if (byName == ColorDepth::Colors256) return byName;
  const ColorDepth depth = depthFor(term, colorterm, terminfoColors(term));
  return depth == ColorDepth::Mono ? withoutColour(terminfoLacksFaint(term)) : depth;
}

Background backgroundFromColorFgBg(const char* value) {
  if (value == nullptr) return Background::Unknown;
  std::string_view v = value;
  // "15;default;0" leaves "0"; without a semicolon the whole value is read.
  if (const std::size_t semi = v.rfind(';'); semi != std::string_view::npos) {
    v.remove_prefix(semi + 1);
  }
  if (v.empty() || v.size() > 2) return Background::Unknown;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return Background::Unknown;
    n = n * 10 + (c - '0');
  }
  if (n == 7 || (n >= 9 && n <= 15)) return Background::Light;
  // 7 has already returned, so this takes 0 to 6 and 8; 16 to 99 fall through to Unknown.
  if (n <= 8) return Background::Dark;
  return Background::Unknown;
}

Background shownBackground(Background reported) {
  const Background named = backgroundFromColorFgBg(std::getenv("COLORFGBG"));
  return named == Background::Unknown ? reported : named;
}

}  // namespace keyloom::tui
