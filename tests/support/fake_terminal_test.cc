// The fake terminal's resizes against what tmux 3.3a and kitty 0.26 did with the same bytes
// (captured with `tmux capture-pane` and `kitty @ get-text --add-cursor`): which rows the
// window shows and where the cursor went.

#include "fake_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

namespace keyloom::test {
namespace {

// `grid` numbered lines, then `rows` lines of `width - i` columns ("0FFF…", "1FFF…"), the cursor
// at the start of the first of them (`atFirst`) or on the row below the last, at column 99.
std::string screenBytes(int grid, int rows, int width, bool atFirst) {
  std::string out;
  for (int i = 0; i < grid; ++i) out += fmt::format("grid {}\r\n", i);
  for (int i = 0; i < rows; ++i) {
    out += std::to_string(i) + std::string(static_cast<std::size_t>(width - 1 - i), 'F');
    if (i + 1 < rows || !atFirst) out += "\r\n";
  }
  if (atFirst) {
    out += fmt::format("\x1b[{}A\r", rows - 1);
  } else {
    out += "\x1b[99C";
  }
  return out;
}

struct After {
  int cols, rows;
  int cursorRow, cursorCol;
  // The start of each visible row, up to the last that is not empty; "F" for a row that
  // continues a wrapped one.
  std::vector<std::string> starts;
};

struct Capture {
  const char* name;
  bool kitty;
  std::string bytes;
  std::vector<After> steps;
};

std::vector<std::string> grid(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(fmt::format("grid {}", i));
  return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Row i of the form, then `more` rows that continue it.
std::vector<std::string> wrapped(int first, int last, int more) {
  std::vector<std::string> out;
  for (int i = first; i < last; ++i) {
    out.push_back(std::to_string(i) + "F");
    for (int k = 0; k < more; ++k) out.emplace_back("F");
  }
  return out;
}

std::string start(const std::string& row) {
  if (row.starts_with("grid")) return row;
  if (row.empty()) return row;
  return row[0] == 'F' ? "F" : row.substr(0, 1) + "F";
}

TEST(FakeTerminalTest, ResizesAsTmuxAndKittyDid) {
  const std::vector<Capture> captures = {
      // tmux: rewrapped rows keep the blank rows at the bottom and push the top ones into the
      // history; the cursor goes along with its character.
      {"tmux, narrower and back",
       false,
       screenBytes(12, 6, 90, true),
       {{30, 30, 0, 0, wrapped(0, 6, 2)}, {100, 30, 12, 0, grid(0, 12) + wrapped(0, 6, 0)}}},
      // tmux: a lower window drops the rows below the cursor first; a taller one brings rows
      // back from the history.
      {"tmux, lower and taller",
       false,
       screenBytes(12, 6, 90, true),
       {{100, 8, 7, 0, grid(5, 12) + wrapped(0, 1, 0)},
        {100, 30, 12, 0, grid(0, 12) + wrapped(0, 1, 0)}}},
      // kitty: the rewrapped content overflows; the cursor inside it keeps its old row.
      {"kitty, cursor on the first row, narrower",
       true,
       screenBytes(20, 10, 90, true),
       {{50, 30, 20, 0, grid(10, 20) + wrapped(0, 10, 1)}}},
      // kitty: a lower window keeps the last rows; the cursor inside them stays at the bottom.
      {"kitty, cursor on the first row, lower and taller",
       true,
       screenBytes(20, 5, 90, true),
       {{100, 12, 11, 0, grid(13, 20) + wrapped(0, 5, 0)},
        {100, 30, 11, 0, grid(13, 20) + wrapped(0, 5, 0)}}},
      // kitty: a cursor past the content goes right after it, its column kept.
      {"kitty, cursor below, narrower and lower",
       true,
       screenBytes(20, 9, 90, false),
       {{50, 30, 29, 49, grid(9, 20) + wrapped(0, 9, 1)},
        {50, 12, 11, 49, std::vector<std::string>{"F"} + wrapped(4, 9, 1)}}},
  };
  for (const Capture& c : captures) {
    SCOPED_TRACE(c.name);
    FakeTerminal term(100, 30, Reflow::Rewraps);
    if (c.kitty) term.rewrapLikeKitty();
    term.print(c.bytes);
    for (const After& a : c.steps) {
      SCOPED_TRACE(fmt::format("{}x{}", a.cols, a.rows));
      term.resizeTo(a.cols, a.rows);
      ASSERT_TRUE(term.read(std::nullopt));
      std::vector<std::string> starts;
      for (const std::string& r : term.visible()) starts.push_back(start(r));
      while (!starts.empty() && starts.back().empty()) starts.pop_back();
      EXPECT_EQ(starts, a.starts) << term.describe();
      EXPECT_EQ(term.cursorRow(), a.cursorRow) << term.describe();
      EXPECT_EQ(term.cursorCol(), a.cursorCol) << term.describe();
    }
  }
}

}  // namespace
}  // namespace keyloom::test
