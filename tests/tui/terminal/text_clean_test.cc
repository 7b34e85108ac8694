/*
 * Pins down how text is cleaned before it is shown, using tables of raw input and the exact bytes
 * expected back. oneLine drops controls and turns tabs and line breaks into blanks,
 * replaceControls marks controls with a question mark, and replaceMalformed swaps broken UTF-8 for
 * U+FFFD. shownText is expected to give one line and whole characters together.
 */
#include "tui/terminal/text_clean.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

TEST(OneLineTest, TurnsBreaksIntoSingleBlanks) {
  // CR LF counts as one break, but two LFs give two blanks. Some literals are split because a \x
  // escape swallows every hex digit after it, and b is one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain", "plain"},
      {"a\tb", "a b"},
      {"a\nb", "a b"},
      {"a\r\nb", "a b"},
      {"a\rb", "a b"},
      {"a\n\nb", "a  b"},
      {"line\n", "line "},
      {"a\x1b[31mb", "a[31mb"},  // an escape would reach the terminal
      {"a\x07\x7f"
       "b",
       "ab"},
      {"é日", "é日"},
      {"a\xc2\x9b"
       "31mb\xc2\x85",
       "a31mb"},                             // C1 controls, CSI and NEL among them
      {"\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2"},  // not C1: kept (DEL still dropped)
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(oneLine(in), want) << testing::PrintToString(in);
  }
}

// A line feed survives here, while the two-byte C1 control C2 9B becomes a single question mark.
TEST(ReplaceControlsTest, NeutralisesControls) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"plain é 日", "plain é 日"},
      {"a\nb", "a\nb"},
      {"\x1b[2Jx", "?[2Jx"},
      {"a\tb\rc\bd\x7f", "a?b?c?d?"},
      {std::string("n\0l", 3), "n?l"},
      {"c1 \xC2\x9B"
       "31m",
       "c1 ?31m"},
      {"cut \xE2\x94", "cut \xE2\x94"},
  };
  for (const Case& c : cases) EXPECT_EQ(replaceControls(c.text), c.want) << c.text;
}

// One replacement character for each unit that displayWidth counts as one column.
TEST(ReplaceMalformedTest, OneReplacementPerBrokenUnit) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"plain é 日 🎉", "plain é 日 🎉"},
      {"abc日\xE6\x9C", "abc日\uFFFD"},
      {"\xE2\x94x", "\uFFFDx"},
      {"\x80\x80", "\uFFFD\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\x1b[1mx\x1b[0m", "\x1b[1mx\x1b[0m"},
  };
  for (const Case& c : cases) {
    const std::string got = replaceMalformed(c.text);
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.text);
    // The replacement must not change the measured width: abc日 plus a cut character is 3 + 2 + 1 =
    // 6 columns before and after.
    EXPECT_EQ(displayWidth(got), displayWidth(c.text)) << testing::PrintToString(c.text);
  }
}

TEST(ShownTextTest, OneLineOfWholeCharacters) {
  EXPECT_EQ(shownText("a\nb\x1b[2J caf\xE9"), "a b[2J caf\uFFFD");
  EXPECT_EQ(shownText("日本"), "日本");
}

}  // namespace
}  // namespace keyloom::tui
