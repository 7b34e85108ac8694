/*
 * Wraps sample texts at given widths and checks both the exact lines and that no line is wider
 * than its limit. Blanks at a break are dropped, and a word too wide for a line is cut.
 */
#include "tui/drawing/wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

TEST(WrapTest, BreaksBetweenWordsAndKeepsEverything) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"key 5", 20, {"key 5"}},
      {"", 10, {""}},
      {"Replaces key 5: slack.set_status", 16, {"Replaces key 5:", "slack.set_status"}},
      {"a b c d", 3, {"a b", "c d"}},
      {"one  two", 20, {"one  two"}},  // blanks inside a line stay
      {"one   two", 4, {"one", "two"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},  // a word wider than the line
      {"x abcdefgh", 4, {"x", "abcd", "efgh"}},
      {"first\nsecond line", 6, {"first", "second", "line"}},
      {"a\n\nb", 5, {"a", "", "b"}},
      {"日本語 テキスト", 6, {"日本語", "テキス", "ト"}},
      {"abc", 0, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " at " + std::to_string(c.width));
    std::vector<std::string> lines = wrapText(c.text, c.width);
    EXPECT_EQ(lines, c.lines);
    // Width 0 counts as one column, so "abc" still gives three lines. Columns are measured, not
    // bytes: "テキスト" needs eight, so at width 6 its last character wraps.
    for (const std::string& l : lines) EXPECT_LE(displayWidth(l), std::max(1, c.width)) << l;
  }
}

}  // namespace
}  // namespace keyloom::tui
