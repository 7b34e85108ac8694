/*
 * Wraps text in SGR escape sequences; title, accent and dim end with a full reset, while cursor
 * and match switch off only their own attribute and leave any style around them in force.
 */
#include "tui/theme.h"

#include <fmt/format.h>

namespace keyloom::tui {

std::string Theme::title(std::string_view s) const {
  return fmt::format("\x1b[1m{}\x1b[0m", s);
}

std::string Theme::accent(std::string_view s) const {
  return fmt::format("{}{}\x1b[0m", color ? "\x1b[1;94m" : "\x1b[1m", s);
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
