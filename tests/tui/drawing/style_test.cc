/*
 * Tests the layout and colouring of terminal text by comparing exact strings, padding and escapes
 * included. Style turns a text into a block of lines with width, height, alignment, look and
 * border, and joinHorizontal sets such blocks side by side. The two halves meet in ColorDepth:
 * depthFor picks it from what is known of the terminal, and render and foregroundCode turn it into
 * escapes or leave them out. Widths are counted in screen columns, not bytes, so wide characters
 * take two and escapes none.
 */
#include "tui/drawing/style.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

// Centring puts the odd spare column on the right and the odd spare row below: a text of 4 columns
// in 9 leaves 5, so 2 go left and 3 right, and a single line in 2 rows sits in the upper one.
constexpr Style kCell = Style().width(9).height(2).align(0.5, 0.5);

struct RenderCase {
  std::string name;
  Style style;
  std::string text;
  std::string plain;    // rendered without colour
  std::string colored;  // rendered with colour
};

TEST(StyleTest, RendersLayout) {
  // Width both pads and wraps, while height only pads: three lines in a cell of height 2 stay
  // three. Wrapping breaks at a space where it can ("say hello" just fills 9 columns) and inside a
  // word where it must, so ten letters at width 4 become 4, 4 and 2. Rows added for height are
  // padded with spaces to the block's width as well.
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
  // No style in the table sets bold or a colour, so both depths must give the same bytes: a colour
  // terminal alone adds no escapes.
  for (const RenderCase& c : cases) {
    EXPECT_EQ(c.style.render(c.text, ColorDepth::None), c.plain) << c.name;
    EXPECT_EQ(c.style.render(c.text, ColorDepth::Colors256), c.colored) << c.name;
  }
}

TEST(StyleTest, BoldAndColourOnTheTextOnly) {
  // kCell is a constant, so the setters give back a changed Style and leave kCell plain for the
  // other tests.
  const Style free = kCell.bold().foreground("10");
  // Bold and colour share one sequence, 1 for bold and 92 for palette index 10. The padding lies
  // outside it, so a look never spreads over the empty part of the cell.
  EXPECT_EQ(free.render("[0]", ColorDepth::Colors256), "   \x1b[1;92m[0]\x1b[m   \n         ");
  EXPECT_EQ(free.render("[0]", ColorDepth::None), "   [0]   \n         ");
  EXPECT_EQ(Style().foreground("8").render("dim", ColorDepth::Colors256), "\x1b[90mdim\x1b[m");
  EXPECT_EQ(Style().bold().render("x", ColorDepth::Colors256), "\x1b[1mx\x1b[m");
  // Inner spaces belong to the text; an empty text gets no escapes.
  EXPECT_EQ(Style().bold().render("a b", ColorDepth::Colors256), "\x1b[1ma b\x1b[m");
  EXPECT_EQ(Style().width(3).bold().render("", ColorDepth::Colors256), "   ");
}

TEST(StyleTest, ColourTextMustBeAPaletteIndex) {
  // A text that is no whole number from 0 to 255 is dropped without an error, and the text comes
  // out with no escapes; 256 is the first number past the end.
  for (const char* bad : {"", "x", "256", "1000", "-1", "#ff0000"}) {
    EXPECT_EQ(Style().foreground(bad).render("t", ColorDepth::Colors256), "t") << bad;
  }
  // Index 0 is a real colour and must not be taken for "none set".
  EXPECT_EQ(Style().foreground("0").render("t", ColorDepth::Colors256), "\x1b[38;5;0mt\x1b[m");
  EXPECT_EQ(Style().foreground("255").render("t", ColorDepth::Colors256), "\x1b[38;5;255mt\x1b[m");
}

