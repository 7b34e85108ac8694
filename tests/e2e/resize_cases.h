#pragma once

// Resizing the window at every field of the key dialogue, shared by the runs in tmux (which
// rewraps rows on a resize) and in libvterm (which cuts them). A case walks the dialogue to one
// form, narrows the window and widens it again, and after each step the form must look exactly
// as it does when the dialogue is started at that size, with the program's output above it
// (the grid) directly above it, and nothing of the form left once the dialogue has ended.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "expect_ok.h"
#include "keys.h"
#include "steps.h"
#include "tui/drawing/width.h"
#include "tui/terminal/reflow.h"
#include "tui/terminal/replies.h"
#include "tui/terminal/size.h"
#include "wizard_home.h"

namespace keyloom::e2e::resize {

using Rows = std::vector<std::string>;
using tui::displayWidth;
using tui::rowsAfterRewrap;

// The window the way a test sees it. rows(): everything the terminal still holds, the rows
// scrolled off the top first, rows the terminal wrapped joined back.
class Window {
 public:
  virtual ~Window() = default;
  virtual Status send(std::string_view bytes) = 0;
  virtual Status resize(int cols, int rows) = 0;
  virtual Result<Rows> rows() = 0;
  virtual Status waitUntil(const std::function<bool(const Rows&)>& done, std::string_view what) = 0;
  virtual Result<int> waitExit() = 0;
  // Every byte the program has written to the terminal so far.
  virtual std::string output() = 0;
  // Where in rows() the window's own rows begin: what lies before is history, out of the
  // program's reach (a terminal that cannot tell gives 0, and all of it is checked).
  virtual std::size_t visibleStart(const Rows& rows) = 0;
  // The window's own rows, as it shows them.
  virtual Result<Rows> visibleRows() = 0;
  // The cursor's row in the window, where the terminal tells it.
  virtual std::optional<int> cursorRow() = 0;
  // Whether the form's first row, drawn as `form` with the cursor resting on row `cursorRow`,
  // stays on the screen when the window goes from `was` to `now`.
  virtual bool keepsForm(const Rows& /*form*/, int /*cursorRow*/, tui::Size /*was*/,
                         tui::Size /*now*/) {
    return true;
  }
};

// The rows `form` takes once rewrapped at `cols`.
inline int rewrappedRows(const Rows& form, int cols) {
  int n = 0;
  for (const std::string& r : form) n += rowsAfterRewrap(displayWidth(r), cols);
  return n;
}
using Start = std::function<Result<std::unique_ptr<Window>>(const Command&, int cols, int rows)>;

inline const std::string kEnter(keyBytes(Key::Enter));
inline const std::string kDown(keyBytes(Key::Down));

// Steps here wait for a row that starts with `waitFor`, its title, as far as the window
// shows it.

// Tall enough that the form, rewrapped at the narrowest width, stays below the top.
constexpr int kRows = 60;
constexpr int kStartCols = 100;
constexpr int kNarrowest = 12;

struct Size {
  int cols;
  int rows;
  auto operator<=>(const Size&) const = default;
};
inline std::string sizeName(Size s) {
  return fmt::format("{}x{}", s.cols, s.rows);
}
constexpr int kTableWidths[] = {120, 100, 80, 60, 40, 30, 25, 12};
constexpr int kTableHeights[] = {50, 24, 12};

// A walk through sizes that jumps straight from every width to every other, both ways, at the
// tallest height; then between every two heights, at a wide and a narrow width; then a few
// jumps that change both at once.
inline std::vector<Size> jumpTable() {
  std::vector<Size> out;
  const int n = static_cast<int>(std::size(kTableWidths));
  const int tall = kTableHeights[0];
  for (int i = 0; i < n; ++i) {
    out.push_back({kTableWidths[i], tall});
    for (int j = i + 1; j < n; ++j) {
      out.push_back({kTableWidths[j], tall});
      out.push_back({kTableWidths[i], tall});
    }
  }
  for (int cols : {80, 30}) {
    for (int a : kTableHeights) {
      for (int b : kTableHeights) {
        if (a == b) continue;
        out.push_back({cols, a});
        out.push_back({cols, b});
      }
    }
  }
  for (Size s : {Size{120, 50}, Size{12, 12}, Size{100, 24}, Size{25, 50}, Size{60, 12},
                 Size{40, 24}, Size{120, 12}, Size{30, 50}, Size{80, 24}}) {
    out.push_back(s);
  }
  // Two equal sizes in a row are no resize.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Sizes drawn from the table by `seed`.
inline std::vector<Size> randomSizes(unsigned seed, int count) {
  std::vector<Size> out;
  unsigned x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  while (static_cast<int>(out.size()) < count) {
    Size s{kTableWidths[next() % std::size(kTableWidths)],
           kTableHeights[next() % std::size(kTableHeights)]};
    if (out.empty() || out.back() != s) out.push_back(s);
  }
  return out;
}

// What a row shows of `text` in a window `cols` wide: all of it, or its first columns (the
// last column may hold a mark that the text goes on).
inline bool showsStartOf(const std::string& row, std::string_view text, int cols) {
  std::string head = tui::cutToWidth(text, std::max(1, cols - 1));
  return row.starts_with(head);
}

const std::vector<Step> kModulePath = {
    {"Pick a key slot", kDown + kEnter},
    {"What should this key do?", kEnter},
    {"Pick a module", kDown + kEnter},       // lights, music
    {"Pick a function from music", kEnter},  // play, stop
    {"playlist", kEnter + kEnter + kEnter},  // playlist, shuffle, volume: the defaults
    {"Pick an icon from", kEnter},           // the marker
    {"Icon filename", "custom.png" + kEnter},
    {"Write this key to config?", "y"},
    {"Add another key?", "n"},
};
const std::vector<Step> kCommandPath = {
    {"Pick a key slot", kDown + kEnter},
    {"What should this key do?", kDown + kEnter},
    {"Shell command", "open -a Firefox" + kEnter},
    {"Pick an icon from", kDown + kEnter},  // the marker, then alert.png
    {"Write this key to config?", "y"},
    {"Add another key?", "n"},
};

struct Case {
  const char* name;
  const std::vector<Step>* path;
  std::size_t at;  // the step whose form is resized
};
const std::vector<Case> kCases = {
    {"slot list", &kModulePath, 0},           {"action list", &kModulePath, 1},
    {"module list", &kModulePath, 2},         {"function list", &kModulePath, 3},
    {"parameter inputs", &kModulePath, 4},    {"shell command", &kCommandPath, 2},
    {"icon list", &kCommandPath, 3},          {"icon name input", &kModulePath, 6},
    {"yes/no confirmation", &kModulePath, 7},
};
constexpr int kWidths[] = {40, 30, kNarrowest, 120};

// Texts only a form shows, cut to what the narrowest window shows of them.
inline const std::vector<std::string>& formTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const char* t :
         {"Pick a key slot", "What should this key do?", "Pick a module", "Pick a function from",
          "Shell command", "Pick an icon from", "Icon filename", "Write this key to config?",
          "Add another key?", "[ Type a custom filename ]", "e.g. open -a Firefox"}) {
      out.push_back(tui::cutToWidth(t, kNarrowest - 1));
    }
    return out;
  }();
  return texts;
}

