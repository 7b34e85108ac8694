#include "tui/terminal/reflow.h"

#include <algorithm>

namespace keyloom::tui {

Rest restFor(std::string_view term, bool multiplexed) {
  return !multiplexed && term == "xterm-kitty" ? Rest::Below : Rest::FirstRow;
}

int rowsAfterRewrap(int width, int cols) {
  if (width <= 0 || cols <= 0) return 1;
  return (width + cols - 1) / cols;
}

CursorPlace placeAfterResize(const Parked& form, int cols, int narrowest, Reflow how) {
  const int n = static_cast<int>(form.widths.size());
  // A window whose width never changed rewraps nothing.
  const bool sameWidth = narrowest == form.cols && cols == form.cols;
  if (how != Reflow::Rewraps || sameWidth) {
    return {n, std::max(0, std::min({form.cols, narrowest, cols}) - 1)};
  }
  // Past the end of an empty row, the cursor goes to its start.
  CursorPlace at;
  for (int w : form.widths) at.rowsBelowFirst += rowsAfterRewrap(w, cols);
  return at;
}

Reflow reflowFromColumn(const Parked& form, int cols, int narrowest, int reportedCol) {
  const bool rewrapped =
      placeAfterResize(form, cols, narrowest, Reflow::Rewraps).col + 1 == reportedCol;
  const bool cut = placeAfterResize(form, cols, narrowest, Reflow::Cuts).col + 1 == reportedCol;
  if (rewrapped == cut) return Reflow::Unknown;
  return rewrapped ? Reflow::Rewraps : Reflow::Cuts;
}

}  // namespace keyloom::tui