TEST(StyleTest, RoundedBorderInItsOwnColour) {
  const Style frame = Style().border(roundedBorder).borderForeground("8");
  // A rendered block serves as the text of another style: its line break and padding are kept, and
  // the frame adds one column on each side, 9 becoming 11.
  const std::string inner = kCell.render("mail", ColorDepth::None);
  EXPECT_EQ(frame.render(inner, ColorDepth::None),
            "╭─────────╮\n"
            "│  mail   │\n"
            "│         │\n"
            "╰─────────╯");
  const std::string grey = "\x1b[90m";
  const std::string reset = "\x1b[m";
  // Each side bar has its own colour and reset, so the frame's grey never reaches the text between
  // them.
  EXPECT_EQ(frame.render("ab", ColorDepth::Colors256), grey + "╭──╮" + reset + "\n" + grey + "│" +
                                                           reset + "ab" + grey + "│" + reset +
                                                           "\n" + grey + "╰──╯" + reset);
  // Without a border colour the frame has no escapes even at 256 colours, and an empty text still
  // gets one row between top and bottom.
  EXPECT_EQ(Style().border(roundedBorder).render("", ColorDepth::Colors256), "╭╮\n││\n╰╯");
}

TEST(StyleTest, EscapesInTheTextTakeNoRoom) {
  // These are 9 bytes but 2 columns, so width 4 leaves one space on each side. Depth None adds no
  // escapes of its own and keeps those already in the text.
  const std::string inner = Style().bold().render("ab", ColorDepth::Colors256);
  EXPECT_EQ(Style().width(4).align(0.5, 0).render(inner, ColorDepth::None), " " + inner + " ");
  EXPECT_EQ(Style().border(roundedBorder).render(inner, ColorDepth::None),
            "╭──╮\n│" + inner + "│\n╰──╯");
}

TEST(StyleTest, StylesAreCompileTimeValues) {
  constexpr Style s = Style().width(9).height(2);
  // Fails to compile if the setters or getters stop being constexpr, which kCell relies on too.
  static_assert(s.widthSet() == 9 && s.heightSet() == 2);
  EXPECT_EQ(Style().width(-3).widthSet(), 0);
}

TEST(JoinHorizontalTest, AlignsAtTheTop) {
  struct Case {
    std::string name;
    std::vector<std::string> blocks;
    std::string want;
  };
  // Each block is filled up to a rectangle, as wide as its own widest line and as tall as the
  // tallest block, so that the next one starts in the same column on every row. "xy" beside three
  // rows therefore leaves two spaces on the second and third.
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
  const std::string a = Style().foreground("10").render("ab", ColorDepth::Colors256);
  const std::string b = Style().foreground("8").render("x\ny", ColorDepth::Colors256);
  // The second row starts with 2 spaces, the columns of "ab", and not with the 10 bytes that its
  // coloured form has. The colour is opened and reset on each line of a block, so a row can be cut
  // or joined by itself.
  EXPECT_EQ(joinHorizontal(std::vector<std::string>{a, b}),
            a + "\x1b[90mx\x1b[m\n  \x1b[90my\x1b[m");
  EXPECT_EQ(displayWidth(joinHorizontal(std::vector<std::string>{a, a})), 4);
}

TEST(JoinHorizontalTest, FramesOfOneColourSideBySideAreOneRun) {
  const Style frame = Style().border(roundedBorder).borderForeground("8");
  const std::string a = frame.render("a", ColorDepth::Colors256);
  const std::string grey = "\x1b[90m", reset = "\x1b[m";
  // Where the frames touch, the reset and the same grey right after it are left out: 3 + 5 bytes
  // on each of the three rows.
  EXPECT_EQ(joinHorizontal(std::vector<std::string>{a, a}),
            grey + "╭─╮╭─╮" + reset + "\n" + grey + "│" + reset + "a" + grey + "││" + reset + "a" +
                grey + "│" + reset + "\n" + grey + "╰─╯╰─╯" + reset);
  // Another colour, or a gap between them, keeps both runs as they were.
  const std::string b =
      Style().border(roundedBorder).borderForeground("10").render("b", ColorDepth::Colors256);
  const std::string joined = joinHorizontal(std::vector<std::string>{a, b});
  EXPECT_EQ(joined.substr(0, joined.find('\n')), grey + "╭─╮" + reset + "\x1b[92m╭─╮" + reset);
  // The space after the reset is plain text between the two runs, so there is no reset directly
  // followed by the same colour to leave out.
  const std::string spaced = grey + "x" + reset + " ";
  EXPECT_EQ(joinHorizontal(std::vector<std::string>{spaced, spaced}), spaced + spaced);
  // Only the look's encoding changes: the text is the same.
  EXPECT_EQ(stripEscapes(joinHorizontal(std::vector<std::string>{a, a})),
            joinHorizontal(std::vector<std::string>{stripEscapes(a), stripEscapes(a)}));
}

