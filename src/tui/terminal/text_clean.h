#pragma once

// Text from outside (pasted, pre-filled, read from a file) made fit to reach the terminal: it
// can neither send a command nor break a line whose width was measured.

#include <string>
#include <string_view>

namespace keyloom::tui {

// Pasted or pre-filled text made fit for one line: each tab, CR LF, CR or LF becomes a single
// blank and other control characters (C0, DEL and C1) are dropped.
std::string oneLine(std::string_view text);

// Text from outside (a configuration file) made safe to print: every control character but
// the line break (C0, DEL, C1, ESC included) becomes "?", so it can neither move the cursor nor
// start an escape sequence. Malformed bytes are kept as they are.
std::string replaceControls(std::string_view s);

// Each malformed byte sequence replaced by U+FFFD. Terminals disagree on what they show for
// one (a replacement character, one per byte, or nothing), so text whose columns must add up
// on screen is given the one they all show as one column.
std::string replaceMalformed(std::string_view s);

// A title, label or placeholder as a field shows it: one line, and columns every terminal
// agrees on, so that the frame's rows are as wide as they were measured.
std::string shownText(std::string_view s);

}  // namespace keyloom::tui
