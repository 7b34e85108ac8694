#pragma once

// Inline drawing below the cursor with relative moves only. The screen remembers the rows it
// drew, so a redraw sends only the rows that changed, and a block of rows that moved by one (a
// list scrolled a step) is moved by the terminal.
//
// Between frames the cursor rests at the start of the form's first row. Whatever a terminal
// does to its rows when the window changes size (cut them, or rewrap them over several rows),
// the cursor stays at the start of its own row, so a form is erased after a resize by clearing
// from the cursor down, without asking the terminal anything. The way back after a frame is
// the terminal's saved cursor (two bytes), saved there whenever the rows may have moved.

#include <string>
#include <vector>

namespace keyloom::tui {

class Screen {
 public:
  // Bytes that turn what is drawn into `lines` (already cut to the width); the cursor ends at
  // the start of the first row.
  std::string update(const std::vector<std::string>& lines);
  // Bytes that clear everything drawn; the screen is empty after.
  std::string erase();
  // After the window changed size, or someone else drew: what is drawn is no longer where it
  // was. Bytes that clear from the cursor (the start of the first row) down; the screen is
  // empty after and draws everything again.
  std::string restart();
  int rows() const { return static_cast<int>(drawn_.size()); }
  const std::vector<std::string>& drawn() const { return drawn_; }

 private:
  std::string moveTo(int row);
  std::string shiftBlock(const std::vector<std::string>& lines);
  std::vector<std::string> drawn_;
  int cursorRow_ = 0;       // row of the cursor while a frame is written, 0 = the first
  bool homeSaved_ = false;  // the terminal's saved cursor is at the first row's start
};

}  // namespace keyloom::tui
