#pragma once

// A form drawn inline, after the window changed size. Terminals of one kind (tmux, VTE,
// kitty) rewrap a row wider than the new width over several rows; others (xterm, libvterm)
// cut it. Going back up by the number of rows drawn is only right in the second kind, so the
// terminal is asked where the cursor is: its column tells the kinds apart, and the old rows'
// widths tell how far above the cursor the form now begins. Nothing above the form is erased
// on a guess: when the answer leaves the kind open, the rows are taken as cut.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace keyloom::tui {

class Screen;
class Terminal;
struct Size;

// A cursor position report (CSI row ; col R), counted from 1 as the terminal counts.
struct CursorReport {
  int row = 0;
  int col = 0;
  bool operator==(const CursorReport&) const = default;
};

// Takes the first cursor report out of the bytes read from the terminal and hands back every
// other byte, in order, for the key decoder. A report cut between two reads is held back until
// its end arrives, or until flush().
class CursorReportReader {
 public:
  std::string feed(std::string_view bytes);
  // Held bytes that turned out not to be a report once no more came.
  std::string flush();
  const std::optional<CursorReport>& report() const { return report_; }

 private:
  std::string held_;
  std::optional<CursorReport> report_;
};

// Rows that a row `width` columns wide takes once a terminal `cols` wide has rewrapped it.
int rowsAfterRewrap(int width, int cols);

enum class Reflow {
  Unknown,  // the cursor's place fits both kinds, or neither
  Rewraps,  // rows wider than the window were split over several rows
  Cuts,     // each row stayed one row, cut at the new width
};

// The form as drawn before the resize: each row's width in columns, the row of the cursor and
// its column (the width of the text last written on it; the window's width when that text
// filled its row), and the width of the window it was drawn for.
struct DrawnForm {
  std::vector<int> widths;
  int cursorRow = 0;
  int cursorCol = 0;
  int cols = 80;
};

// Where the cursor stands after a resize to `cols` columns: how many rows below the form's
// first row, and in which column (from 0; a rewrapping terminal may report it one past the
// last column, when its row ends exactly there).
struct CursorPlace {
  int rowsBelowFirst = 0;
  int col = 0;
  bool operator==(const CursorPlace&) const = default;
};
CursorPlace cursorAfterResize(const DrawnForm& form, int cols, Reflow how);

// The kind of terminal that puts the cursor in column `reportedCol` (from 1, as reported) after
// the form was resized to `cols` columns; Unknown when both kinds would, or neither.
Reflow reflowFromReport(const DrawnForm& form, int cols, int reportedCol);

// Erases a form after the window changed size and remembers, for the rest of the process, the
// kind of terminal it learnt from the cursor reports.
class ResizeEraser {
 public:
  // The window width the form was last drawn for.
  void drawnAt(int cols) { drawnCols_ = cols; }

  // Bytes that go to the form's first row as it stands now and clear from there to the end of
  // the screen; the screen is left empty. When a row of the form may have been rewrapped, the
  // terminal is asked where the cursor is and its answer is awaited briefly: bytes typed
  // meanwhile are appended to `typed`, signals that came meanwhile are raised again. A terminal
  // that does not answer gets the bytes of Screen::erase(), and is not asked again until its
  // answer has come after all.
  Result<std::string> erase(Terminal& term, Screen& screen, std::string& typed);
  // Input with a report that came too late for erase() taken out.
  std::string input(std::string_view bytes);

 private:
  int drawnCols_ = 80;
};

}  // namespace keyloom::tui
