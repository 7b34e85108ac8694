// The key grid as a terminal shows it: exact lines at full width and on an 80-column terminal,
// colours read from the screen's cells, and the plain layout when standard output is a file or
// colour is off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "expect_ok.h"
#include "pty_process.h"
#include "temp_dir.h"

namespace keyloom::e2e {
namespace {

const std::string kDemo = PROGRAMS_DIR "/grid_demo";

const std::vector<std::string> kSomeKeys = {"0=icon:mail.png", "2=function:status",
                                            "12=command:12345678", "31=command:say hello world"};

// The grid for kSomeKeys at full width.
const std::vector<std::string> kFullGrid = {
    "  Stream Deck XL — 8×4 grid",
    "",
    "╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮",
    "│  mail   ││   [1]   ││ status  ││   [3]   ││   [4]   ││   [5]   ││   [6]   ││   [7]   │",
    "│         ││         ││         ││         ││         ││         ││         ││         │",
    "╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯",
    "╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮",
    "│   [8]   ││   [9]   ││  [10]   ││  [11]   ││12345678 ││  [13]   ││  [14]   ││  [15]   │",
    "│         ││         ││         ││         ││         ││         ││         ││         │",
    "╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯",
    "╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮",
    "│  [16]   ││  [17]   ││  [18]   ││  [19]   ││  [20]   ││  [21]   ││  [22]   ││  [23]   │",
    "│         ││         ││         ││         ││         ││         ││         ││         │",
    "╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯",
    "╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮╭─────────╮",
    "│  [24]   ││  [25]   ││  [26]   ││  [27]   ││  [28]   ││  [29]   ││  [30]   ││say hell │",
    "│         ││         ││         ││         ││         ││         ││         ││         │",
    "╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯╰─────────╯",
    "",
    "[n] = free   dim = occupied",
};

// The same on an 80-column terminal: cells one column narrower, every label still whole.
const std::vector<std::string> kNarrowGrid = {
    "  Stream Deck XL — 8×4 grid",
    "",
    "╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮",
    "│  mail  ││  [1]   ││ status ││  [3]   ││  [4]   ││  [5]   ││  [6]   ││  [7]   │",
    "│        ││        ││        ││        ││        ││        ││        ││        │",
    "╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯",
    "╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮",
    "│  [8]   ││  [9]   ││  [10]  ││  [11]  ││12345678││  [13]  ││  [14]  ││  [15]  │",
    "│        ││        ││        ││        ││        ││        ││        ││        │",
    "╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯",
    "╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮",
    "│  [16]  ││  [17]  ││  [18]  ││  [19]  ││  [20]  ││  [21]  ││  [22]  ││  [23]  │",
    "│        ││        ││        ││        ││        ││        ││        ││        │",
    "╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯",
    "╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮╭────────╮",
    "│  [24]  ││  [25]  ││  [26]  ││  [27]  ││  [28]  ││  [29]  ││  [30]  ││say hell│",
    "│        ││        ││        ││        ││        ││        ││        ││        │",
    "╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯╰────────╯",
    "",
    "[n] = free   dim = occupied",
};

struct Run {
  std::vector<std::string> args = kSomeKeys;
  int cols = 88;
  std::vector<std::string> env{};
  std::string stdoutPath{};
};

// Runs grid_demo to its end on a terminal of 30 rows.
std::unique_ptr<PtyProcess> runDemo(const Run& run) {
  std::vector<std::string> argv = {kDemo};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  auto p = PtyProcess::start({.cmd = {.argv = argv, .env = run.env},
                              .cols = run.cols,
                              .rows = 30,
                              .stdoutPath = run.stdoutPath});
  EXPECT_OK(p);
  if (!p) return nullptr;
  auto st = (*p)->waitExit();
  EXPECT_OK(st);
  if (st) {
    EXPECT_TRUE(st->success()) << st->describe() << "\n" << (*p)->describe();
  }
  return std::move(*p);
}

// The screen's first rows, as many as `want` has.
std::vector<std::string> firstLines(const PtyProcess& p, std::size_t n) {
  std::vector<std::string> lines = p.screenLines();
  lines.resize(n);
  return lines;
}

TEST(GridOnTerminal, FullWidthLinesAreExact) {
  for (int cols : {88, 120}) {
    auto p = runDemo({.cols = cols});
    ASSERT_TRUE(p);
    EXPECT_EQ(firstLines(*p, kFullGrid.size()), kFullGrid) << p->describe();
    EXPECT_EQ(p->cursor(), (Pos{20, 0}));  // just below the legend
  }
}

TEST(GridOnTerminal, EightyColumnsNarrowTheCells) {
  auto p = runDemo({.cols = 80});
  ASSERT_TRUE(p);
  EXPECT_EQ(firstLines(*p, kNarrowGrid.size()), kNarrowGrid) << p->describe();
  EXPECT_EQ(p->screenLines()[20], "");  // nothing wrapped onto further rows
}

TEST(GridOnTerminal, ColoursSitOnTheTextAndTheFrames) {
  auto p = runDemo({});
  ASSERT_TRUE(p);
  const Screen& s = p->screen();
  struct Case {
    std::string what;
    int row, col;
    std::string text;
    bool bold;
    int fg;
  };
  const std::vector<Case> cases = {
      {"title", 0, 2, "S", true, 12},
      {"frame corner", 2, 0, "╭", false, 8},
      {"frame edge", 3, 0, "│", false, 8},
      {"space beside a label", 3, 2, " ", false, -1},
      {"space beside a number", 3, 14, " ", false, -1},
      {"free number", 3, 15, "[", true, 10},
      {"free number end", 3, 17, "]", true, 10},
      {"occupied label", 3, 3, "m", false, 8},
      {"occupied label end", 3, 29, "s", false, 8},
      {"legend free", 19, 0, "[", false, 10},
      {"legend text", 19, 4, "=", false, -1},
      {"legend occupied", 19, 13, "d", false, 8},
  };
  for (const Case& c : cases) {
    const Cell cell = s.cell(c.row, c.col);
    EXPECT_EQ(cell.text, c.text) << c.what;
    EXPECT_EQ(cell.bold, c.bold) << c.what;
    EXPECT_EQ(cell.fg, c.fg) << c.what;
  }
}

TEST(GridOnTerminal, NoColourWhenAskedOrTheTerminalIsDumb) {
  for (const std::string env : {"NO_COLOR=1", "TERM=dumb", "TERM"}) {
    auto p = runDemo({.env = {env}});
    ASSERT_TRUE(p);
    if (env == "NO_COLOR=1") {
      // Colour goes, bold and faint stay: the only escapes are those and their reset.
      std::string rest = p->received();
      for (std::string_view sgr : {"\x1b[1m", "\x1b[2m", "\x1b[0m", "\x1b[m"}) {
        for (auto at = rest.find(sgr); at != std::string::npos; at = rest.find(sgr)) {
          rest.erase(at, sgr.size());
        }
      }
      EXPECT_EQ(rest.find('\x1b'), std::string::npos) << env;
    } else {
      EXPECT_EQ(p->received().find('\x1b'), std::string::npos) << env;
    }
    EXPECT_EQ(firstLines(*p, kFullGrid.size()), kFullGrid) << env;
    EXPECT_EQ(p->screen().cell(3, 15).fg, -1) << env;
  }
}

TEST(GridOnTerminal, ToAFileTheFullLayoutHoldsWithoutEscapes) {
  auto dir = TempDir::make();
  ASSERT_OK(dir);
  // Even below 88 columns: the file is not the terminal.
  auto p = runDemo({.cols = 80, .stdoutPath = dir->file("grid.txt")});
  ASSERT_TRUE(p);
  auto text = dir->read("grid.txt");
  ASSERT_OK(text);
  std::string want;
  for (const std::string& line : kFullGrid) want += line + "\n";
  EXPECT_EQ(*text, want);
  EXPECT_EQ(p->screenText(), "");
}

TEST(GridOnTerminal, EmptyAndAbsentKeysShowAllFree) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-"},
        std::vector<std::string>{"32=command:x", "-1=command:y"}}) {
    auto p = runDemo({.args = args});
    ASSERT_TRUE(p);
    const std::vector<std::string> lines = p->screenLines();
    EXPECT_EQ(
        lines[3],
        "│   [0]   ││   [1]   ││   [2]   ││   [3]   ││   [4]   ││   [5]   ││   [6]   ││   [7]   │");
    EXPECT_EQ(
        lines[15],
        "│  [24]   ││  [25]   ││  [26]   ││  [27]   ││  [28]   ││  [29]   ││  [30]   ││  [31]   │");
  }
}

