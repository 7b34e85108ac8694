#pragma once

// What a person sees of a field: laid out in the room given, drawn, and the lines without
// escapes.

#include <string>
#include <vector>

#include "tui/forms/form.h"
#include "tui/terminal/keys.h"
#include "tui/drawing/width.h"

namespace keyloom::tui {

inline std::vector<std::string> drawn(Field& f, RenderContext ctx = {}, bool focused = true) {
  f.layout(ctx);
  return f.render(ctx, focused);
}

inline std::vector<std::string> plain(Field& f, RenderContext ctx = {}, bool focused = true) {
  std::vector<std::string> out;
  for (const std::string& l : drawn(f, ctx, focused)) out.push_back(stripEscapes(l));
  return out;
}

inline Key ch(std::string_view c) {
  return Key::character(c);
}

}  // namespace keyloom::tui
