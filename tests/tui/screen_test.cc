#include "tui/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

using Lines = std::vector<std::string>;

TEST(ScreenTest, FirstDrawWritesEveryRowDownward) {
  Screen s;
  EXPECT_EQ(s.update({"a", "b", "c"}), "\r\x1b[Ka\r\n\r\x1b[Kb\r\n\r\x1b[Kc");
  EXPECT_EQ(s.rows(), 3);
}

TEST(ScreenTest, RedrawSendsOnlyChangedRows) {
  struct Case {
    Lines next;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, ""},
      {{"a", "b", "C"}, "\r\x1b[KC"},         // the cursor is on the last row already
      {{"A", "b", "c"}, "\x1b[2A\r\x1b[KA"},  // two rows up
      {{"a", "B", "c"}, "\x1b[A\r\x1b[KB"},   // one up: the short form
      {{"A", "b", "C"}, "\x1b[2A\r\x1b[KA\x1b[2B\r\x1b[KC"},
      {{"a", "b", "c", "d"}, "\r\n\r\x1b[Kd"},  // a new row below
      {{"a", "b"}, "\r\x1b[J\x1b[A"},           // cleared from the first row no longer used
      {{"a"}, "\x1b[A\r\x1b[J\x1b[A"},
      {{}, "\x1b[2A\r\x1b[J"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Screen s;
    s.update({"a", "b", "c"});
    EXPECT_EQ(s.update(cases[i].next), cases[i].bytes) << "case " << i;
    EXPECT_EQ(s.rows(), static_cast<int>(cases[i].next.size())) << "case " << i;
  }
}

TEST(ScreenTest, MovesAreRelativeToWhereTheLastWriteEnded) {
  Screen s;
  s.update({"a", "b", "c", "d"});
  EXPECT_EQ(s.update({"a", "X", "c", "d"}), "\x1b[2A\r\x1b[KX");
  // Now on row 1: row 3 is two down.
  EXPECT_EQ(s.update({"a", "X", "c", "Y"}), "\x1b[2B\r\x1b[KY");
  EXPECT_EQ(s.update({"Z", "X", "c", "Y"}), "\x1b[3A\r\x1b[KZ");
}

TEST(ScreenTest, EraseReturnsToTheFirstRow) {
  Screen s;
  EXPECT_EQ(s.erase(), "");
  s.update({"a", "b", "c"});
  EXPECT_EQ(s.erase(), "\x1b[2A\r\x1b[J");
  EXPECT_EQ(s.rows(), 0);
  EXPECT_EQ(s.erase(), "");
  // After an erase everything is drawn again from the first row.
  EXPECT_EQ(s.update({"a"}), "\r\x1b[Ka");
}

TEST(ScreenTest, GrowingAfterShrinkingAddsRowsBelow) {
  Screen s;
  s.update({"a", "b", "c"});
  s.update({"a"});
  EXPECT_EQ(s.update({"a", "b", "c"}), "\r\n\r\x1b[Kb\r\n\r\x1b[Kc");
}

}  // namespace
}  // namespace keyloom::tui
