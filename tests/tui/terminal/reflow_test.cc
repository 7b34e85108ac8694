#include "tui/terminal/reflow.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace keyloom::tui {

namespace {

TEST(ReflowTest, RowsAfterRewrap) {
  struct Case {
    const char* name;
    int width, cols, rows;
  };
  const std::vector<Case> cases = {
      {"empty row", 0, 40, 1},          {"narrower", 15, 40, 1},
      {"exactly the width", 40, 40, 1}, {"one column more", 41, 40, 2},
      {"twice the width", 80, 40, 2},   {"a bit more", 81, 40, 3},
      {"one column window", 5, 1, 5},   {"no window", 5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowsAfterRewrap(c.width, c.cols), c.rows);
  }
}

// A form of a 15-column title, a 59-column help line and a 28-column row, parked at 120.
// kitty seen directly rests the cursor below the form; through tmux or screen it is their
// screen that counts, and every other terminal takes the first row.
TEST(ReflowTest, RestForTheTerminal) {
  EXPECT_EQ(restFor("xterm-kitty", false), Rest::Below);
  EXPECT_EQ(restFor("xterm-kitty", true), Rest::FirstRow);
  for (const char* term : {"tmux-256color", "screen", "xterm-256color", "xterm", "", "kitty"}) {
    EXPECT_EQ(restFor(term, false), Rest::FirstRow) << term;
  }
}

}  // namespace
}  // namespace keyloom::tui
