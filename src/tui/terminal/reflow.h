#pragma once

// What a terminal does to rows already on the screen when its window changes size. Terminals of
// one kind (tmux, VTE, kitty) rewrap a row wider than the new width over several rows, and join
// them again when the window widens; others (xterm, libvterm) cut each row at the new width.
// A form drawn inline leaves the cursor below its last row, on an empty row, at the window's
// right edge: after a resize, its column tells the kinds apart (a rewrapping terminal takes it
// back to the empty row's start), and the rows' widths tell how far above it the form begins.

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

enum class Reflow {
  Unknown,  // not learnt yet, or the terminal does not say
  Rewraps,  // rows wider than the window were split over several rows
  Cuts,     // each row stayed one row, cut at the new width
};

// Rows that a row `width` columns wide takes once a terminal `cols` wide has rewrapped it.
int rowsAfterRewrap(int width, int cols);

// The form as it was left: the widths of its rows, the cursor on the empty row below them at
// the right edge of a window `cols` wide.
struct Parked {
  std::vector<int> widths;
  int cols = 80;
  bool operator==(const Parked&) const = default;
};

// Where the cursor stands after the window became `cols` wide (`narrowest`: the fewest columns
// it had since the form was parked, which is what cut rows keep): rows below the form's first
// row, and the column, from 0.
struct CursorPlace {
  int rowsBelowFirst = 0;
  int col = 0;
  bool operator==(const CursorPlace&) const = default;
};
CursorPlace placeAfterResize(const Parked& form, int cols, int narrowest, Reflow how);

// The kind of terminal that puts the cursor in column `reportedCol` (from 1, as reported);
// Unknown when both kinds would (as after a change of height alone), or neither.
Reflow reflowFromColumn(const Parked& form, int cols, int narrowest, int reportedCol);

}  // namespace keyloom::tui
