#include "tui/drawing/theme.h"

#include <fmt/format.h>

namespace keyloom::tui {

std::string Theme::title(std::string_view s) const {
  return fmt::format("\x1b[1m{}\x1b[0m", s);
}

std::string Theme::accent(std::string_view s) const {
  // Bright blue where the terminal has 16 colours or more, plain blue on 8, bold alone without.
  const char* on = colors >= ColorDepth::Colors16  ? "\x1b[1;94m"
                   : colors == ColorDepth::Colors8 ? "\x1b[1;34m"
                                                   : "\x1b[1m";
  return fmt::format("{}{}\x1b[0m", on, s);
}

std::string Theme::dim(std::string_view s) const {
  return fmt::format("\x1b[2m{}\x1b[0m", s);
}

std::string Theme::cursor(std::string_view s) const {
  return fmt::format("\x1b[7m{}\x1b[27m", s);
}

std::string Theme::match(std::string_view s) const {
  return fmt::format("\x1b[4m{}\x1b[24m", s);
}

}  // namespace keyloom::tui
