/*
 * Writes each hint's keys at once but holds back its description until the next one differs or the
 * hints end, so neighbours doing the same share it.
 */
#include "tui/widgets/key_bindings.h"

namespace keyloom::tui {

std::string helpLine(std::span<const Hint> hints) {
  std::string out;
  for (std::size_t i = 0; i < hints.size(); ++i) {
    const bool joined = i > 0 && hints[i].does == hints[i - 1].does;
    if (joined) {
      out += '/';
    } else if (i > 0) {
      out.append(" ").append(hints[i - 1].does).append(" · ");
    }
    out += hints[i].keys;
  }
  if (!hints.empty()) out.append(" ").append(hints.back().does);
  return out;
}

}  // namespace keyloom::tui
