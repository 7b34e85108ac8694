// Lines of a configuration text as the reader counts them, with each of the line breaks a
// file may use: the numbers the write's messages give, and where a numbered line starts.

#include "config/text_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::config {
namespace {

TEST(TextGeometryLines, NumbersAndStartsWithEveryLineBreak) {
  struct Case {
    std::string text;
    std::vector<std::size_t> starts;  // of lines 1, 2, …
  };
  const Case cases[] = {
      {"a\nbb\nc", {0, 2, 5}},
      {"a\r\nbb\r\nc", {0, 3, 7}},
      {"a\rbb\rc", {0, 2, 5}},
      {"a\r\n\rb\n", {0, 3, 4, 6}},  // CRLF, CR, then LF: four lines, the last empty
      {"", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextGeometry t(c.text);
    for (std::size_t line = 1; line <= c.starts.size(); ++line) {
      EXPECT_EQ(t.lineOffset(line), c.starts[line - 1]) << "line " << line;
      EXPECT_EQ(t.lineNumber(c.starts[line - 1]), line) << "line " << line;
    }
    // Past the last line: the end of the text.
    EXPECT_EQ(t.lineOffset(c.starts.size() + 1), c.text.size());
    // A CRLF's LF still belongs to the line it ends.
    for (std::size_t i = 1; i < c.text.size(); ++i) {
      if (c.text[i] == '\n' && c.text[i - 1] == '\r') {
        EXPECT_EQ(t.lineNumber(i), t.lineNumber(i - 1)) << "offset " << i;
      }
    }
  }
}

}  // namespace
}  // namespace keyloom::config
