/*
 * Chooses a cursor rest by terminal and counts rewrapped rows.
 */
#include "tui/terminal/reflow.h"

namespace keyloom::tui {

Rest restFor(std::string_view term, bool multiplexed) {
  return !multiplexed && term == "xterm-kitty" ? Rest::Below : Rest::FirstRow;
}

int rowsAfterRewrap(int width, int cols) {
  if (width <= 0 || cols <= 0) return 1;
  // Rounds up: 81 columns at 80 take 2.
  return (width + cols - 1) / cols;
}

}  // namespace keyloom::tui