inline std::string frame(const Rows& rows) {
  std::string out;
  for (const std::string& r : rows) out += "|" + r + "\n";
  return out;
}

// The form: from the last row that starts like its title to the end.
inline std::optional<std::size_t> formStart(const Rows& rows, std::string_view title, int cols) {
  for (std::size_t i = rows.size(); i-- > 0;) {
    if (showsStartOf(rows[i], title, cols)) return i;
  }
  return std::nullopt;
}

// A form that scrolls by fields begins with the line of its "more" hint above the first field
// shown, blank while none lies above: the row where the form at `title` (in `rows`) begins.
inline std::size_t hintRowAbove(const Rows& rows, std::size_t title, std::size_t visible = 0) {
  const bool scrolls = std::any_of(
      rows.begin() + static_cast<std::ptrdiff_t>(title), rows.end(),
      [](const std::string& r) { return r.starts_with("  ↓ ") && r.find("more") != r.npos; });
  return scrolls && title > visible && rows[title - 1].empty() ? title - 1 : title;
}

// Whether a whole frame was drawn after byte `before` of `out`: a frame ends with the cursor
// where it rests (ESC 7, or ESC 8 after a picture); the erase after a resize does not.
inline bool redrawnSince(std::string out, std::size_t before) {
  if (out.ends_with(tui::kBackgroundQuery)) out.resize(out.size() - tui::kBackgroundQuery.size());
  return out.size() > before && (out.ends_with("\0337") || out.ends_with("\0338"));
}

