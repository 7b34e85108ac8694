/*
 * Pins down, byte for byte and column for column, how the 32 keys of a Stream Deck XL are shown as
 * a framed grid and as plain sentences for a screen reader. Small builders make key
 * configurations, renderGrid or renderGridText turns a map of them into one string, and the lines
 * helper cuts that string so tests can address rows by index. Width tests first ask gridLayoutFor
 * or gridCellWidthFor for a layout, adjust its colours, then render with it. Colour tests go the
 * other way: they read escape sequences back out of the output, map them to RGB through an xterm
 * palette and measure contrast.
 */
#include "wizard/grid.h"
#include "wizard/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.h"
#include "tui/drawing/width.h"

namespace keyloom::wizard {
namespace {

using config::KeyConfig;
using config::KeyMap;

// Text ending in a line break gives a last, empty element, and empty text gives one empty element.
// So the legend of a rendered grid is the element before the last, which is why tests use size() -
// 2 for it.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  out.push_back(text.substr(start));
  return out;
}

// Only the colours are overridden; the other layout fields keep their defaults, which give eight
// cells a row, each nine columns wide inside its frame.
std::string plain(const std::optional<KeyMap>& keys) {
  return renderGrid(keys, GridLayout{.colors = tui::ColorDepth::None});
}

KeyConfig icon(std::string name) {
  KeyConfig k;
  k.Icon = std::move(name);
  return k;
}
KeyConfig command(std::string text) {
  KeyConfig k;
  k.Command = std::move(text);
  return k;
}
KeyConfig function(std::string name) {
  KeyConfig k;
  k.Module = "mod";
  k.Function = std::move(name);
  return k;
}

// These three lines are eight cells of 9 + 2 columns, 88 in all. Each box character is one column
// but three bytes, so substr offsets in the tests count bytes and not columns.
const std::string kTop =
    "╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮";
const std::string kEmpty =
    "│         ││         ││         ││         ││         ││         ││         ││         │";
const std::string kBottom =
    "╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯";

TEST(KeyLabelTest, FollowsTheRules) {
  // Sets all three possible sources of a label, so the case shows the order of choice: module
  // function first, then icon, then command.
  KeyConfig moduleWithIcon = function("status");
  moduleWithIcon.Icon = "x.png";
  moduleWithIcon.Command = "echo";
  KeyConfig iconAndCommand = icon("mail.png");
  iconAndCommand.Command = "echo";
  KeyConfig onlyStates;
  onlyStates.IconTrue = "on.png";
  onlyStates.IconFalse = "off.png";
  onlyStates.Params = std::map<std::string, std::string>{{"a", "b"}};
  KeyConfig onlyPoll;
  onlyPoll.Poll.emplace();
  onlyPoll.Poll->Command = "check";

  struct Case {
    std::string name;
    KeyConfig key;
    std::string want;
  };
  // An icon loses its extension before the cut to 8 bytes: "archive.tar.gz" becomes "archive.tar",
  // then "archive.". The last dot counts even inside a folder name, but not at position 0.
  // "résumé!" is 9 bytes, so "résumé" with its two 2-byte letters fills the 8 exactly. In "abc日本語"
  // the first wide character ends at byte 6 and the next would end at 9, so it goes. Literals such
  // as "a\xFF" "b" are split because a hex escape would otherwise swallow the following b.
  const std::vector<Case> cases = {
      {"function", function("status"), "status"},
      {"function cut", function("set_status"), "set_stat"},
      {"module with empty function", function(""), ""},
      {"module wins over icon and command", moduleWithIcon, "status"},
      {"icon wins over command", iconAndCommand, "mail"},
      {"icon extension", icon("mail.png"), "mail"},
      {"last dot only", icon("a.b.png"), "a.b"},
      {"leading dot kept", icon(".hidden"), ".hidden"},
      {"dot in a folder name", icon("icons.d/mail"), "icons"},
      {"no dot", icon("mail"), "mail"},
      {"cut after the extension goes", icon("archive.tar.gz"), "archive."},
      {"command", command("ls"), "ls"},
      {"command cut", command("say hello world"), "say hell"},
      {"exactly eight bytes", command("12345678"), "12345678"},
      {"nine bytes", command("123456789"), "12345678"},
      {"eight bytes of multi-byte text", command("résumé!"), "résumé"},
      // A character the 8 bytes would cut through is left out whole.
      {"cut through a character", command("abc日本語"), "abc日"},
      {"icon of wide characters", icon("日本語のアイコン.png"), "日本"},
      {"four-byte character at the limit", command("abcd😀x"), "abcd😀"},
      {"four-byte character past the limit", command("abcde😀"), "abcde"},
      {"two-byte character ending at byte 8", command("abcdefé"), "abcdefé"},
      // Bytes that are not UTF-8 show as U+FFFD, which takes its 3 bytes of the 8.
      {"malformed byte",
       command("a\xFF"
               "b"),
       "a\uFFFDb"},
      {"malformed bytes to the limit",
       command("\xFF\xFE\xFD"
               "abc"),
       "\uFFFD\uFFFD"},
      {"truncated sequence",
       command("ab\xE6\x9C"
               "cd"),
       "ab\uFFFDcd"},
      {"nothing set", KeyConfig{}, "???"},
      {"only state icons and params", onlyStates, "???"},
      {"only poll", onlyPoll, "???"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyLabel(c.key), c.want) << c.name;
    // size() counts bytes, so this holds the byte limit for wide and replaced characters too,
    // whatever the expected text says.
    EXPECT_LE(keyLabel(c.key).size(), 8u) << c.name;
    EXPECT_TRUE(isValidUtf8(keyLabel(c.key))) << c.name;
  }
}

TEST(RenderGridTest, EmptyMapShowsThirtyTwoFreeCells) {
  // Rows of cells start at elements 2, 6, 10 and 14, each with a top, a label line, a second inner
  // line and a bottom. Labels are centred, and an odd spare column goes to the right: "[10]" in 9
  // columns has 2 spaces before it and 3 after.
  const std::vector<std::string> want = {
      "  Stream Deck XL — 8×4 grid",
      "",
      kTop,
      "│   [0]   ││   [1]   ││   [2]   ││   [3]   ││   [4]   ││   [5]   ││   [6]   ││   [7]   │",
      kEmpty,
      kBottom,
      kTop,
      "│   [8]   ││   [9]   ││  [10]   ││  [11]   ││  [12]   ││  [13]   ││  [14]   ││  [15]   │",
      kEmpty,
      kBottom,
      kTop,
      "│  [16]   ││  [17]   ││  [18]   ││  [19]   ││  [20]   ││  [21]   ││  [22]   ││  [23]   │",
      kEmpty,
      kBottom,
      kTop,
      "│  [24]   ││  [25]   ││  [26]   ││  [27]   ││  [28]   ││  [29]   ││  [30]   ││  [31]   │",
      kEmpty,
      kBottom,
      "",
      "[n] = free   dim = occupied",
      "",  // after the final line break
  };
  EXPECT_EQ(lines(plain(KeyMap{})), want);
  EXPECT_EQ(plain(std::nullopt), plain(KeyMap{}));
  for (const std::string& line : want) {
    // Measures the expected text itself, so a miscounted space in the literals above is reported
    // as such. The title, legend and empty lines are passed over because they are not 88 columns
    // wide.
    if (line.starts_with("╭") || line.starts_with("│") || line.starts_with("╰")) {
      EXPECT_EQ(tui::displayWidth(line), 88) << line;
    }
  }
}

TEST(RenderGridTest, ColouredLinesAreExact) {
  const std::string grey = "\x1b[90m";
  const std::string reset = "\x1b[m";
  // Every grey run closes with its own reset, so no colour leaks into the cell's padding or the
  // next line.
  const auto frame = [&](std::string s) { return grey + s + reset; };
  const std::string side = frame("│");
  // Side by side, the frames of two cells are one grey run.
  const std::string junction = frame("││");

  KeyMap keys{{0, icon("mail.png")}, {2, function("status")}};
  const std::vector<std::string> got = lines(renderGrid(keys));
  ASSERT_EQ(got.size(), 21u);

  EXPECT_EQ(got[0], "\x1b[1;94m  Stream Deck XL — 8×4 grid" + reset);
  EXPECT_EQ(got[1], "");
  std::string top, bottom;
  for (int col = 0; col < 8; ++col) {
    top += "╭─────────╮";
    bottom += "╰─────────╯";
  }
  top = frame(top);
  bottom = frame(bottom);
  // The padding stands outside the escapes, and only the label is coloured. "mail" leaves 5 of 9
  // columns, split 2 and 3; "status" leaves 3, split 1 and 2.
  std::vector<std::string> inner = {"  " + grey + "mail" + reset + "   ",
                                    "   \x1b[1;92m[1]" + reset + "   ",
                                    " " + grey + "status" + reset + "  "};
  for (int n = 3; n < 8; ++n) {
    inner.push_back("   \x1b[1;92m[" + std::to_string(n) + "]" + reset + "   ");
  }
  std::string label = side, empty = side;
  // Joins the cells as the renderer must: one grey run of two bars between neighbours, a single
  // bar after the last. Colouring each bar on its own would look the same on screen but fail the
  // comparison.
  for (std::size_t col = 0; col < 8; ++col) {
    label += inner[col] + (col < 7 ? junction : side);
    empty += "         " + (col < 7 ? junction : side);
  }
  EXPECT_EQ(got[2], top);
  EXPECT_EQ(got[3], label);
  EXPECT_EQ(got[4], empty);
  EXPECT_EQ(got[5], bottom);
  EXPECT_EQ(got[18], "");
  EXPECT_EQ(got[19], "\x1b[92m[n]" + reset + " = free   \x1b[90mdim" + reset + " = occupied");
  EXPECT_EQ(got[20], "");
}

TEST(RenderGridTest, WithoutColourTheLayoutIsTheSame) {
  // The third map combines a label that makes its row taller with a blank one in the last cell,
  // the places where coloured and plain output could most easily drift apart.
  const std::vector<std::optional<KeyMap>> maps = {
      std::nullopt,
      KeyMap{},
      KeyMap{{0, icon("mail.png")}, {9, command("a\nb\nc")}, {31, function("")}},
  };
  for (const auto& keys : maps) {
    const std::string colored = renderGrid(keys);
    // Shows that the default layout does emit escapes; without this the comparison after stripping
    // them could pass on two plain strings.
    EXPECT_NE(colored, plain(keys));
    EXPECT_EQ(tui::stripEscapes(colored), plain(keys));
  }
}

TEST(RenderGridTest, ExampleCells) {
  KeyMap keys{{0, icon("mail.png")}, {2, function("status")}, {12, command("12345678")}};
  const std::vector<std::string> got = lines(plain(keys));
  // Three cells: frame lines are 33 three-byte characters, label lines 6 frame characters
  // around 27 ASCII columns.
  const std::size_t frameBytes = 33 * 3;
  const std::size_t labelBytes = 6 * 3 + 27;
  EXPECT_EQ(got[2].substr(0, frameBytes), "╭─────────╮╭─────────╮╭─────────╮");
  EXPECT_EQ(got[3].substr(0, labelBytes), "│  mail   ││   [1]   ││ status  │");
  EXPECT_EQ(got[4].substr(0, labelBytes), "│         ││         ││         │");
  EXPECT_EQ(got[5].substr(0, frameBytes), "╰─────────╯╰─────────╯╰─────────╯");
  // Key 12 holds an eight-byte label: whole, one space after it.
  EXPECT_NE(got[7].find("││12345678 ││"), std::string::npos) << got[7];
  EXPECT_NE(got[7].find("│  [13]   │"), std::string::npos) << got[7];
}

TEST(RenderGridTest, KeysOutsideTheGridDoNotShow) {
  // -1 and 32 lie just outside the valid range 0 to 31. They are skipped without an error and must
  // not shift or replace any cell.
  KeyMap keys{{-1, command("neg")}, {32, command("past")}, {1000, command("far")}};
  EXPECT_EQ(plain(keys), plain(KeyMap{}));
}

TEST(RenderGridTest, EmptyFunctionShowsABlankOccupiedCell) {
  const std::vector<std::string> got = lines(renderGrid(KeyMap{{0, function("")}}));
  // The nine spaces carry no colour sequence and no number. The missing "[0]" is what tells this
  // occupied cell from a free one.
  EXPECT_TRUE(got[3].starts_with("\x1b[90m│\x1b[m         \x1b[90m││\x1b[m")) << got[3];
}

TEST(RenderGridTest, MultiLineLabels) {
  // Two lines fill the cell; three make the row one line taller, the other cells padded.
  KeyMap keys{{1, command("ab\ncd")}, {9, command("a\nb\nc")}};
  const std::vector<std::string> got = lines(plain(keys));
  // One line more than the usual 21, because key 9 needs three inner lines where a row has two.
  ASSERT_EQ(got.size(), 22u);
  // 2 * (6 + 9) is 30 bytes: for each of two cells, two frame characters of three bytes and nine
  // ASCII columns.
  EXPECT_EQ(got[3].substr(0, 2 * (6 + 9)), "│   [0]   ││   ab    │");
  EXPECT_EQ(got[4].substr(0, 2 * (6 + 9)), "│         ││   cd    │");
  EXPECT_EQ(
      got[7],
      "│   [8]   ││    a    ││  [10]   ││  [11]   ││  [12]   ││  [13]   ││  [14]   ││  [15]   │");
  EXPECT_EQ(
      got[8],
      "│         ││    b    ││         ││         ││         ││         ││         ││         │");
  EXPECT_EQ(
      got[9],
      "╰─────────╯│    c    │╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯");
  // The neighbours closed their frames one line earlier, so here only key 9 draws. The 11 spaces
  // stand for key 8 and the 66 for the six cells to the right, which keeps the line at 88 columns.
  EXPECT_EQ(got[10], "           ╰─────────╯" + std::string(66, ' '));
  EXPECT_EQ(got[11], kTop);
}

TEST(RenderGridTest, LegendIsTheSameForEveryConfiguration) {
  const std::vector<KeyMap> maps = {KeyMap{}, KeyMap{{0, command("x")}},
                                    KeyMap{{5, command("a\nb\nc\nd")}}};
  for (const KeyMap& keys : maps) {
    const std::string g = renderGrid(keys);
    // Matched from the end because a tall label moves the legend's index. The two leading line
    // breaks also require the empty line above it.
    EXPECT_TRUE(g.ends_with("\n\n\x1b[92m[n]\x1b[m = free   \x1b[90mdim\x1b[m = occupied\n"));
  }
}

TEST(RenderGridTest, LabelsCannotDriveTheTerminal) {
  // Each control character turns into one "?", so column counts still hold: ESC, "[2J" and BEL
  // give the five columns of "?[2J?". The line break is the exception, since it splits a label
  // into lines.
  KeyMap keys{{0, command("\x1b[2J\a")}, {1, command("a\tb\rc")}};
  // Rendered without colours, so any ESC found below could only have come from a label.
  const std::string g = plain(keys);
  EXPECT_EQ(g.find('\x1b'), std::string::npos);
  EXPECT_EQ(g.find('\a'), std::string::npos);
  EXPECT_EQ(g.find('\t'), std::string::npos);
  EXPECT_EQ(g.find('\r'), std::string::npos);
  EXPECT_EQ(lines(g)[3].substr(0, 2 * (6 + 9)), "│  ?[2J?  ││  a?b?c  │");
}

TEST(RenderGridTest, LabelsCutAtWholeCharactersKeepTheFrame) {
  // "abc日" fits in 8 bytes, "本" would not: the cell shows "abc日", no part of "本".
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    // The second label ends in a character cut short. Its two bytes become one U+FFFD, as does
    // \xFF, giving 1 + 3 + 1 + 3 = 8 bytes but only 4 columns. Both values of terminal must give
    // this same line.
    const std::vector<std::string> got =
        lines(renderGrid(KeyMap{{0, command("abc日本語")},
                                {1, command("a\xFF"
                                            "b\xE6\x9C")}},
                         GridLayout{.colors = tui::ColorDepth::None, .terminal = terminal}));
    EXPECT_EQ(tui::displayWidth(got[3]), 88);
    EXPECT_TRUE(got[3].starts_with("│  abc日  ││  a\uFFFDb\uFFFD   │")) << got[3];
    for (const std::string& line : got) EXPECT_TRUE(isValidUtf8(line)) << line;
  }
}

