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

// The cursor resting below the form, as kitty needs it; most of the bytes below are for it.
Screen below() {
  Screen s;
  s.setRest(Rest::Below);
  return s;
}

TEST(ScreenTest, RestingAtTheFirstRowGoesBackThereAfterEveryFrame) {
  Screen s;
  EXPECT_EQ(s.rest(), Rest::FirstRow);
  // Drawn downward, then back up to the first row's start, saved there.
  EXPECT_EQ(s.update({"a", "b", "c"}, 10),
            "\r\x1b[Ka\r\n\r\x1b[Kb\r\n\r\x1b[Kc\x1b[2A\r\x1b"
            "7");
  EXPECT_EQ(s.cursorRow(), 0);
  // A row changed: there and back to the saved place.
  EXPECT_EQ(s.update({"a", "B", "c"}, 10),
            "\n\rB\x1b"
            "8");
  // A new row may scroll the window: back by a move, saved again.
  EXPECT_EQ(s.update({"a", "B", "c", "d"}, 10),
            "\n\n\r\n\r\x1b[Kd\x1b[3A\r\x1b"
            "7");
  // Fewer rows: cleared below the last one.
  EXPECT_EQ(s.update({"a"}, 10),
            "\n\r\x1b[J\x1b[A\r\x1b"
            "7");
  // After a resize the cursor stands where the form began: cleared from there.
  EXPECT_EQ(s.restartAbove(0), "\r\x1b[C\x1b[J\r\x1b[K");
  EXPECT_EQ(s.erase(), "");
}

TEST(ScreenTest, FirstDrawWritesEveryRowDownwardAndParksBelow) {
  Screen s = below();
  // Parked on a row of its own below the form, at the right edge, and saved there.
  EXPECT_EQ(s.update({"a", "b", "c"}, 10),
            "\r\x1b[Ka\r\n\r\x1b[Kb\r\n\r\x1b[Kc\r\n\x1b[K\x1b[10C\x1b"
            "7");
  EXPECT_EQ(s.rows(), 3);
  EXPECT_EQ(s.parked(), (Parked{{1, 1, 1}, 10}));
}