class ResizeRun : protected WizardHome {
 public:
  // `rewraps`: a terminal that joins the rows it wrapped again once the window is wide enough.
  ResizeRun(Start start, bool rewraps) : start_(std::move(start)), rewraps_(rewraps) {}
  // `fresh` starts the windows that show how a form looks at a size from the start: any
  // terminal shows a form it drew at one size alike.
  ResizeRun(Start start, Start fresh, bool rewraps)
      : start_(std::move(start)), fresh_(std::move(fresh)), rewraps_(rewraps) {}

  void SetUpHome() {
    ASSERT_OK(makeHome());
    write(cfgPath_,
          "icons_dir: icons\nbrightness: 70\n\nkeys:\n  0:\n    command: set_status_of_the_team\n");
    write(regPath_,
          "modules:\n"
          "  music:\n"
          "    play:\n"
          "      exec: mpc play\n"
          "      params:\n"
          "        playlist: \"Songs for a long evening at home\"\n"
          "        volume: \"40\"\n"
          "        shuffle: \"on\"\n"
          "    stop:\n"
          "      exec: mpc stop\n"
          "  lights:\n"
          "    toggle:\n"
          "      exec: lights toggle\n");
    write(iconsDir_ + "/alert.png", "x");
  }

  Command command() const { return wizard({}, KEYLOOM_BIN, terminalEnv()); }

  // Step `i` of `path`: waits for its form, then (`answer`) types its keys.
  static Status step(Window& w, const std::vector<Step>& path, std::size_t i, int cols,
                     bool answer = true) {
    const std::string& form = path[i].waitFor;
    if (auto st =
            w.waitUntil([&](const Rows& rows) { return formStart(rows, form, cols).has_value(); },
                        fmt::format("the form \"{}\"", form));
        !st) {
      return st;
    }
    return answer ? w.send(path[i].keys) : Status{};
  }

  // Answers the steps before `upTo` and waits for the form of step `upTo`.
  // The form is then drawn in full: its title shows before the rest when the frame comes in
  // pieces (the grid and the first frame are one write, more than a pseudo-terminal passes at
  // once), and every frame ends by parking the cursor with the terminal's saved cursor.
  static void walk(Window& w, const std::vector<Step>& path, std::size_t upTo, int cols) {
    for (std::size_t i = 0; i < upTo; ++i) ASSERT_OK(step(w, path, i, cols));
    ASSERT_OK(step(w, path, upTo, cols, false));
    ASSERT_OK(w.waitUntil(
        [&](const Rows&) {
          std::string out = w.output();
          // The first frame is followed by the question for the background colour.
          if (out.ends_with(tui::kBackgroundQuery))
            out.resize(out.size() - tui::kBackgroundQuery.size());
          return out.ends_with("\0337") || out.ends_with("\0338");  // ESC 7, ESC 8
        },
        "the frame to end, the cursor parked"));
  }

  // The form of step `at` as it shows when the dialogue starts in a window of this size.
  Rows freshForm(const Case& c, int cols, int height = kRows) {
    auto w = (fresh_ ? fresh_ : start_)(command(), cols, height);
    EXPECT_OK(w);
    if (!w) return {};
    const std::string& title = (*c.path)[c.at].waitFor;
    walk(**w, *c.path, c.at, cols);
    auto rows = (*w)->rows();
    EXPECT_OK(rows);
    if (!rows) return {};
    auto at = formStart(*rows, title, cols);
    if (!at) return {};
    return Rows(rows->begin() + static_cast<std::ptrdiff_t>(*at), rows->end());
  }

