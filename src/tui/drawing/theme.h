#pragma once

// The escape sequences the fields wrap their texts in: one place decides how a title, the
// highlighted option, a hint and the input's cursor look.

#include <string>
#include <string_view>

#include "tui/drawing/style.h"

namespace keyloom::tui {

struct Theme {
  ColorDepth colors = ColorDepth::None;
  std::string title(std::string_view s) const;
  std::string accent(std::string_view s) const;  // the highlighted option
  std::string dim(std::string_view s) const;
  std::string cursor(std::string_view s) const;  // the input's cursor cell
  // Characters a filter matched; underlined, so it nests inside the other looks.
  std::string match(std::string_view s) const;
};

}  // namespace keyloom::tui