TEST(GridOnTerminal, LabelsCutAtWholeCharactersAndControlsKeepTheFrame) {
  // "abc日" (the 8 bytes would cut through "本", which is left out whole), a name of wide
  // characters, a byte that is not UTF-8; an escape sequence in a label is shown, not obeyed.
  auto p =
      runDemo({.args = {"0=command:abc日本語", "1=command:\x1b[2J!", "2=icon:日本語のアイコン.png",
                        "3=command:a\xFF"
                        "b"}});
  ASSERT_TRUE(p);
  const std::vector<std::string> lines = p->screenLines();
  EXPECT_THAT(lines[3], ::testing::StartsWith("│  abc日  ││  ?[2J!  ││  日本   ││   a\uFFFDb   │"))
      << p->describe();
  EXPECT_EQ(lines[0], "  Stream Deck XL — 8×4 grid");
  EXPECT_TRUE(isValidUtf8(p->received())) << p->describe();
}

// A terminal narrower than the title or the legend: both are cut with "…" and take one row
// each; into a file they stay whole.
TEST(GridOnTerminal, TwentyColumnsCutTheTitleAndTheLegend) {
  auto p = runDemo({.cols = 20});
  ASSERT_TRUE(p);
  const std::vector<std::string> lines = p->screen().allLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "  Stream Deck XL — …") << p->describe();
  EXPECT_EQ(lines[1], "");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[n] = free   dim = …"), lines.end())
      << p->describe();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("grid"), std::string::npos) << line;
    EXPECT_EQ(line.find("ccupied"), std::string::npos) << line;
  }
  auto dir = TempDir::make();
  ASSERT_OK(dir);
  auto piped = runDemo({.cols = 20, .stdoutPath = dir->file("grid.txt")});
  ASSERT_TRUE(piped);
  auto text = dir->read("grid.txt");
  ASSERT_OK(text);
  EXPECT_TRUE(text->starts_with("  Stream Deck XL — 8×4 grid\n")) << *text;
  EXPECT_TRUE(text->ends_with("\n[n] = free   dim = occupied\n")) << *text;
}