  void run(const Case& c) {
    const std::vector<Step>& path = *c.path;
    const std::string& title = path[c.at].waitFor;
    // The forms as the same dialogue shows them from the start at each width.
    std::vector<Rows> fresh;
    for (int cols : kWidths) {
      fresh.push_back(freshForm(c, cols));
      ASSERT_FALSE(fresh.back().empty()) << "no form \"" << title << "\" at " << cols;
    }

    auto started = start_(command(), kStartCols, kRows);
    ASSERT_OK(started);
    Window& w = **started;
    walk(w, path, c.at, kStartCols);
    auto first = w.rows();
    ASSERT_OK(first);
    auto at = formStart(*first, title, kStartCols);
    ASSERT_TRUE(at);
    // What the program printed before the form: the grid and its legend.
    const Rows above(first->begin(), first->begin() + static_cast<std::ptrdiff_t>(*at));
    ASSERT_GE(above.size(), 3u) << frame(*first);

    for (std::size_t k = 0; k < std::size(kWidths); ++k) {
      const int cols = kWidths[k];
      SCOPED_TRACE(fmt::format("{} columns", cols));
      const std::size_t before = w.output().size();
      ASSERT_OK(w.resize(cols, kRows));
      // The frame may look as before the resize: wait for the redraw, lest it reach the
      // terminal only after the next resize.
      std::string mismatch;
      Status st = w.waitUntil(
          [&](const Rows& rows) {
            if (!redrawnSince(w.output(), before)) {
              mismatch = "no redraw yet";
              return false;
            }
            mismatch = checkForm(rows, title, cols, fresh[k], above);
            return mismatch.empty();
          },
          fmt::format("the form at {} columns, as a fresh start shows it, right below the grid",
                      cols));
      ASSERT_OK(st) << mismatch << "\nthe form from a fresh start:\n" << frame(fresh[k]);
    }

    // The rest of the dialogue, at the last width.
    const int cols = kWidths[std::size(kWidths) - 1];
    ASSERT_OK(w.send(path[c.at].keys));
    for (std::size_t i = c.at + 1; i < path.size(); ++i) ASSERT_OK(step(w, path, i, cols));
    auto code = w.waitExit();
    ASSERT_OK(code);
    EXPECT_EQ(*code, 0);
    auto last = w.rows();
    ASSERT_OK(last);
    checkEnd(*last, above, rewraps_);
  }

  // The form of `c` shown at the first size, then resized straight to each next one: after
  // each jump the form is as a fresh start at that size shows it, once, right below the grid.
  void runSizes(const Case& c, const std::vector<Size>& sizes) {
    const std::vector<Step>& path = *c.path;
    const std::string& title = path[c.at].waitFor;
    std::map<Size, Rows> fresh;
    for (Size s : sizes) {
      if (fresh.contains(s)) continue;
      fresh[s] = freshForm(c, s.cols, s.rows);
      ASSERT_FALSE(fresh[s].empty()) << "no form \"" << title << "\" at " << sizeName(s);
    }

    std::unique_ptr<Window> window;
    Rows above;
    // The dialogue at the form, in a window of size `s`.
    auto open = [&](Size s) {
      auto started = start_(command(), s.cols, s.rows);
      ASSERT_OK(started);
      window = std::move(*started);
      walk(*window, path, c.at, s.cols);
      auto first = window->rows();
      ASSERT_OK(first);
      auto at = formStart(*first, title, s.cols);
      ASSERT_TRUE(at);
      // What the program printed before the form: the grid and its legend.
      above.assign(first->begin(),
                   first->begin() + static_cast<std::ptrdiff_t>(hintRowAbove(*first, *at)));
      ASSERT_GE(above.size(), 3u) << frame(*first);
    };
    open(sizes[0]);
    if (testing::Test::HasFatalFailure()) return;

    std::string walked = sizeName(sizes[0]);
    int outOfReach = 0;
    for (std::size_t k = 1; k < sizes.size(); ++k) {
      const Size s = sizes[k];
      const Size was = sizes[k - 1];
      walked += " " + sizeName(s);
      SCOPED_TRACE("sizes " + walked);
      Window& w = *window;
      // A terminal that rewraps rows may push the form's first rows into its history when the
      // rewrapped form no longer fits, and a later size may bring them back, where no program
      // can reach them. Such a jump is skipped: the dialogue starts again at the new size.
      if (std::optional<int> row = w.cursorRow();
          row && !w.keepsForm(fresh[was], *row, {was.cols, was.rows}, {s.cols, s.rows})) {
        ++outOfReach;
        window.reset();
        open(s);
        if (testing::Test::HasFatalFailure()) return;
        continue;
      }
      const std::size_t before = w.output().size();
      ASSERT_OK(w.resize(s.cols, s.rows));
      ASSERT_OK(waitForRedraw(w, before, title, s.cols, fresh[s], above));
    }
    // Not a walk that proves nothing.
    EXPECT_LT(outOfReach, static_cast<int>(sizes.size()) / 2) << walked;
    Window& w = *window;

    const int cols = sizes.back().cols;
    ASSERT_OK(w.send(path[c.at].keys));
    for (std::size_t i = c.at + 1; i < path.size(); ++i) ASSERT_OK(step(w, path, i, cols));
    auto code = w.waitExit();
    ASSERT_OK(code);
    EXPECT_EQ(*code, 0);
  }

