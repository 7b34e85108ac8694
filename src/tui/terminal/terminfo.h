#pragma once

// What the system's terminal database says about a terminal type.

namespace keyloom::tui {

// The "colors" capability of `term`'s terminfo entry: 0 when the entry has none, -1 when there
// is no entry (or no TERM).
int terminfoColors(const char* term);

// True when `term` has an entry and that entry has no "dim" (faint) capability.
bool terminfoLacksFaint(const char* term);

}  // namespace keyloom::tui