TEST(ColorPolicyTest, OnlyForAColourTerminal) {
  struct Case {
    bool terminal;
    const char* term;
    const char* noColor;
    bool want;
  };
  // An output that is no terminal gets no colour whatever TERM says, and neither does a TERM that
  // is unset, empty or "dumb". NO_COLOR counts only when it has a value: the empty one in the last
  // case still allows colour.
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
  // A pipe end is never a terminal, so the result does not hang on the environment the tests run
  // in.
  EXPECT_FALSE(colorEnabled(fds[1]));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
TEST(ColorDepthTest, ByTermColortermAndTheTerminfoCount) {
  struct Case {
    const char* name;
    const char* term;
    const char* colorterm;
    // -1 stands for no terminfo entry, 0 for an entry without colours. The first is taken as 8
    // colours unless the name says more, the second as Mono.
    int terminfoColors;
    ColorDepth want;
  };
  // COLORTERM comes first and lifts an entry of 8 to 256, but only as "truecolor" or "24bit". The
  // entry's count is next, rounded down to a depth there is, so 88 gives 16. The ending of the
  // name is a last resort for a missing entry: "odd-16color" with a count of 8 stays at 8.
  const std::vector<Case> cases = {
      {"256 by terminfo", "xterm-256color", nullptr, 256, ColorDepth::Colors256},
      {"truecolor says yes", "xterm", "truecolor", 8, ColorDepth::Colors256},
      {"24bit says yes", "screen", "24bit", 8, ColorDepth::Colors256},
      {"-256color says yes without an entry", "foot-256color", nullptr, -1, ColorDepth::Colors256},
      {"more than 256", "direct", nullptr, 16777216, ColorDepth::Colors256},
      {"16 by terminfo", "screen-16color", nullptr, 16, ColorDepth::Colors16},
      {"-16color without an entry", "screen-16color", nullptr, -1, ColorDepth::Colors16},
      {"the entry outweighs the name", "odd-16color", nullptr, 8, ColorDepth::Colors8},
      {"88 colours are at least 16", "rxvt-88color", nullptr, 88, ColorDepth::Colors16},
      {"8 by terminfo", "linux", nullptr, 8, ColorDepth::Colors8},
      {"other COLORTERM values count for nothing", "screen", "yes", 8, ColorDepth::Colors8},
      {"no colours in the entry", "vt100", nullptr, 0, ColorDepth::Mono},
      {"no entry", "unknown-term", nullptr, -1, ColorDepth::Colors8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(depthFor(c.term, c.colorterm, c.terminfoColors), c.want);
  }
}

TEST(ColorDepthTest, PaletteColoursAtEachDepth) {
  struct Case {
    const char* name;
    int index;
    ColorDepth depth;
    // Just the parameters, without "ESC [" and "m", so that bold can be put before them in one
    // sequence. Empty means that no colour is set.
    std::string want;
  };
  // At 8 colours a bright index falls back to its plain partner: 10 - 8 = 2 gives 30 + 2 = 32.
  // Index 8 would become black that way, so it is shown as faint instead. Index 200 has no
  // counterpart at 16 or 8 colours and gets no code rather than a near one.
  const std::vector<Case> cases = {
      // The bright eight by their own codes (the same palette entries, fewer bytes); the plain
      // eight by the palette, which no bold-as-bright terminal brightens.
      {"grey at 256", 8, ColorDepth::Colors256, "90"},
      {"green at 256", 10, ColorDepth::Colors256, "92"},
      {"blue at 256", 12, ColorDepth::Colors256, "94"},
      {"white at 256", 15, ColorDepth::Colors256, "97"},
      {"plain red at 256", 1, ColorDepth::Colors256, "38;5;1"},
      {"first of the cube at 256", 16, ColorDepth::Colors256, "38;5;16"},
      {"high index at 256", 200, ColorDepth::Colors256, "38;5;200"},
      {"grey at 16", 8, ColorDepth::Colors16, "90"},
      {"green at 16", 10, ColorDepth::Colors16, "92"},
      {"blue at 16", 12, ColorDepth::Colors16, "94"},
      {"plain red at 16", 1, ColorDepth::Colors16, "31"},
      {"high index at 16", 200, ColorDepth::Colors16, ""},
      {"grey at 8 is faint, never white", 8, ColorDepth::Colors8, "2"},
      {"green at 8", 10, ColorDepth::Colors8, "32"},
      {"blue at 8", 12, ColorDepth::Colors8, "34"},
      {"plain red at 8", 1, ColorDepth::Colors8, "31"},
      {"high index at 8", 200, ColorDepth::Colors8, ""},
      {"green without colours", 10, ColorDepth::Mono, ""},
      {"grey without colours or faint", 8, ColorDepth::Mono, ""},
      {"grey without colours is faint", 8, ColorDepth::MonoFaint, "2"},
      {"green without colours, with faint", 10, ColorDepth::MonoFaint, ""},
      {"green without escapes", 10, ColorDepth::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(foregroundCode(c.index, c.depth), c.want);
  }
}

TEST(ColorDepthTest, RenderKeepsTheLayoutAtEveryDepth) {
  // The width is that of the inside: "ab" gets 3 spaces, and the border makes the row 7 columns.
  // Bold belongs to the text and leaves the border alone.
  const Style cell =
      Style().width(5).bold().foreground("10").border(roundedBorder).borderForeground("8");
  EXPECT_EQ(cell.render("ab", ColorDepth::Colors16),
            "\x1b[90m╭─────╮\x1b[m\n\x1b[90m│\x1b[m\x1b[1;92mab\x1b[m   "
            "\x1b[90m│\x1b[m\n\x1b[90m╰─────╯\x1b[m");
  // Only the codes differ from the 16-colour result: the grey border turns faint and bright green
  // becomes plain green, still bold.
  EXPECT_EQ(cell.render("ab", ColorDepth::Colors8),
            "\x1b[2m╭─────╮\x1b[m\n\x1b[2m│\x1b[m\x1b[1;32mab\x1b[m   "
            "\x1b[2m│\x1b[m\n\x1b[2m╰─────╯\x1b[m");
  // Bold stays where there are no colours, and faint where the terminal has it.
  EXPECT_EQ(cell.render("ab", ColorDepth::MonoFaint),
            "\x1b[2m╭─────╮\x1b[m\n\x1b[2m│\x1b[m\x1b[1mab\x1b[m   "
            "\x1b[2m│\x1b[m\n\x1b[2m╰─────╯\x1b[m");
  // Without faint the border has no code left, so it is written with no escapes at all, not even a
  // reset.
  EXPECT_EQ(cell.render("ab", ColorDepth::Mono), "╭─────╮\n│\x1b[1mab\x1b[m   │\n╰─────╯");
  EXPECT_EQ(cell.render("ab", ColorDepth::None), "╭─────╮\n│ab   │\n╰─────╯");
}

TEST(ColorDepthTest, APipeGetsNoEscapes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(colorDepth(fds[1]), ColorDepth::None);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace keyloom::tui