  // The form of `c` at `sizes[0]`, then every next size at once, as a window dragged to its
  // size changes: once the window keeps the last one, the form is there once, as a fresh start
  // at that size shows it, right below the grid, and the dialogue goes on.
  void runBurst(const Case& c, const std::vector<Size>& sizes) {
    const std::vector<Step>& path = *c.path;
    const std::string& title = path[c.at].waitFor;
    const Size last = sizes.back();
    const Rows fresh = freshForm(c, last.cols, last.rows);
    ASSERT_FALSE(fresh.empty());
    auto started = start_(command(), sizes[0].cols, sizes[0].rows);
    ASSERT_OK(started);
    Window& w = **started;
    walk(w, path, c.at, sizes[0].cols);
    auto first = w.rows();
    ASSERT_OK(first);
    auto at = formStart(*first, title, sizes[0].cols);
    ASSERT_TRUE(at);
    const Rows above(first->begin(),
                     first->begin() + static_cast<std::ptrdiff_t>(hintRowAbove(*first, *at)));
    const std::size_t before = w.output().size();
    for (std::size_t k = 1; k < sizes.size(); ++k)
      ASSERT_OK(w.resize(sizes[k].cols, sizes[k].rows));
    ASSERT_OK(waitForRedraw(w, before, title, last.cols, fresh, above));
    ASSERT_OK(w.send(path[c.at].keys));
    for (std::size_t i = c.at + 1; i < path.size(); ++i) ASSERT_OK(step(w, path, i, last.cols));
    auto code = w.waitExit();
    ASSERT_OK(code);
    EXPECT_EQ(*code, 0);
  }

  // Keys typed while the window changes size reach the input whole, in order, and nothing the
  // terminal answers is typed.
  void typeWhileResizing() {
    auto started = start_(command(), kStartCols, kRows);
    ASSERT_OK(started);
    Window& w = **started;
    walk(w, kCommandPath, 2, kStartCols);
    auto shows = [&](std::string_view text) {
      return w.waitUntil(
          [&](const Rows& rows) {
            return std::any_of(rows.begin(), rows.end(),
                               [&](const std::string& r) { return r.find(text) != r.npos; });
          },
          fmt::format("\"{}\" on the screen", text));
    };
    ASSERT_OK(w.send("open"));
    ASSERT_OK(shows("> open"));
    ASSERT_OK(w.resize(kNarrowest, kRows));
    ASSERT_OK(w.send(" -a X"));
    ASSERT_OK(w.resize(120, kRows));
    ASSERT_OK(shows("> open -a X"));
    ASSERT_OK(w.send(kEnter));
    for (std::size_t i = 3; i < kCommandPath.size(); ++i) ASSERT_OK(step(w, kCommandPath, i, 120));
    auto code = w.waitExit();
    ASSERT_OK(code);
    EXPECT_EQ(*code, 0);
    EXPECT_THAT(read(cfgPath_), ::testing::HasSubstr("    command: \"open -a X\"\n"));
  }

