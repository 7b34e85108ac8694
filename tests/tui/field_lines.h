#pragma once

// What a person sees of a field: laid out in the room given, drawn, and the lines without
// escapes.

#include <pty.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "tui/drawing/width.h"
#include "tui/forms/form.h"
#include "tui/terminal/keys.h"
#include "tui/terminal/line_reader.h"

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

// A field asked plainly: its answers from a pipe, or typed on a terminal (a pseudo-terminal),
// and what it printed.
struct AskedPlainly {
  Status status;
  std::string shown;
};
inline AskedPlainly askPlainly(Field& f, std::string_view answers, bool terminal) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (terminal) {
    if (openpty(&in[1], &in[0], nullptr, nullptr, nullptr) != 0) return {fail("openpty"), {}};
  } else if (::pipe(in) != 0) {
    return {fail("pipe"), {}};
  }
  if (::pipe(out) != 0) return {fail("pipe"), {}};
  AskedPlainly r;
  if (::write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) {
    r.status = fail("write");
  }
  if (!terminal) ::close(in[1]);
  {
    LineReader reader(in[0]);
    if (r.status) r.status = f.ask(reader, out[1]);
  }
  ::close(out[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
    r.shown.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  ::close(in[0]);
  if (terminal) ::close(in[1]);
  return r;
}

inline Key ch(std::string_view c) {
  return Key::character(c);
}

}  // namespace keyloom::tui
