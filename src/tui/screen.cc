#include "tui/screen.h"

#include <fmt/format.h>

namespace keyloom::tui {

std::string Screen::moveTo(int row) {
  std::string out;
  int d = row - cursorRow_;
  if (d < 0) out = d == -1 ? "\x1b[A" : fmt::format("\x1b[{}A", -d);
  if (d > 0) out = d == 1 ? "\x1b[B" : fmt::format("\x1b[{}B", d);
  cursorRow_ = row;
  return out;
}

std::string Screen::update(const std::vector<std::string>& lines) {
  std::string out;
  const int had = rows();
  const int want = static_cast<int>(lines.size());
  for (int i = 0; i < want; ++i) {
    if (i < had && drawn_[i] == lines[i]) continue;
    if (i < had || i == 0) {
      out += moveTo(i);
    } else {
      // New rows are made by line feeds, which scroll the terminal when at its bottom.
      out += moveTo(static_cast<int>(drawn_.size()) - 1);
      while (static_cast<int>(drawn_.size()) < i) {
        out += "\r\n";
        drawn_.emplace_back();
        ++cursorRow_;
      }
      out += "\r\n";
      ++cursorRow_;
    }
    // Clearing before writing, not after: a line filling the width leaves the cursor on its
    // last column, where a clear would take the last character too.
    out += "\r\x1b[K";
    out += lines[i];
    if (i < static_cast<int>(drawn_.size())) {
      drawn_[i] = lines[i];
    } else {
      drawn_.push_back(lines[i]);
    }
  }
  if (want < rows()) {
    out += moveTo(want);
    out += "\r\x1b[J";
    drawn_.resize(static_cast<std::size_t>(want));
    if (want > 0) {
      // Stay on a drawn row, so the next update moves within known rows.
      out += moveTo(want - 1);
    }
  }
  return out;
}

std::string Screen::erase() {
  if (drawn_.empty() && cursorRow_ == 0) return "";
  std::string out = moveTo(0);
  out += "\r\x1b[J";
  drawn_.clear();
  cursorRow_ = 0;
  return out;
}

}  // namespace keyloom::tui
