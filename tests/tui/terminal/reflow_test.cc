#include "tui/terminal/reflow.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace keyloom::tui {

void PrintTo(const CursorPlace& p, std::ostream* os) {
  *os << "{rowsBelowFirst " << p.rowsBelowFirst << ", col " << p.col << "}";
}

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
TEST(ReflowTest, WhereTheParkedCursorGoesAndWhatItTells) {
  const Parked form{{15, 28, 59}, 120};
  struct Case {
    const char* name;
    int cols, narrowest;
    CursorPlace rewrapped, cut;
    int reportedCol;  // from 1
    Reflow kind;
  };
  const std::vector<Case> cases = {
      // Narrower: a rewrapping terminal takes the cursor to the empty row's start.
      {"to 30", 30, 30, {1 + 1 + 2, 0}, {3, 29}, 1, Reflow::Rewraps},
      {"to 30, cut", 30, 30, {1 + 1 + 2, 0}, {3, 29}, 30, Reflow::Cuts},
      {"to 12", 12, 12, {2 + 3 + 5, 0}, {3, 11}, 1, Reflow::Rewraps},
      // Wider again: cut rows keep the narrowest width's cursor column.
      {"to 25 and back to 120", 120, 25, {3, 0}, {3, 24}, 25, Reflow::Cuts},
      // The height alone: nothing moves in either kind, nothing is learnt.
      {"height only", 120, 120, {3, 119}, {3, 119}, 120, Reflow::Unknown},
      {"neither", 30, 30, {4, 0}, {3, 29}, 7, Reflow::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(placeAfterResize(form, c.cols, c.narrowest, Reflow::Rewraps), c.rewrapped);
    EXPECT_EQ(placeAfterResize(form, c.cols, c.narrowest, Reflow::Cuts), c.cut);
    EXPECT_EQ(reflowFromColumn(form, c.cols, c.narrowest, c.reportedCol), c.kind);
  }
}

}  // namespace
}  // namespace keyloom::tui
