#pragma once

// Inline drawing below the cursor with relative moves only. The screen remembers the rows it
// drew, so a redraw sends only the rows that changed, and a block of rows that moved by one (a
// list scrolled a step) is moved by the terminal.
//
// Between frames the cursor rests where the terminal keeps track of the form through a resize
// (see Rest in reflow.h): at the start of the form's first row, or on the empty row below it
// at the window's right edge. The way back there after a frame is the terminal's saved cursor
// (two bytes), saved again whenever the rows may have moved.

#include <string>
#include <vector>

#include "tui/terminal/reflow.h"

namespace keyloom::tui {

class Screen {
 public:
  // Bytes that turn what is drawn into `lines` (already cut to `cols`, the window's width) and
  // park the cursor.
  std::string update(const std::vector<std::string>& lines, int cols);
  // Bytes that clear everything drawn; the cursor ends where the form began.
  std::string erase();
  // After the window changed size: bytes that go `up` rows from the cursor to where the form
  // now begins and clear from there down. The screen is empty after and draws everything again.
  std::string restartAbove(int up);
  // Where the cursor rests between frames; told before the first frame.
  void setRest(Rest rest) { rest_ = rest; }
  Rest rest() const { return rest_; }
  int rows() const { return static_cast<int>(drawn_.size()); }
  const std::vector<std::string>& drawn() const { return drawn_; }
  // The form as parked.
  Parked parked() const;
  // The row of the cursor, counted from the form's first: between frames 0, or rows() when it
  // rests below the form.
  int cursorRow() const { return cursorRow_; }

 private:
  std::string moveTo(int row);
  std::string shiftBlock(const std::vector<std::string>& lines);
  std::string park(int cols, bool moved);
  std::vector<std::string> drawn_;
  int cursorRow_ = 0;   // 0 = the form's first row; rows() = the row below it
  int existing_ = 1;    // rows from the first that the terminal has (made by line feeds)
  int parkedCols_ = 0;  // the window's width when the cursor was parked; 0: never parked
  bool saved_ = false;  // the terminal's saved cursor is where it is parked
  Rest rest_ = Rest::FirstRow;
};

}  // namespace keyloom::tui
