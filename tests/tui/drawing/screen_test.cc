#include "tui/drawing/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace keyloom::tui {
namespace {

using Lines = std::vector<std::string>;

TEST(ScreenTest, FirstDrawWritesEveryRowDownwardAndReturnsToTheFirst) {
  Screen s;
  // Back by a relative move, since the rows may have scrolled, and saved there.
  EXPECT_EQ(s.update({"a", "b", "c"}),
            "\r\x1b[Ka\r\n\r\x1b[Kb\r\n\r\x1b[Kc\x1b[2A\r\x1b"
            "7");
  EXPECT_EQ(s.rows(), 3);
}

TEST(ScreenTest, RedrawSendsOnlyChangedRows) {
  struct Case {
    Lines next;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, ""},
      {{"a", "b", "C"},
       "\n\n\rC\x1b"
       "8"},                       // down by line feeds, back to the saved place
      {{"A", "b", "c"}, "\rA\r"},  // on the first row: a return is enough
      {{"a", "B", "c"},
       "\n\rB\x1b"
       "8"},
      {{"A", "b", "C"},
       "\rA\n\n\rC\x1b"
       "8"},
      {{"a", "", "c"},
       "\n\r\x1b[K\x1b"
       "8"},  // narrower than before: cleared first
      {{"a", "bbb", "c"},
       "\n\rbbb\x1b"
       "8"},  // wider: written over
      // A new row below may scroll the terminal: back by a move, and saved again.
      {{"a", "b", "c", "d"},
       "\n\n\r\n\r\x1b[Kd\x1b[3A\r\x1b"
       "7"},
      {{"a", "b"},
       "\n\n\r\x1b[J\x1b"
       "8"},  // cleared from the first row no longer used
      {{"a"},
       "\n\r\x1b[J\x1b"
       "8"},
      {{}, "\r\x1b[J"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Screen s;
    s.update({"a", "b", "c"});
    EXPECT_EQ(s.update(cases[i].next), cases[i].bytes) << "case " << i;
    EXPECT_EQ(s.rows(), static_cast<int>(cases[i].next.size())) << "case " << i;
  }
}

TEST(ScreenTest, FarDownAMoveCostsLessThanLineFeeds) {
  Screen s;
  s.update({"a", "b", "c", "d", "e"});
  EXPECT_EQ(s.update({"a", "b", "c", "D", "e"}),
            "\n\n\n\rD\x1b"
            "8");
  EXPECT_EQ(s.update({"a", "b", "c", "D", "E"}),
            "\x1b[4B\rE\x1b"
            "8");
}

TEST(ScreenTest, ResetsGoOutInTheirShortestForm) {
  Screen s;
  EXPECT_EQ(s.update({"\x1b[1;94m> a\x1b[0m", "b\x1b[0m\x1b[0mc"}),
            "\r\x1b[K\x1b[1;94m> a\x1b[m\r\n\r\x1b[Kb\x1b[m\x1b[mc\x1b[A\r\x1b"
            "7");
  // What was drawn is compared as given.
  EXPECT_EQ(s.update({"\x1b[1;94m> a\x1b[0m", "b\x1b[0m\x1b[0mc"}), "");
}

TEST(ScreenTest, EraseClearsFromTheFirstRow) {
  Screen s;
  EXPECT_EQ(s.erase(), "");
  s.update({"a", "b", "c"});
  EXPECT_EQ(s.erase(), "\r\x1b[J");
  EXPECT_EQ(s.rows(), 0);
  EXPECT_EQ(s.erase(), "");
  // After an erase everything is drawn again from the first row, still the saved place.
  EXPECT_EQ(s.update({"a"}), "\r\x1b[Ka\r");
}

TEST(ScreenTest, RestartForgetsTheSavedPlace) {
  Screen s;
  s.update({"a", "b"});
  EXPECT_EQ(s.restart(), "\r\x1b[J");
  // Everything again, and the place saved anew: the window's change may have moved it.
  EXPECT_EQ(s.update({"a"}),
            "\r\x1b[Ka\r\x1b"
            "7");
}

TEST(ScreenTest, GrowingAfterShrinkingAddsRowsBelow) {
  Screen s;
  s.update({"a", "b", "c"});
  s.update({"a"});
  EXPECT_EQ(s.update({"a", "b", "c"}),
            "\r\n\r\x1b[Kb\r\n\r\x1b[Kc\x1b[2A\r\x1b"
            "7");
}

TEST(ScreenTest, ScrolledBlockIsMovedByTheTerminal) {
  Screen s;
  s.update({"title", "o1", "o2", "o3", "o4", "o5", "help"});
  // The window went one down: o1 leaves at the top, o6 comes in at the bottom.
  EXPECT_EQ(s.update({"title", "o2", "o3", "o4", "o5", "o6", "help"}),
            "\n\x1b[M\x1b[4B\x1b[L\ro6\x1b"
            "8");
  // And back up.
  EXPECT_EQ(s.update({"title", "o1", "o2", "o3", "o4", "o5", "help"}),
            "\x1b[5B\x1b[M\x1b[4A\x1b[L\ro1\x1b"
            "8");
}

// A terminal that understands what the screen sends, and nothing else.
class FakeTerminal {
 public:
  FakeTerminal(int height, int origin) : rows_(height), row_(origin), origin_(origin) {}
  void apply(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\r') {
        col0_ = true;
        ++i;
      } else if (bytes[i] == '\n') {
        if (row_ + 1 == static_cast<int>(rows_.size())) {
          rows_.erase(rows_.begin());
          rows_.emplace_back();
          --origin_;
        } else {
          ++row_;
        }
        ++i;
      } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '7') {
        // The saved cursor is a place on the screen: rows that scroll leave it behind.
        saved_ = {row_, col0_};
        i += 2;
      } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '8') {
        ASSERT_TRUE(saved_) << "a cursor restored that was never saved";
        row_ = saved_->first;
        col0_ = saved_->second;
        i += 2;
      } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        int n = 0;
        bool any = false;
        while (j < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[j]))) {
          n = n * 10 + (bytes[j++] - '0');
          any = true;
        }
        if (!any) n = 1;
        char op = bytes[j];
        i = j + 1;
        const int h = static_cast<int>(rows_.size());
        switch (op) {
          case 'A':
            row_ = std::max(0, row_ - n);
            break;
          case 'B':
            row_ = std::min(h - 1, row_ + n);
            break;
          case 'K':
            ASSERT_TRUE(col0_) << "a clear not at the start of a row";
            rows_[row_].clear();
            break;
          case 'J':
            ASSERT_TRUE(col0_);
            for (int r = row_; r < h; ++r) rows_[r].clear();
            break;
          case 'M':
            rows_.erase(rows_.begin() + row_);
            rows_.emplace_back();
            break;
          case 'L':
            rows_.insert(rows_.begin() + row_, std::string());
            rows_.pop_back();
            break;
          default:
            FAIL() << "unexpected CSI " << op;
        }
      } else {
        // Text overwrites a row from its start; what lay beyond it stays.
        ASSERT_TRUE(col0_) << "text written in the middle of a row";
        std::size_t j = bytes.find_first_of("\r\n\x1b", i);
        if (j == std::string::npos) j = bytes.size();
        std::string text = bytes.substr(i, j - i);
        const std::string& old = rows_[row_];
        rows_[row_] = old.size() > text.size() ? text + old.substr(text.size()) : text;
        col0_ = false;
        i = j;
      }
    }
  }
  // Rows from where the form began, blank past the bottom.
  std::vector<std::string> form(std::size_t n) const {
    std::vector<std::string> out(n);
    for (std::size_t r = 0; r < n && origin_ + r < rows_.size(); ++r) out[r] = rows_[origin_ + r];
    return out;
  }
  const std::vector<std::string>& rows() const { return rows_; }
  int rowInForm() const { return row_ - origin_; }
  bool atRowStart() const { return col0_; }

 private:
  std::vector<std::string> rows_;
  int row_;
  int origin_;
  bool col0_ = true;
  std::optional<std::pair<int, bool>> saved_;
};