// Too narrow for 8 cells that show their numbers, each device row is split in two: every key
// number stays whole and nothing wraps.
TEST(GridOnTerminal, ThirtyColumnsKeepEveryNumberWhole) {
  auto p = runDemo({.args = {"9=command:mail"}, .cols = 30});
  ASSERT_TRUE(p);
  const std::vector<std::string> lines = p->screen().allLines();
  const std::vector<std::string> want = {
      "╭─────╮╭─────╮╭─────╮╭─────╮", "│ [8] ││mail ││[10] ││[11] │",
      "│     ││     ││     ││     │", "╰─────╯╰─────╯╰─────╯╰─────╯",
      "╭─────╮╭─────╮╭─────╮╭─────╮", "│[12] ││[13] ││[14] ││[15] │"};
  auto at = std::search(lines.begin(), lines.end(), want.begin(), want.end());
  EXPECT_NE(at, lines.end()) << p->describe();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "│[28] ││[29] ││[30] ││[31] │"), lines.end())
      << p->describe();
}

// Each terminal gets the colours it has: the bright codes with 16 or 256 colours (the grid's
// colours are all bright ones, and those codes name the same palette entries as 38;5;N), the
// plain ones with 8 (grey as faint), bold alone without.
TEST(GridOnTerminal, ColourCodesFollowTheTerminalsDepth) {
  struct Case {
    std::string term;
    std::string codes;  // one of the codes it must receive
    int grey, green, blue;
  };
  const std::vector<Case> cases = {
      {"xterm-256color", "\x1b[1;92m", 8, 10, 12},
      {"screen-16color", "\x1b[92m", 8, 10, 12},
      {"screen", "\x1b[32m", -1, 2, 4},
      {"linux", "\x1b[2m", -1, 2, 4},
      {"vt100", "\x1b[1m", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    auto p = runDemo({.env = {"TERM=" + c.term, "COLORTERM"}});
    ASSERT_TRUE(p);
    EXPECT_NE(p->received().find(c.codes), std::string::npos) << p->describe();
    EXPECT_EQ(p->received().find("38;5;"), std::string::npos);
    EXPECT_EQ(firstLines(*p, kFullGrid.size()), kFullGrid);
    const Screen& s = p->screen();
    EXPECT_EQ(s.cell(0, 2).fg, c.blue) << "title";
    EXPECT_EQ(s.cell(2, 0).fg, c.grey) << "frame";
    EXPECT_EQ(s.cell(3, 3).fg, c.grey) << "occupied label";
    EXPECT_EQ(s.cell(3, 15).fg, c.green) << "free number";
    EXPECT_TRUE(s.cell(3, 15).bold) << "free number";
    EXPECT_TRUE(s.cell(0, 2).bold) << "title";
  }
  // A truecolor terminal says so whatever its TERM: bright blue, not the 8 colours' plain one.
  auto p = runDemo({.env = {"TERM=screen", "COLORTERM=truecolor"}});
  ASSERT_TRUE(p);
  EXPECT_NE(p->received().find("\x1b[1;94m"), std::string::npos) << p->describe();
}

// A light background, as COLORFGBG names it: free keys in a colour that stands out on white
// (blue with 8 or 16 colours, the cube's darker green with 256), the legend's sample alike;
// a dark one keeps the bright green.
TEST(GridOnTerminal, LightBackgroundFromColorFgBg) {
  struct Case {
    std::string term;
    std::string colorfgbg;
    int green;
  };
  const std::vector<Case> cases = {
      {"xterm", "0;15", 4},
      {"xterm-16color", "0;default;15", 4},
      {"xterm-256color", "0;15", 28},
      {"xterm-256color", "15;0", 10},
      {"xterm", "7;0", 2},
      {"xterm-256color", "", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term + " COLORFGBG=" + c.colorfgbg);
    auto p = runDemo({.env = {"TERM=" + c.term, "COLORTERM", "COLORFGBG=" + c.colorfgbg}});
    ASSERT_TRUE(p);
    EXPECT_EQ(firstLines(*p, kFullGrid.size()), kFullGrid);
    const Screen& s = p->screen();
    EXPECT_EQ(s.cell(3, 15).fg, c.green) << "free number" << p->describe();
    EXPECT_TRUE(s.cell(3, 15).bold);
    EXPECT_EQ(s.cell(19, 0).fg, c.green) << "the legend's [n]";
  }
}

// Grey where there is no grey: on 8 colours the frames, the occupied labels and the legend's
// "dim" are faint in the terminal's own colour, which shows on a light background as on a dark
// one; white (37) would vanish on xterm's default. Without colour (NO_COLOR, or an entry with
// none) occupied labels are still faint where the terminal has faint, so the legend holds.
// libvterm keeps no faint attribute: the bytes tell.
TEST(GridOnTerminal, GreyIsFaintWhereThereIsNoGrey) {
  struct Case {
    std::vector<std::string> env;
    bool faint;
    int green;  // the free numbers' colour on the screen
  };
  const std::vector<Case> cases = {
      {{"TERM=xterm"}, true, 2},
      {{"TERM=screen"}, true, 2},
      {{"TERM=linux"}, true, 2},
      {{"TERM=xterm", "NO_COLOR=1"}, true, -1},
      {{"TERM=xterm-256color", "NO_COLOR=1"}, true, -1},
      // No faint in its entry: nothing it would not understand is sent.
      {{"TERM=vt100"}, false, -1},
      {{"TERM=vt100", "NO_COLOR=1"}, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.env));
    std::vector<std::string> env = c.env;
    env.push_back("COLORTERM");
    if (std::ranges::none_of(c.env,
                             [](const std::string& e) { return e.starts_with("NO_COLOR"); })) {
      env.push_back("NO_COLOR");
    }
    auto p = runDemo({.env = env});
    ASSERT_TRUE(p);
    const std::string& got = p->received();
    EXPECT_EQ(got.find("\x1b[37m"), std::string::npos) << "white";
    EXPECT_EQ(got.find("\x1b[2mmail\x1b[m") != std::string::npos, c.faint) << "occupied label";
    EXPECT_EQ(got.find("\x1b[2mdim\x1b[m") != std::string::npos, c.faint) << "legend";
    EXPECT_EQ(got.find("\x1b[2m") != std::string::npos, c.faint);
    EXPECT_EQ(firstLines(*p, kFullGrid.size()), kFullGrid);
    const Screen& s = p->screen();
    EXPECT_EQ(s.cell(2, 0).fg, -1) << "frame";
    EXPECT_EQ(s.cell(3, 3).fg, -1) << "occupied label";
    EXPECT_EQ(s.cell(3, 15).fg, c.green) << "free number";
    EXPECT_TRUE(s.cell(3, 15).bold) << "free number";
  }
}

// At 40 columns a row of eight cells with brackets does not fit: each device row is drawn in
// halves, and every free key keeps its brackets.
TEST(GridOnTerminal, FortyColumnsKeepTheBrackets) {
  auto p = runDemo({.args = {"9=command:mail"}, .cols = 40});
  ASSERT_TRUE(p);
  const std::vector<std::string> lines = p->screen().allLines();
  const std::vector<std::string> want = {
      "╭────────╮╭────────╮╭────────╮╭────────╮", "│  [8]   ││  mail  ││  [10]  ││  [11]  │",
      "│        ││        ││        ││        │", "╰────────╯╰────────╯╰────────╯╰────────╯",
      "╭────────╮╭────────╮╭────────╮╭────────╮", "│  [12]  ││  [13]  ││  [14]  ││  [15]  │"};
  auto at = std::search(lines.begin(), lines.end(), want.begin(), want.end());
  EXPECT_NE(at, lines.end()) << p->describe();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "│  [28]  ││  [29]  ││  [30]  ││  [31]  │"),
            lines.end())
      << p->describe();
}

}  // namespace
}  // namespace keyloom::e2e
