/*
 * Checks the text layout used in the terminal: a Style wraps, pads, aligns, colours and frames a
 * string, joinHorizontal sets blocks side by side, and colorPolicy decides whether colour is
 * wanted. A rendered block is a plain string with its rows split by "\n", so the output of one
 * render can be the text of another or go into the join. That works only because escape sequences
 * count as zero columns when widths are measured. Whether to colour is an argument of render, so
 * the expected strings don't depend on where the tests run.
 */
#include "tui/style.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tui/width.h"

namespace keyloom::tui {
namespace {

// Spare room is halved and rounded down on the left and above. "mail" leaves 5 of 9 columns, so 2
// go before it and 3 after; one line leaves 1 of 2 rows, and that row goes below.
constexpr Style kCell = Style().width(9).height(2).align(0.5, 0.5);

struct RenderCase {
  std::string name;
  Style style;
  std::string text;
  std::string plain;    // rendered without colour
  std::string colored;  // rendered with colour
};

TEST(StyleTest, RendersLayout) {
  // Width makes text wrap, while height only adds rows. At width 9 "say hello" fits exactly and
  // the space at the break is dropped; at width 2 each wide character fills a row by itself.
  const std::vector<RenderCase> cases = {
      {"no properties", Style(), "abc", "abc", "abc"},
      {"centre odd spare goes right", kCell, "[5]", "   [5]   \n         ", "   [5]   \n         "},
      {"two-digit number", kCell, "[12]", "  [12]   \n         ", "  [12]   \n         "},
      {"four-byte label", kCell, "mail", "  mail   \n         ", "  mail   \n         "},
      {"eight-byte label", kCell, "set_stat", "set_stat \n         ", "set_stat \n         "},
      {"empty text", kCell, "", "         \n         ", "         \n         "},
      {"two lines fill the height", kCell, "ab\ncd", "   ab    \n   cd    ",
       "   ab    \n   cd    "},
      {"height is a minimum", kCell, "a\nb\nc", "    a    \n    b    \n    c    ",
       "    a    \n    b    \n    c    "},
      {"vertical centre odd line below", Style().height(4).align(0, 0.5), "x", " \nx\n \n ",
       " \nx\n \n "},
      {"bottom", Style().height(3).align(0, 1), "x", " \n \nx", " \n \nx"},
      {"right", Style().width(5).align(1, 0), "ab", "   ab", "   ab"},
      {"left pads right", Style().width(5), "ab", "ab   ", "ab   "},
      {"widest line sets width", Style(), "a\nbbb", "a  \nbbb", "a  \nbbb"},
      {"wider than width", Style().width(2), "日本語", "日\n本\n語", "日\n本\n語"},
      {"word wrap", Style().width(9), "say hello world", "say hello\nworld    ",
       "say hello\nworld    "},
      {"hard wrap", Style().width(4), "abcdefghij", "abcd\nefgh\nij  ", "abcd\nefgh\nij  "},
      {"wide characters measured", Style().width(6).align(0.5, 0), "日本", " 日本 ", " 日本 "},
  };
  // No style in the table sets bold or a colour, so asking for colour must not change the result
  // by a single byte.
  for (const RenderCase& c : cases) {
    EXPECT_EQ(c.style.render(c.text, false), c.plain) << c.name;
    EXPECT_EQ(c.style.render(c.text, true), c.colored) << c.name;
  }
}

TEST(StyleTest, BoldAndColourOnTheTextOnly) {
  const Style free = kCell.bold().foreground("10");
  // Bold comes before the colour and one reset ends both. The padding stays outside the pair, so
  // it is never styled.
  EXPECT_EQ(free.render("[0]", true), "   \x1b[1m\x1b[38;5;10m[0]\x1b[0m   \n         ");
  EXPECT_EQ(free.render("[0]", false), "   [0]   \n         ");
  EXPECT_EQ(Style().foreground("8").render("dim", true), "\x1b[38;5;8mdim\x1b[0m");
  EXPECT_EQ(Style().bold().render("x", true), "\x1b[1mx\x1b[0m");
  // Inner spaces belong to the text; an empty text gets no escapes.
  EXPECT_EQ(Style().bold().render("a b", true), "\x1b[1ma b\x1b[0m");
  EXPECT_EQ(Style().width(3).bold().render("", true), "   ");
}

// The colour is decimal text from 0 to 255. The bad strings leave the text uncoloured rather than
// making the render fail.
TEST(StyleTest, ColourTextMustBeAPaletteIndex) {
  for (const char* bad : {"", "x", "256", "1000", "-1", "#ff0000"}) {
    EXPECT_EQ(Style().foreground(bad).render("t", true), "t") << bad;
  }
  // Both ends of the range count, and index 0 must not be mistaken for no colour set.
  EXPECT_EQ(Style().foreground("0").render("t", true), "\x1b[38;5;0mt\x1b[0m");
  EXPECT_EQ(Style().foreground("255").render("t", true), "\x1b[38;5;255mt\x1b[0m");
}

TEST(StyleTest, RoundedBorderInItsOwnColour) {
  const Style frame = Style().border(roundedBorder).borderForeground("8");
  // The border is added around the text's own size: a 9 by 2 cell becomes an 11 by 4 frame.
  const std::string inner = kCell.render("mail", false);
  EXPECT_EQ(frame.render(inner, false),
            "╭─────────╮\n"
            "│  mail   │\n"
            "│         │\n"
            "╰─────────╯");
  const std::string grey = "\x1b[38;5;8m";
  const std::string reset = "\x1b[0m";
  // Each side bar has its own escape and reset, otherwise the text between them would turn grey
  // too.
  EXPECT_EQ(frame.render("ab", true), grey + "╭──╮" + reset + "\n" + grey + "│" + reset + "ab" +
                                          grey + "│" + reset + "\n" + grey + "╰──╯" + reset);
  EXPECT_EQ(Style().border(roundedBorder).render("", true), "╭╮\n││\n╰╯");
}

TEST(StyleTest, EscapesInTheTextTakeNoRoom) {
  const std::string inner = Style().bold().render("ab", true);
  // `inner` shows 2 columns although its string is longer, so 2 of 4 are spare, one on each side.
  // Passing false adds no new escapes but keeps those already in the text.
  EXPECT_EQ(Style().width(4).align(0.5, 0).render(inner, false), " " + inner + " ");
  EXPECT_EQ(Style().border(roundedBorder).render(inner, false), "╭──╮\n│" + inner + "│\n╰──╯");
}

TEST(StyleTest, StylesAreCompileTimeValues) {
  constexpr Style s = Style().width(9).height(2);
  // A failure here stops the build, not just the test, and so keeps the setters and getters usable
  // in constants.
  static_assert(s.widthSet() == 9 && s.heightSet() == 2);
  EXPECT_EQ(Style().width(-3).widthSet(), 0);
}

TEST(JoinHorizontalTest, AlignsAtTheTop) {
  struct Case {
    std::string name;
    std::vector<std::string> blocks;
    std::string want;
  };
  // Each block is padded to its own widest line, then with blank rows to the tallest block. In
  // "a\nbbb" beside "1", the "a" grows to 3 columns before the "1" follows.
  const std::vector<Case> cases = {
      {"nothing", {}, ""},
      {"one", {"ab\nc"}, "ab\nc "},
      {"side by side", {"ab\ncd", "12\n34"}, "ab12\ncd34"},
      {"shorter padded below", {"a\nb\nc", "xy"}, "axy\nb  \nc  "},
      {"ragged lines padded", {"a\nbbb", "1"}, "a  1\nbbb "},
      {"empty block takes no room", {"a", "", "b"}, "ab"},
      {"wide characters", {"日\nx", "|"}, "日|\nx  "},
  };
  for (const Case& c : cases) EXPECT_EQ(joinHorizontal(c.blocks), c.want) << c.name;
}

TEST(JoinHorizontalTest, MeasuresColouredBlocksByTheirText) {
  const std::string a = Style().foreground("10").render("ab", true);
  const std::string b = Style().foreground("8").render("x\ny", true);
  // Every line of a coloured text carries its own escape and reset, so rows can be joined without
  // colour running into the neighbour. The missing second row of `a` becomes two plain spaces.
  EXPECT_EQ(joinHorizontal(std::vector<std::string>{a, b}),
            a + "\x1b[38;5;8mx\x1b[0m\n  \x1b[38;5;8my\x1b[0m");
  EXPECT_EQ(displayWidth(joinHorizontal(std::vector<std::string>{a, a})), 4);
}

TEST(ColorPolicyTest, OnlyForAColourTerminal) {
  struct Case {
    bool terminal;
    const char* term;
    const char* noColor;
    bool want;
  };
  // Colour needs all three: a terminal, a `term` that is neither null, empty nor "dumb", and a
  // `noColor` that is null or empty.
  const std::vector<Case> cases = {
      {true, "xterm-256color", nullptr, true},
      {false, "xterm-256color", nullptr, false},
      {true, "dumb", nullptr, false},
      {true, nullptr, nullptr, false},
      {true, "", nullptr, false},
      {true, "xterm", "1", false},
      {true, "xterm", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colorPolicy(c.terminal, c.term, c.noColor), c.want)
        << c.terminal << " " << (c.term ? c.term : "(unset)") << " "
        << (c.noColor ? c.noColor : "(unset)");
  }
}

TEST(ColorPolicyTest, APipeIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The descriptor alone settles this, so the result holds whatever the environment of the test
  // run says.
  EXPECT_FALSE(colorEnabled(fds[1]));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace keyloom::tui