TEST(ScreenTest, AnyRedrawShowsTheFrameAndNothingElse) {
  std::mt19937 rng(7);
  for (int run = 0; run < 200; ++run) {
    // Half the runs start near the bottom, where new rows scroll the terminal.
    FakeTerminal term(40, run % 2 ? 5 : 34);
    Screen s;
    std::vector<std::string> frame;
    for (int step = 0; step < 30; ++step) {
      // Mostly scroll-like changes of the last frame, sometimes a fresh one.
      std::vector<std::string> next = frame;
      switch (rng() % 5) {
        case 0:
          next.assign(rng() % 12, "");
          for (auto& l : next) l = std::string(1, static_cast<char>('a' + rng() % 4));
          break;
        case 1:
          if (!next.empty()) next.erase(next.begin() + rng() % next.size());
          if (next.size() < 12) next.push_back(fmt::format("n{}", step));
          break;
        case 2:
          if (next.size() < 12) {
            next.insert(next.begin() + (next.empty() ? 0 : rng() % next.size()),
                        fmt::format("i{}", step));
          }
          if (next.size() > 1) next.pop_back();
          break;
        case 3:
          if (!next.empty()) next[rng() % next.size()] = fmt::format("c{}", step);
          break;
        default:
          if (next.size() > 2) std::rotate(next.begin() + 1, next.begin() + 2, next.end());
      }
      term.apply(s.update(next));
      if (testing::Test::HasFatalFailure()) return;
      frame = next;
      ASSERT_EQ(term.form(frame.size()), frame) << "run " << run << " step " << step;
      // The cursor rests at the start of the form's first row, whatever scrolled.
      ASSERT_EQ(term.rowInForm(), 0) << "run " << run << " step " << step;
      ASSERT_TRUE(term.atRowStart()) << "run " << run << " step " << step;
      for (std::size_t r = frame.size(); r < 20; ++r) {
        ASSERT_EQ(term.form(20)[r], "") << "run " << run << " step " << step;
      }
    }
    term.apply(s.erase());
    EXPECT_EQ(term.form(20), std::vector<std::string>(20));
  }
}

}  // namespace
}  // namespace keyloom::tui