 protected:
  // Waits for the frame drawn after a resize (written after `before`) to show the form as `fresh`
  // does, once in the window, right below `above`.
  static Status waitForRedraw(Window& w, std::size_t before, std::string_view title, int cols,
                              const Rows& fresh, const Rows& above) {
    std::string mismatch;
    Status st = w.waitUntil(
        [&](const Rows& rows) {
          if (!redrawnSince(w.output(), before)) {
            mismatch = "no redraw yet";
            return false;
          }
          mismatch = checkForm(rows, title, cols, fresh, above, w.visibleStart(rows));
          if (!mismatch.empty()) return false;
          // The window shows the question once.
          auto shown = w.visibleRows();
          if (!shown) return false;
          int titles = 0;
          for (const std::string& r : *shown) titles += showsStartOf(r, title, cols);
          if (titles != 1) mismatch = fmt::format("{} titles in the window", titles);
          return titles == 1;
        },
        fmt::format("the form at {} columns, as a fresh start shows it, once, right below the "
                    "grid",
                    cols));
    if (!st) {
      return fail(fmt::format("{}\n{}\nthe form from a fresh start:\n{}", st.error().message(),
                              mismatch, frame(fresh)));
    }
    return {};
  }

  // Empty when `rows` end with the form as `fresh` shows it, with the program's output
  // (`above`, drawn before the first resize) right above it; else what differs.
  static std::string checkForm(const Rows& rows, std::string_view title, int cols,
                               const Rows& fresh, const Rows& above, std::size_t visible = 0) {
    auto at = formStart(rows, title, cols);
    if (!at) return "no form";
    Rows form(rows.begin() + static_cast<std::ptrdiff_t>(*at), rows.end());
    if (form != fresh) return "the form differs from a fresh start:\n" + frame(form);

    at = hintRowAbove(rows, *at, visible);
    // Right above the form, the last rows printed before it, whole or cut at a width the
    // window had: nothing of an old frame between them, and none of them erased.
    const std::size_t n =
        std::min<std::size_t>({5, above.size(), *at > visible ? *at - visible : 0});
    for (std::size_t i = 1; i <= n; ++i) {
      const std::string& want = above[above.size() - i];
      const std::string& got = rows[*at - i];
      if (want.empty() ? !got.empty() : got.empty() || !want.starts_with(got)) {
        return fmt::format("row {} above the form is \"{}\", not the program's \"{}\"", i, got,
                           want);
      }
    }
    return "";
  }

  // After the dialogue: no trace of a form anywhere, the grid still above the summary; `whole`:
  // every row printed before the first form is there as printed.
  static void checkEnd(const Rows& rows, const Rows& above, bool whole) {
    if (whole) {
      auto from = rows.begin();
      for (const std::string& a : above) {
        auto it = std::find(from, rows.end(), a);
        EXPECT_NE(it, rows.end()) << "no longer there: \"" << a << "\"\n" << frame(rows);
        if (it != rows.end()) from = it + 1;
      }
    }
    for (const std::string& t : formTexts()) {
      for (const std::string& r : rows) {
        EXPECT_EQ(r.find(t), std::string::npos) << "left on the screen: " << r << "\n"
                                                << frame(rows);
      }
    }
    std::string legend;
    for (const std::string& a : above) {
      if (!a.empty()) legend = a;
    }
    bool found = false;
    for (const std::string& r : rows) found = found || (!r.empty() && legend.starts_with(r));
    EXPECT_TRUE(found) << "the grid's last row \"" << legend << "\" is gone\n" << frame(rows);
  }

  Start start_;
  Start fresh_;
  bool rewraps_;
};

// A Start that opens a session with `open` and sees it through a `W`.
template <class W, class Open>
Start windowsOf(Open open) {
  return [open](const Command& cmd, int cols, int rows) -> Result<std::unique_ptr<Window>> {
    auto session = open(cmd, cols, rows);
    if (!session) return fail(session.error());
    return std::unique_ptr<Window>(new W(std::move(*session)));
  };
}

inline void runEveryCase(const Start& start, bool rewraps) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResizeRun run(start, rewraps);
    run.SetUpHome();
    run.run(c);
  }
}

}  // namespace keyloom::e2e::resize
