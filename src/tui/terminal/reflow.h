#pragma once

// What a terminal does to rows already on the screen when its window changes size. Terminals of
// one kind (tmux, VTE, kitty) rewrap a row wider than the new width over several rows, and join
// them again when the window widens; others (xterm, libvterm) cut each row at the new width.
// Where a form leaves the cursor between frames decides whether it can find its rows again.

#include <string_view>
#include <vector>

namespace keyloom::tui {

// Where the cursor waits between frames, which decides how a resize is undone.
enum class Rest {
  // At the start of the form's first row. Terminals take the cursor along with the character
  // it stands on, through a rewrap, through rows going into the history and coming back
  // (tmux, VTE), or keep its row (xterm, libvterm); a lower window drops the rows below it
  // first (tmux, xterm) rather than push the form's top into the history.
  FirstRow,
  // On the empty row below the form, at the right edge. kitty puts a cursor that stands past
  // the screen's content right after the content's last row, but leaves one inside the content
  // at its old row when the rewrap pushed rows into the history, and keeps the bottom rows
  // when the window gets lower, wherever the cursor is.
  Below,
};

// The rest for the terminal that TERM names, seen directly (`multiplexed`: through tmux or
// screen, which keep a screen of their own).
Rest restFor(std::string_view term, bool multiplexed);

// The two kinds of terminal.
enum class Reflow {
  Unknown,
  Rewraps,  // rows wider than the window are split over several rows
  Cuts,     // each row stays one row, cut at the new width
};

// Rows that a row `width` columns wide takes once a terminal `cols` wide has rewrapped it.
int rowsAfterRewrap(int width, int cols);

// The form as it was left: the widths of its rows, drawn in a window `cols` wide.
struct Parked {
  std::vector<int> widths;
  int cols = 80;
  bool operator==(const Parked&) const = default;
};

}  // namespace keyloom::tui