TEST(ScreenTest, RedrawSendsOnlyChangedRows) {
  struct Case {
    Lines next;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {{"a", "b", "c"}, ""},
      {{"a", "b", "C"},
       "\x1b[A\rC\x1b"
       "8"},  // back to the saved place
      {{"A", "b", "c"},
       "\x1b[3A\rA\x1b"
       "8"},
      {{"a", "B", "c"},
       "\x1b[2A\rB\x1b"
       "8"},
      {{"A", "b", "C"},
       "\x1b[3A\rA\n\n\rC\x1b"
       "8"},  // down by line feeds
      {{"a", "", "c"},
       "\x1b[2A\r\x1b[K\x1b"
       "8"},  // narrower than before: cleared first
      {{"a", "bbb", "c"},
       "\x1b[2A\rbbb\x1b"
       "8"},  // wider: written over
      // A new row on the parking row, and a parking row below it, which may scroll.
      {{"a", "b", "c", "d"},
       "\r\x1b[Kd\r\n\x1b[K\x1b[10C\x1b"
       "7"},
      // Cleared from the first row no longer used, which is where the cursor parks.
      {{"a", "b"},
       "\x1b[A\r\x1b[J\x1b[10C\x1b"
       "7"},
      {{"a"},
       "\x1b[2A\r\x1b[J\x1b[10C\x1b"
       "7"},
      {{},
       "\x1b[3A\r\x1b[C\x1b[J\r\x1b[K\x1b[10C\x1b"
       "7"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Screen s = below();
    s.update({"a", "b", "c"}, 10);
    EXPECT_EQ(s.update(cases[i].next, 10), cases[i].bytes) << "case " << i;
    EXPECT_EQ(s.rows(), static_cast<int>(cases[i].next.size())) << "case " << i;
  }
}

TEST(ScreenTest, ANewWidthParksAtItsEdge) {
  Screen s = below();
  s.update({"a", "b"}, 10);
  EXPECT_EQ(s.update({"a", "b"}, 20),
            "\x1b[20C\x1b"
            "7");
  EXPECT_EQ(s.parked().cols, 20);
}

TEST(ScreenTest, FarDownAMoveCostsLessThanLineFeeds) {
  Screen s = below();
  s.update({"a", "b", "c", "d", "e"}, 10);
  EXPECT_EQ(s.update({"A", "b", "c", "d", "E"}, 10),
            "\x1b[5A\rA\x1b[4B\rE\x1b"
            "8");
  EXPECT_EQ(s.update({"A", "b", "C", "d", "E"}, 10),
            "\x1b[3A\rC\x1b"
            "8");
}

TEST(ScreenTest, ResetsGoOutInTheirShortestForm) {
  Screen s = below();
  EXPECT_EQ(s.update({"\x1b[1;94m> a\x1b[0m", "b\x1b[0m\x1b[0mc"}, 10),
            "\r\x1b[K\x1b[1;94m> a\x1b[m\r\n\r\x1b[Kb\x1b[m\x1b[mc\r\n\x1b[K\x1b[10C\x1b"
            "7");
  // What was drawn is compared as given.
  EXPECT_EQ(s.update({"\x1b[1;94m> a\x1b[0m", "b\x1b[0m\x1b[0mc"}, 10), "");
  // The saved cursor brings back the plain look it was saved with: no reset just before it.
  EXPECT_EQ(s.update({"  a", "\x1b[1;94m> b\x1b[0m"}, 10),
            "\x1b[2A\r  a\n\r\x1b[1;94m> b\x1b"
            "8");
  // A reset before more text stays.
  EXPECT_EQ(s.update({"\x1b[1;94m> a\x1b[0m", "  b"}, 10),
            "\x1b[2A\r\x1b[1;94m> a\x1b[m\n\r  b\x1b"
            "8");
}

TEST(ScreenTest, EraseClearsFromTheFirstRow) {
  Screen s = below();
  EXPECT_EQ(s.erase(), "");
  s.update({"a", "b", "c"}, 10);
  EXPECT_EQ(s.erase(), "\x1b[3A\r\x1b[C\x1b[J\r\x1b[K");
  EXPECT_EQ(s.rows(), 0);
  EXPECT_EQ(s.erase(), "");
  // After an erase everything is drawn again from the first row.
  EXPECT_EQ(s.update({"a"}, 10),
            "\r\x1b[Ka\r\n\x1b[K\x1b[10C\x1b"
            "7");
}

TEST(ScreenTest, RestartGoesUpAsToldAndDrawsEverythingAgain) {
  Screen s = below();
  s.update({"a", "b"}, 10);
  EXPECT_EQ(s.restartAbove(5), "\x1b[5A\r\x1b[C\x1b[J\r\x1b[K");
  EXPECT_EQ(s.rows(), 0);
  EXPECT_EQ(s.update({"a"}, 12),
            "\r\x1b[Ka\r\n\x1b[K\x1b[12C\x1b"
            "7");
  EXPECT_EQ(s.restartAbove(1), "\x1b[A\r\x1b[C\x1b[J\r\x1b[K");
  s.update({"a"}, 12);
  EXPECT_EQ(s.restartAbove(0), "\r\x1b[C\x1b[J\r\x1b[K");
}

TEST(ScreenTest, GrowingAfterShrinkingUsesTheRowsItHas) {
  Screen s = below();
  s.update({"a", "b", "c"}, 10);
  s.update({"a"}, 10);
  EXPECT_EQ(s.update({"a", "b", "c"}, 10),
            "\r\x1b[Kb\n\r\x1b[Kc\n\x1b[10C\x1b"
            "7");
}

TEST(ScreenTest, ARowIsWrittenOnlyWhereItChanged) {
  // A list row beside a pane that did not change: only the list's part is written.
  const std::string pane = "   │ this key is free";
  const std::string row = "  0    (occupied)  \x1b[2m│\x1b[0m ";
  struct Case {
    std::string was, now, bytes;
  };
  const std::vector<Case> cases = {
      // Its reset is left to the saved cursor, which brings the plain look back.
      {"  4    (free)" + pane, "\x1b[1m> 4    (free)\x1b[0m" + pane, "\r\x1b[1m> 4    (free)"},
      {"\x1b[1m> 4    (free)\x1b[0m" + pane, "  4    (free)" + pane, "\r  4    (free)"},
      // A colour still in force where the tail starts: written whole.
      {"  4    (free)" + pane, "\x1b[1m> 4    (free)" + pane, "\r\x1b[1m> 4    (free)" + pane},
      // The tail moved: written whole.
      {"  4   (free)" + pane, "  44    (free)" + pane, "\r  44    (free)" + pane},
      // A short common end is not worth finding.
      {"abc xyz", "abd xyz", "\rabd xyz"},
      // A pane beside a list row that did not change, or a help line that gained a hint:
      // written from the first change.
      {row + "Free: nothing is bound", row + "command: echo", "\x1b[22G\x1b[Kcommand: echo"},
      {row, row + "icon: gone.png", "\x1b[22Gicon: gone.png"},
      // Plain spaces over the blank cells past the old text are not sent.
      {"", std::string(20, ' ') + "x y z", "\x1b[21Gx y z"},
      // The look in force where the change starts is set again.
      {"\x1b[2mmove · filter · quit\x1b[0m", "\x1b[2mmove · filter · remove · quit\x1b[0m",
       "\x1b[17G\x1b[2mremove · quit"},
      // Not worth a move: written whole.
      {"abc", "abd", "\rabd"},
      // A sequence whose state is not known here ends the head.
      {"\x1b]8;;x\x1b\\link text and more", "\x1b]8;;x\x1b\\link text and less",
       "\r\x1b]8;;x\x1b\\link text and less"},
  };
  for (const Case& c : cases) {
    Screen s = below();
    s.update({c.was}, 80);
    // Up from the parked cursor to the row, and back to it after.
    EXPECT_EQ(s.update({c.now}, 80), "\x1b[A" + c.bytes +
                                         "\x1b"
                                         "8")
        << c.now;
    EXPECT_EQ(s.drawn(), std::vector<std::string>{c.now});
  }
}

// A row that gained only plain blanks past its end (a picture's reserved cells), or lost a
// look nothing is drawn in, shows as it did: no move to it, nothing written, only its record.
TEST(ScreenTest, ARowThatLooksTheSameIsNotVisited) {
  const std::string rule = "  4    (free)  \x1b[2m│\x1b[0m";
  Screen s = below();
  s.update({"title", rule, rule, "help"}, 80);
  EXPECT_EQ(s.update({"title", rule + std::string(21, ' '), rule, "help"}, 80), "");
  EXPECT_EQ(s.drawn()[1], rule + std::string(21, ' '));
  // When they go, what a picture may have drawn over them is cleared; the row beside it that
  // changed is written from its change.
  EXPECT_EQ(s.update({"title", rule, rule, "help!"}, 80),
            "\x1b[3A\x1b[17G\x1b[K\n\n\x1b[5G!\x1b"
            "8");
  EXPECT_EQ(s.drawn()[1], rule);
}

TEST(ScreenTest, ScrolledBlockIsMovedByTheTerminal) {
  Screen s = below();
  s.update({"title", "o1", "o2", "o3", "o4", "o5", "help"}, 10);
  // The window went one down: o1 leaves at the top, o6 comes in at the bottom.
  EXPECT_EQ(s.update({"title", "o2", "o3", "o4", "o5", "o6", "help"}, 10),
            "\x1b[6A\x1b[M\x1b[4B\x1b[L\ro6\x1b"
            "8");
  // And back up.
  EXPECT_EQ(s.update({"title", "o1", "o2", "o3", "o4", "o5", "help"}, 10),
            "\x1b[2A\x1b[M\x1b[4A\x1b[L\ro1\x1b"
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
        col_ = 0;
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
        col_ = col0_ ? 0 : -1;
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
          case 'C':
            col_ = col_ >= 0 ? col_ + n : -1;
            col0_ = false;
            break;
          case 'G':
            col_ = n - 1;
            col0_ = col_ == 0;
            break;
          case 'K':
            ASSERT_GE(col_, 0) << "a clear where the column is not known";
            rows_[row_].resize(std::min(rows_[row_].size(), static_cast<std::size_t>(col_)));
            break;
          case 'J':
            // From the cursor's column: what lies before it on its row stays.
            ASSERT_GE(col_, 0);
            rows_[row_].resize(std::min(rows_[row_].size(), static_cast<std::size_t>(col_)));
            for (int r = row_ + 1; r < h; ++r) rows_[r].clear();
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
        // Text overwrites a row from the cursor's column (blank cells up to it where the row
        // is shorter); what lay beyond it stays.
        ASSERT_GE(col_, 0) << "text written where the column is not known";
        std::size_t j = bytes.find_first_of("\r\n\x1b", i);
        if (j == std::string::npos) j = bytes.size();
        const std::string text = bytes.substr(i, j - i);
        std::string& row = rows_[row_];
        const auto at = static_cast<std::size_t>(col_);
        if (row.size() < at + text.size()) row.resize(at + text.size(), ' ');
        row.replace(at, text.size(), text);
        col0_ = false;
        col_ += static_cast<int>(text.size());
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
  int col_ = 0;  // the cursor's column where known, else -1
  std::optional<std::pair<int, bool>> saved_;
};

TEST(ScreenTest, AnyRedrawShowsTheFrameAndNothingElse) {
  std::mt19937 rng(7);
  for (int run = 0; run < 200; ++run) {
    // Half the runs start near the bottom, where new rows scroll the terminal.
    FakeTerminal term(40, run % 2 ? 5 : 34);
    Screen s;
    const Rest rest = run % 4 < 2 ? Rest::FirstRow : Rest::Below;
    s.setRest(rest);
    std::vector<std::string> frame;
    for (int step = 0; step < 30; ++step) {
      // Mostly scroll-like changes of the last frame, sometimes a fresh one.
      std::vector<std::string> next = frame;
      switch (rng() % 6) {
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
        case 4:
          // A row whose head stays and whose tail changes, as beside a pane.
          if (!next.empty()) {
            std::string& l = next[rng() % next.size()];
            l = fmt::format("{:<12}{}", l.substr(0, std::min<std::size_t>(l.size(), rng() % 14)),
                            std::string(rng() % 6, static_cast<char>('p' + rng() % 3)));
          }
          break;
        default:
          if (next.size() > 2) std::rotate(next.begin() + 1, next.begin() + 2, next.end());
      }
      term.apply(s.update(next, 10));
      if (testing::Test::HasFatalFailure()) return;
      frame = next;
      // Blank cells and spaces look alike.
      auto shown = [](std::vector<std::string> rows) {
        for (auto& r : rows) r.erase(r.find_last_not_of(' ') + 1);
        return rows;
      };
      ASSERT_EQ(shown(term.form(frame.size())), shown(frame)) << "run " << run << " step " << step;
      // The cursor rests at the first row or below the form, whatever scrolled.
      ASSERT_EQ(term.rowInForm(), rest == Rest::FirstRow ? 0 : static_cast<int>(frame.size()))
          << "run " << run << " step " << step;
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
