#include "tui/terminal/resize.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tui/drawing/screen.h"

namespace keyloom::tui {

void PrintTo(const CursorPlace& p, std::ostream* os) {
  *os << "{rowsBelowFirst " << p.rowsBelowFirst << ", col " << p.col << "}";
}

namespace {

TEST(CursorReportReaderTest, TakesTheReportOutOfTheInput) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string keys;  // what goes on to the key decoder
    std::optional<CursorReport> report;
  };
  const std::vector<Case> cases = {
      {"alone", {"\x1b[12;40R"}, "", CursorReport{12, 40}},
      {"between typed keys", {"ab\x1b[3;7Rc"}, "abc", CursorReport{3, 7}},
      {"after an arrow key", {"\x1b[A\x1b[5;1R"}, "\x1b[A", CursorReport{5, 1}},
      {"modified arrow is a key", {"\x1b[1;5A"}, "\x1b[1;5A", std::nullopt},
      {"cut between reads", {"x\x1b[1", "2;4", "0Ry"}, "xy", CursorReport{12, 40}},
      {"cut after the escape", {"\x1b", "[2;2R"}, "", CursorReport{2, 2}},
      {"only the first report", {"\x1b[1;1R\x1b[2;2R"}, "\x1b[2;2R", CursorReport{1, 1}},
      {"no column", {"\x1b[4R"}, "\x1b[4R", std::nullopt},
      {"no row", {"\x1b[;4R"}, "\x1b[;4R", std::nullopt},
      {"too many digits", {"\x1b[1234567;1R"}, "\x1b[1234567;1R", std::nullopt},
      {"unfinished, given back", {"q\x1b[9;"}, "q\x1b[9;", std::nullopt},
      {"lone escape, given back", {"\x1b"}, "\x1b", std::nullopt},
      {"plain text", {"hello"}, "hello", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CursorReportReader reader;
    std::string keys;
    for (const std::string& r : c.reads) keys += reader.feed(r);
    keys += reader.flush();
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(reader.report(), c.report);
  }
}

TEST(CursorReportReaderTest, HoldsAnUnfinishedReportUntilItsEnd) {
  CursorReportReader reader;
  EXPECT_EQ(reader.feed("a\x1b[7"), "a");
  EXPECT_FALSE(reader.report());
  EXPECT_EQ(reader.feed(";9R"), "");
  EXPECT_EQ(reader.report(), (CursorReport{7, 9}));
  // Once the report is in, everything passes.
  EXPECT_EQ(reader.feed("\x1b"), "\x1b");
  EXPECT_EQ(reader.flush(), "");
}

TEST(ResizeTest, RowsAfterRewrap) {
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

// A slot list drawn at 100 columns: title, two options, help line; the cursor rests on the help
// line at `col`.
DrawnForm slotList(int col) {
  return DrawnForm{{15, 29, 27, 46}, 3, col, 100};
}

TEST(ResizeTest, CursorAfterResize) {
  struct Case {
    const char* name;
    DrawnForm form;
    int cols;
    CursorPlace rewrapped, cut;
  };
  const std::vector<Case> cases = {
      // Parked at the right edge: past the help line's text, so a rewrapping terminal puts it
      // after the text's end; the other one at its right edge.
      {"parked, 40 columns", slotList(99), 40, {4, 6}, {3, 39}},
      {"parked, 30 columns", slotList(99), 30, {4, 16}, {3, 29}},
      {"parked, 12 columns", slotList(99), 12, {2 + 3 + 3 + 3, 10}, {3, 11}},
      {"parked, wider", slotList(99), 120, {3, 46}, {3, 99}},
      // Inside the help line's text it stays on the same character.
      {"inside the text", slotList(20), 12, {2 + 3 + 3 + 1, 8}, {3, 11}},
      {"inside, wide enough", slotList(20), 40, {3, 20}, {3, 20}},
      // A row that ends exactly at the new width: the cursor after its last column.
      {"text ends at the edge", DrawnForm{{10, 60}, 1, 60, 80}, 30, {2, 30}, {1, 29}},
      {"full row, cursor on its last column", DrawnForm{{100}, 0, 99, 100}, 30, {3, 9}, {0, 29}},
      {"empty form row", DrawnForm{{0}, 0, 0, 80}, 10, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cursorAfterResize(c.form, c.cols, Reflow::Rewraps), c.rewrapped);
    EXPECT_EQ(cursorAfterResize(c.form, c.cols, Reflow::Cuts), c.cut);
  }
}

TEST(ResizeTest, ReflowFromReport) {
  struct Case {
    const char* name;
    DrawnForm form;
    int cols, reportedCol;
    Reflow kind;
  };
  const std::vector<Case> cases = {
      {"tmux at 40", slotList(99), 40, 7, Reflow::Rewraps},
      {"xterm at 40", slotList(99), 40, 40, Reflow::Cuts},
      {"tmux one past the edge", DrawnForm{{10, 60}, 1, 60, 80}, 30, 31, Reflow::Rewraps},
      {"xterm at the edge", DrawnForm{{10, 60}, 1, 60, 80}, 30, 30, Reflow::Cuts},
      // The cursor inside short text: both kinds leave it there.
      {"same place in both", slotList(20), 40, 21, Reflow::Unknown},
      {"neither", slotList(99), 40, 3, Reflow::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reflowFromReport(c.form, c.cols, c.reportedCol), c.kind);
  }
}

TEST(ResizeTest, ScreenKnowsWhereTheCursorStands) {
  Screen s;
  s.update({"title", "> option", "help"});
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorCol(), 4);
  s.update({"title", "> other", "help"});
  // The row written last was the option, and the cursor stays at its end.
  EXPECT_EQ(s.cursorRow(), 1);
  EXPECT_EQ(s.cursorCol(), 7);
  EXPECT_EQ(s.parkRight(30), "\x1b[30C");
  EXPECT_EQ(s.cursorCol(), 29);
  EXPECT_EQ(s.parkRight(30), "");
  s.update({"title"});
  EXPECT_EQ(s.cursorCol(), 0);
  s.erase();
  EXPECT_EQ(s.parkRight(30), "");
}

}  // namespace
}  // namespace keyloom::tui