TEST(GridWidthTest, CellWidthForTheTerminal) {
  struct Case {
    int columns;
    int width;
  };
  // The width is columns / 8, rounded down, less 2 for the frame, held between 1 and 9. So 87
  // gives 10 - 2 = 8, 79 gives 9 - 2 = 7, and 8 would give -1 but stays at 1.
  const std::vector<Case> cases = {{300, 9}, {88, 9}, {87, 8}, {80, 8}, {79, 7},
                                   {72, 7},  {40, 3}, {24, 1}, {8, 1},  {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(gridCellWidthFor(c.columns), c.width) << c.columns;
}

TEST(GridWidthTest, NarrowGridFitsAndKeepsLabelsWhole) {
  KeyMap keys{{0, command("12345678")}, {1, icon("mail.png")}, {2, command("日本")}};
  // Both widths give cells of 8, so the grid takes 80 columns in either window; the 7 left over at
  // 87 stay unused.
  for (int columns : {80, 87}) {
    const std::string g =
        renderGrid(keys, {.colors = tui::ColorDepth::None, .cellWidth = gridCellWidthFor(columns)});
    const std::vector<std::string> got = lines(g);
    ASSERT_EQ(got.size(), 21u);
    for (const std::string& line : got) EXPECT_LE(tui::displayWidth(line), 80) << line;
    EXPECT_EQ(got[2],
              "╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮");
    EXPECT_TRUE(got[3].starts_with("│12345678││  mail  ││  日本  ││  [3]   │")) << got[3];
    EXPECT_EQ(got[19], "[n] = free   dim = occupied");
    // Colour changes nothing but the escapes.
    EXPECT_EQ(
        tui::stripEscapes(renderGrid(keys, {.colors = tui::ColorDepth::Colors256, .cellWidth = 8})),
        g);
  }
}

TEST(GridWidthTest, BelowEightLabelsAreCut) {
  KeyMap keys{{0, command("12345678")}, {1, command("日本")}, {2, command("ab\ncdefgh")}};
  const std::vector<std::string> seven =
      lines(renderGrid(keys, {.colors = tui::ColorDepth::None, .cellWidth = 7}));
  EXPECT_TRUE(seven[3].starts_with("│1234567││ 日本  ││  ab   ││  [3]  │")) << seven[3];
  // The 8-byte limit comes before the width and counts the line break: "ab\ncdefgh" is 9 bytes and
  // loses its h. The remaining "cdefg" then fits in 7 columns with one space on each side.
  EXPECT_TRUE(seven[4].starts_with("│       ││       ││ cdefg │")) << seven[4];
  EXPECT_EQ(seven.size(), 21u);

  // A wide character that would cross the frame is left out.
  const std::vector<std::string> five = lines(renderGrid(
      KeyMap{{0, command("ab日本")}}, {.colors = tui::ColorDepth::None, .cellWidth = 5}));
  // "ab日本" is within 8 bytes but takes 6 columns. After "ab日" one column is free, too little for a
  // wide character, so a space fills it and the frame stays in line.
  EXPECT_TRUE(five[3].starts_with("│ab日 ││ [1] │")) << five[3];

  // Too narrow for brackets, the key number stands alone.
  const std::vector<std::string> two =
      lines(renderGrid(std::nullopt, {.colors = tui::ColorDepth::None, .cellWidth = 2}));
  // "[0]" needs three columns. The brackets go for the whole grid, so one-digit numbers stand bare
  // as well, with the spare column on the right.
  EXPECT_EQ(two[3], "│0 ││1 ││2 ││3 ││4 ││5 ││6 ││7 │");
  EXPECT_EQ(two[7], "│8 ││9 ││10││11││12││13││14││15│");
}

TEST(GridWidthTest, LayoutForTheTerminal) {
  struct Case {
    int columns;
    int perRow;
    int width;
  };
  // Cells per row halve from 8 to 4, 2 and 1 until a cell has at least 4 columns, enough for
  // "[31]". At 48, 48 / 8 - 2 = 4 just does; at 47 it would be 3, so four cells are used and 47 /
  // 4 - 2 = 9. With one cell per row there is nothing left to halve, and the width shrinks down to
  // 1.
  const std::vector<Case> cases = {{300, 8, 9}, {88, 8, 9}, {80, 8, 8}, {48, 8, 4}, {47, 4, 9},
                                   {40, 4, 8},  {32, 4, 6}, {31, 4, 5}, {30, 4, 5}, {24, 4, 4},
                                   {23, 2, 9},  {16, 2, 6}, {15, 2, 5}, {12, 2, 4}, {11, 1, 9},
                                   {8, 1, 6},   {7, 1, 5},  {6, 1, 4},  {5, 1, 3},  {4, 1, 2},
                                   {3, 1, 1},   {0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const GridLayout layout = gridLayoutFor(c.columns);
    EXPECT_EQ(layout.cellsPerRow, c.perRow);
    EXPECT_EQ(layout.cellWidth, c.width);
  }
}

// The numbers of free keys, in the order the grid shows them.
std::vector<int> shownNumbers(const std::string& grid) {
  std::vector<int> numbers;
  for (const std::string& line : lines(grid)) {
    // Walks bytes, not characters. That works because the bytes of a multi-byte UTF-8 character
    // are never ASCII digits, so box characters and the "×" in "8×4" simply end a run.
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] < '0' || line[i] > '9') {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      numbers.push_back(std::stoi(line.substr(i, end - i)));
      i = end;
    }
  }
  return numbers;
}

TEST(GridWidthTest, EveryKeyNumberWholeAtEveryWidth) {
  std::vector<int> all;
  for (int n = 0; n < gridKeys; ++n) all.push_back(n);
  // The title's "8" and "4", then every key, then nothing else.
  std::vector<int> want = {8, 4};
  want.insert(want.end(), all.begin(), all.end());
  // Starts at 4 because there a cell is 2 columns wide, the least that holds a number such as 31.
  // At 3 columns the width is 1 and two-digit numbers could not be whole.
  for (int columns = 4; columns <= 100; ++columns) {
    SCOPED_TRACE(columns);
    GridLayout layout = gridLayoutFor(columns);
    // Escape sequences contain digits, such as the 92 of the green, which shownNumbers would count
    // as keys.
    layout.colors = tui::ColorDepth::None;
    const std::string g = renderGrid(std::nullopt, layout);
    EXPECT_EQ(shownNumbers(g), want);
    const std::vector<std::string> got = lines(g);
    // Every row of cells fits; only the title and the legend may be wider than a tiny window.
    for (std::size_t i = 2; i + 2 < got.size(); ++i) {
      EXPECT_LE(tui::displayWidth(got[i]), columns) << got[i];
    }
  }
}

// Wherever a bracketed number fits in a window at all, every free key shows it so.
TEST(GridWidthTest, EveryFreeKeyInBracketsFromSixColumns) {
  // Key 9 is occupied, so its number is not drawn and the loop below passes over it. The sweep
  // starts at 6 columns because one cell then has 4 inside its frame, the width of "[10]".
  KeyMap keys{{9, command("mail")}};
  for (int columns = 6; columns <= 100; ++columns) {
    SCOPED_TRACE(columns);
    GridLayout layout = gridLayoutFor(columns);
    layout.colors = tui::ColorDepth::None;
    const std::string g = renderGrid(keys, layout);
    for (int n = 0; n < gridKeys; ++n) {
      if (n == 9) continue;
      // Searching with both brackets keeps "[1]" from matching inside "[11]".
      EXPECT_NE(g.find(fmt::format("[{}]", n)), std::string::npos) << n << "\n" << g;
    }
  }
}

TEST(GridWidthTest, FortyColumnsSplitEachRowInHalves) {
  KeyMap keys{{9, command("mail")}};
  GridLayout layout = gridLayoutFor(40);
  layout.colors = tui::ColorDepth::None;
  const std::vector<std::string> got = lines(renderGrid(keys, layout));
  // Each device row now takes two rows of four cells: title, empty line, 8 * 4 grid lines, empty
  // line, legend and the last empty element make 37. The label line of grid row r, counted from 0,
  // is 3 + 4 * r, so keys 28 to 31 are at 31.
  ASSERT_EQ(got.size(), 37u);
  EXPECT_EQ(got[2], "╭────────╮╭────────╮╭────────╮╭────────╮");
  EXPECT_EQ(got[3], "│  [0]   ││  [1]   ││  [2]   ││  [3]   │");
  EXPECT_EQ(got[7], "│  [4]   ││  [5]   ││  [6]   ││  [7]   │");
  EXPECT_EQ(got[11], "│  [8]   ││  mail  ││  [10]  ││  [11]  │");
  EXPECT_EQ(got[31], "│  [28]  ││  [29]  ││  [30]  ││  [31]  │");
}

TEST(GridWidthTest, ThirtyColumnsShowFourCellsARow) {
  KeyMap keys{{9, command("mail")}};
  GridLayout layout = gridLayoutFor(30);
  layout.colors = tui::ColorDepth::None;
  const std::vector<std::string> got = lines(renderGrid(keys, layout));
  ASSERT_EQ(got.size(), 37u);  // title, empty, 8 rows of 4 lines, empty, legend, ""
  EXPECT_EQ(got[2], "╭─────╮╭─────╮╭─────╮╭─────╮");
  EXPECT_EQ(got[3], "│ [0] ││ [1] ││ [2] ││ [3] │");
  EXPECT_EQ(got[7], "│ [4] ││ [5] ││ [6] ││ [7] │");
  // Cells of 5 columns leave one spare next to a 4-column text, and it goes to the right of both
  // "mail" and "[10]".
  EXPECT_EQ(got[11], "│ [8] ││mail ││[10] ││[11] │");
  EXPECT_EQ(got[31], "│[28] ││[29] ││[30] ││[31] │");
  EXPECT_EQ(got[35], "[n] = free   dim = occupied");
}

// On a terminal narrower than the title or the legend, they are cut with "…" as a form's lines
// are, and keep their colours as far as they are shown; elsewhere they stay whole.
TEST(GridWidthTest, TitleAndLegendCutToANarrowTerminal) {
  struct Case {
    int columns;
    std::string title;
    std::string legend;
  };
  // Title and legend are both 27 columns wide, so 27 is the narrowest window that shows them
  // whole. At 26 two characters go, since the "…" itself needs a column: 25 kept plus 1.
  const std::vector<Case> cases = {
      {20, "  Stream Deck XL — …", "[n] = free   dim = …"},
      {12, "  Stream De…", "[n] = free …"},
      {27, "  Stream Deck XL — 8×4 grid", "[n] = free   dim = occupied"},
      {26, "  Stream Deck XL — 8×4 gr…", "[n] = free   dim = occupi…"},
      {2, " …", "[…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    GridLayout layout = gridLayoutFor(c.columns);
    layout.colors = tui::ColorDepth::None;
    layout.lineColumns = c.columns;
    const std::vector<std::string> got = lines(renderGrid(std::nullopt, layout));
    EXPECT_EQ(got.front(), c.title);
    EXPECT_EQ(got[got.size() - 2], c.legend);
    // Even the smallest cell, one column and its frame, takes 3, more than the 2-column window of
    // the last case. The bound therefore never drops below 6.
    for (const std::string& line : got) EXPECT_LE(tui::displayWidth(line), std::max(c.columns, 6));
  }
  GridLayout layout = gridLayoutFor(20);
  // The same layout is rendered before and after lineColumns is set, so that field alone accounts
  // for the difference. Cutting counts shown columns and not escape bytes: the cut title keeps 19
  // columns and the "…", and its reset still follows.
  const std::vector<std::string> coloured = lines(renderGrid(std::nullopt, layout));
  layout.lineColumns = 20;
  const std::vector<std::string> cut = lines(renderGrid(std::nullopt, layout));
  EXPECT_EQ(coloured.front(), "\x1b[1;94m  Stream Deck XL — 8×4 grid\x1b[m");
  EXPECT_EQ(cut.front(), "\x1b[1;94m  Stream Deck XL — …\x1b[m");
  EXPECT_EQ(cut[cut.size() - 2], "\x1b[92m[n]\x1b[m = free   \x1b[90mdim\x1b[m = …");
  EXPECT_EQ(coloured[coloured.size() - 2],
            "\x1b[92m[n]\x1b[m = free   \x1b[90mdim\x1b[m = occupied");
}

// For a screen reader: words only, one line per device row, every key named.
TEST(GridTextTest, EveryKeyFreeOrByItsLabel) {
  KeyConfig noFunction;
  noFunction.Module = "m";
  // Covers what prose needs beyond the grid: the line break in key 7 becomes a space, so a device
  // row stays one line, key 30 with its blank label is "occupied" with no "by", and key 40 is
  // outside the grid and left out.
  KeyMap keys{{0, icon("mail.png")},      {7, command("ab\ncd")}, {9, command("\x1b[2J")},
              {17, command("abc日本語")}, {30, noFunction},       {40, command("x")}};
  const std::string text = renderGridText(keys);
  EXPECT_EQ(text,
            "  Stream Deck XL — 8×4 grid\n"
            "  Row 1: 0 occupied by mail, 1 free, 2 free, 3 free, 4 free, 5 free, 6 free, 7 "
            "occupied by ab cd\n"
            "  Row 2: 8 free, 9 occupied by ?[2J, 10 free, 11 free, 12 free, 13 free, 14 free, 15 "
            "free\n"
            "  Row 3: 16 free, 17 occupied by abc日, 18 free, 19 free, 20 free, 21 free, 22 free, "
            "23 free\n"
            "  Row 4: 24 free, 25 free, 26 free, 27 free, 28 free, 29 free, 30 occupied, 31 free\n"
            "\n");
  EXPECT_EQ(renderGridText(std::nullopt), renderGridText(KeyMap{}));
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// ---- colours on light and dark backgrounds ----------------------------------------------

struct Rgb {
  int r, g, b;
  // Lets the colour checks compare what is seen. Two different parameter strings can name the same
  // colour, so comparing the strings would not do.
  bool operator==(const Rgb&) const = default;
};

// xterm's default palette for 0 to 15, the standard cube and grey ramp above.
Rgb paletteColour(int i) {
  static const Rgb xterm[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  if (i < 16) return xterm[i];
  if (i >= 232) {
    // The grey ramp goes from 8 at index 232 to 238 at 255, in steps of 10.
    const int v = 8 + 10 * (i - 232);
    return {v, v, v};
  }
  static const int level[6] = {0, 95, 135, 175, 215, 255};
  // The index in the cube is a three-digit number in base 6, red first. For 208, n is 192, the
  // digits are 5, 2 and 0, and the colour is {255, 135, 0}.
  const int n = i - 16;
  return {level[n / 36], level[n / 6 % 6], level[n % 6]};
}

double luminance(Rgb c) {
  const auto lin = [](int v) {
    const double s = v / 255.0;
    // Undoes the sRGB curve before weighting, because luminance adds up only in linear light. The
    // weights sum to 1, so black gives 0 and white 1.
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(Rgb a, Rgb b) {
  const double la = luminance(a), lb = luminance(b);
  // The order of the arguments does not matter. Equal colours give 1, black on white gives 1.05 /
  // 0.05 = 21, and the added 0.05 keeps the divisor above zero for black.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of text after the SGR parameters `params` on a terminal whose own text colour is
// `fg`; faint is drawn in the colour itself, as xterm does.
Rgb shownColour(std::string_view params, Rgb fg) {
  Rgb c = fg;
  std::vector<int> n;
  // Splits at semicolons: "1;94" gives 1 and 94. Each field must be a number, since std::stoi
  // throws on an empty one; that is why paramsAt returns "0" and not "" for a plain reset.
  for (std::size_t at = 0; at <= params.size();) {
    const std::size_t semi = std::min(params.find(';', at), params.size());
    n.push_back(std::stoi(std::string(params.substr(at, semi - at))));
    at = semi + 1;
  }
  for (std::size_t i = 0; i < n.size(); ++i) {
    // A 256-colour choice takes three parameters. Skipping the two after 38 keeps the palette
    // index from being read as a code of its own, as the 34 in "38;5;34" would be taken for blue.
    if (n[i] == 38 && i + 2 < n.size() && n[i + 1] == 5) {
      c = paletteColour(n[i + 2]);
      i += 2;
    } else if (n[i] >= 30 && n[i] <= 37) {
      c = paletteColour(n[i] - 30);
    } else if (n[i] >= 90 && n[i] <= 97) {
      // The bright codes map to the upper half of the 16 colours: 92 gives index 10, {0, 255, 0}.
      // Codes such as 1 for bold match no branch and leave the colour alone.
      c = paletteColour(n[i] - 90 + 8);
    }
  }
  return c;
}

// The SGR parameters in force where `text` begins in `line` ("0" for none).
std::string paramsAt(const std::string& line, std::string_view text) {
  const std::size_t at = line.find(text);
  EXPECT_NE(at, std::string::npos) << text << " in " << line;
  // Only the nearest sequence before the text is read; earlier ones are not added up. This relies
  // on the grid setting a whole style in one sequence and resetting after it, as in
  // "\x1b[1;92m[1]\x1b[m".
  const std::size_t esc = line.rfind("\x1b[", at);
  if (esc == std::string::npos) return "0";
  const std::size_t m = line.find('m', esc);
  // A reset has nothing between "[" and "m", so it is reported as "0", the same as a line with no
  // escape before the text.
  if (line.find("\x1b[m", esc) == esc && m < at) return "0";
  return line.substr(esc + 2, m - esc - 2);
}

// On white every text of the grid at 3:1 or more against the background; on white and on black
// free keys apart from occupied ones, at every depth.
TEST(GridColoursTest, ReadableOnLightAndDarkBackgrounds) {
  struct Background {
    const char* name;
    tui::Background kind;
    Rgb bg, fg;
  };
  // The RGB pairs stand for a typical terminal of each kind. An unknown background is judged with
  // the dark pair because the grid draws the same colours for both.
  const Background backgrounds[] = {
      {"light", tui::Background::Light, {255, 255, 255}, {0, 0, 0}},
      {"dark", tui::Background::Dark, {0, 0, 0}, {229, 229, 229}},
      {"unknown, as dark", tui::Background::Unknown, {0, 0, 0}, {229, 229, 229}},
  };
  for (const Background& b : backgrounds) {
    for (tui::ColorDepth depth :
         {tui::ColorDepth::Colors8, tui::ColorDepth::Colors16, tui::ColorDepth::Colors256}) {
      SCOPED_TRACE(fmt::format("{} background, depth {}", b.name, static_cast<int>(depth)));
      // With key 0 taken and key 1 free, the one label line got[3] holds a sample of both styles.
      const std::vector<std::string> got = lines(renderGrid(
          KeyMap{{0, icon("mail.png")}}, GridLayout{.colors = depth, .background = b.kind}));
      const std::string& legend = got[got.size() - 2];
      struct Text {
        const char* what;
        std::string params;
      };
      // The order matters: the checks below pick free key, occupied key and the legend's two
      // samples by the indices 2 to 5.
      const std::vector<Text> texts = {
          {"title", paramsAt(got[0], "Stream")},
          {"frame", paramsAt(got[2], "╭")},
          {"free key", paramsAt(got[3], "[1]")},
          {"occupied key", paramsAt(got[3], "mail")},
          {"legend's [n]", paramsAt(legend, "[n]")},
          {"legend's dim", paramsAt(legend, "dim")},
          {"legend's words", paramsAt(legend, " = free")},
          // The write's check mark takes the free keys' green.
          {"check mark", paramsAt(renderKeyAdded(7, depth, b.kind), "✓")}};
      // On a dark one the colours are the fixed ones (xterm's plain blue title reaches only
      // 2.2:1 on black with 8 colours, as it always did).
      for (const Text& t : texts) {
        if (b.kind != tui::Background::Light) break;
        EXPECT_GE(contrast(shownColour(t.params, b.fg), b.bg), 3.0) << t.what << ": " << t.params;
      }
      // Told apart by colour, and the legend's samples look like the keys.
      EXPECT_NE(shownColour(texts[2].params, b.fg), shownColour(texts[3].params, b.fg));
      EXPECT_EQ(shownColour(texts[4].params, b.fg), shownColour(texts[2].params, b.fg));
      EXPECT_EQ(shownColour(texts[5].params, b.fg), shownColour(texts[3].params, b.fg));
    }
  }
  // Dark and unknown backgrounds keep the fixed colours.
  EXPECT_EQ(renderGrid(KeyMap{}, GridLayout{.background = tui::Background::Dark}),
            renderGrid(KeyMap{}));
  // Shows that the Light setting really changes the output, so the equality for Dark above is not
  // met by ignoring the field.
  EXPECT_NE(renderGrid(KeyMap{}, GridLayout{.background = tui::Background::Light}),
            renderGrid(KeyMap{}));
}

TEST(GridColoursTest, BackgroundFromColorFgBg) {
  // The last field is the background, whether there are one, two or three. 7 and the tested values
  // from 9 to 15 count as light; 0, 6 and 8 count as dark, 8 being the dark grey of the palette. A
  // last field that is empty, a word, negative or above 15 gives Unknown.
  const std::vector<std::pair<const char*, tui::Background>> cases = {
      {"15;0", tui::Background::Dark},          {"0;15", tui::Background::Light},
      {"0;7", tui::Background::Light},          {"7;8", tui::Background::Dark},
      {"0;default;15", tui::Background::Light}, {"15;default;0", tui::Background::Dark},
      {"12", tui::Background::Light},           {"0;9", tui::Background::Light},
      {"0;6", tui::Background::Dark},           {"0;16", tui::Background::Unknown},
      {"0;default", tui::Background::Unknown},  {"", tui::Background::Unknown},
      {"0;", tui::Background::Unknown},         {"0;-1", tui::Background::Unknown},
  };
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(tui::backgroundFromColorFgBg(value), want) << value;
  }
  // A null pointer is what getenv returns for an unset variable, so it must be accepted and mean
  // Unknown, like an empty value.
  EXPECT_EQ(tui::backgroundFromColorFgBg(nullptr), tui::Background::Unknown);
}

}  // namespace
}  // namespace keyloom::wizard
