#pragma once

// A window size in character cells, apart from any terminal, so that what only lays out lines
// needs nothing of the terminal itself.

namespace keyloom::tui {

struct Size {
  int cols = 80;
  int rows = 24;
  bool operator==(const Size&) const = default;
};

}  // namespace keyloom::tui
