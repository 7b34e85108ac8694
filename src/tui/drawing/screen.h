#pragma once

// Inline drawing below the cursor with relative moves only. The screen remembers the rows it
// drew and where the cursor stands among them, so a redraw sends only the rows that changed,
// and a block of rows that moved by one (a list scrolled a step) is moved by the terminal.

#include <string>
#include <vector>

namespace keyloom::tui {

class Screen {
 public:
  // Bytes that turn what is drawn into `lines` (already cut to the width).
  std::string update(const std::vector<std::string>& lines);
  // Bytes that go back to the first row and clear everything drawn; the screen is empty after.
  std::string erase();
  int rows() const { return static_cast<int>(drawn_.size()); }
  const std::vector<std::string>& drawn() const { return drawn_; }
  int cursorRow() const { return cursorRow_; }
  // Column of the cursor on its row: where the last text written ended.
  int cursorCol() const { return cursorCol_; }
  // Bytes that move the cursor to the right edge of a window `cols` wide, on the row it is on.
  std::string parkRight(int cols);

 private:
  std::string moveTo(int row);
  std::string shiftBlock(const std::vector<std::string>& lines);
  std::vector<std::string> drawn_;
  int cursorRow_ = 0;  // row of the cursor, 0 = where drawing began
  int cursorCol_ = 0;
};

}  // namespace keyloom::tui
