#pragma once

// The green the program marks good news with (free keys, the check mark of a write), chosen to
// stand out on the terminal's background.

#include "tui/terminal/color_depth.h"

namespace keyloom::wizard {

// Bright green ("10") on a dark or unknown background. On a light one no green of the
// 16-colour palette stands out enough (xterm's "2" and "10" reach 2.2:1 and 1.4:1 against
// white): with 256 colours the cube's darker green "28" (4.7:1), else blue "4" (9.4:1).
const char* greenOn(tui::ColorDepth colors, tui::Background background);

}  // namespace keyloom::wizard
