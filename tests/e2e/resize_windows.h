#pragma once

// The terminals the resize cases run in, seen as resize::Window: tmux and kitty, which rewrap
// rows on a resize (each its own way), and libvterm, which cuts them.

#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "kitty_session.h"
#include "pty_process.h"
#include "resize_cases.h"
#include "tmux_session.h"

namespace keyloom::e2e::resize {

class TmuxWindow : public Window {
 public:
  explicit TmuxWindow(std::unique_ptr<TmuxSession> s) : s_(std::move(s)) {}
  Status send(std::string_view bytes) override { return s_->send(bytes); }
  Status resize(int cols, int rows) override { return s_->resize(cols, rows); }
  Result<Rows> rows() override { return s_->lines(kAll); }
  Status waitUntil(const std::function<bool(const Rows&)>& done, std::string_view what) override {
    return s_->waitUntil(done, what, kDefaultTimeout, kAll);
  }
  Result<int> waitExit() override { return s_->waitExit(); }
  std::string output() override { return s_->output(); }
  // Joined rows do not tell where the window begins.
  std::size_t visibleStart(const Rows&) override { return 0; }
  Result<Rows> visibleRows() override { return s_->lines({.joined = true}); }
  std::optional<int> cursorRow() override {
    auto r = s_->cursorRow();
    if (!r) return std::nullopt;
    return *r;
  }
  // The cursor rests at the form's first row. A lower window loses the rows below the cursor
  // first, then the top ones go to the history; then the rows from the cursor's down are
  // rewrapped, blank ones included, and the window shows the last of them.
  bool keepsForm(const Rows& form, int row, tui::Size was, tui::Size now) override {
    int below = was.rows - 1 - row;
    if (now.rows < was.rows) {
      const int needed = was.rows - now.rows;
      const int eaten = std::min(needed, below);
      below -= eaten;
      row -= needed - eaten;
      if (row < 0) return false;
    } else {
      // At most: rows that come back from the history go above the cursor.
      below += now.rows - was.rows;
    }
    if (now.cols == was.cols) return true;
    int rows = 0;
    for (int i = 0; i <= below; ++i) {
      rows += i < static_cast<int>(form.size())
                  ? rowsAfterRewrap(displayWidth(form[static_cast<std::size_t>(i)]), now.cols)
                  : 1;
    }
    return rows <= now.rows;
  }

 private:
  // Shared by rows() and waitUntil(), so a condition is judged on the same kind of capture that
  // rows() returns.
  static constexpr Capture kAll{.history = true, .joined = true};
  std::unique_ptr<TmuxSession> s_;
};

class KittyWindow : public Window {
 public:
  explicit KittyWindow(std::unique_ptr<KittySession> s) : s_(std::move(s)) {}
  Status send(std::string_view bytes) override { return s_->send(bytes); }
  Status resize(int cols, int rows) override { return s_->resize(cols, rows); }
  Result<Rows> rows() override { return s_->lines(true); }
  Status waitUntil(const std::function<bool(const Rows&)>& done, std::string_view what) override {
    return s_->waitUntil(done, what, kKittyTimeout, true);
  }
  Result<int> waitExit() override { return s_->waitExit(kKittyTimeout); }
  std::string output() override { return s_->output(); }
  // Joined rows do not tell where the window begins.
  std::size_t visibleStart(const Rows&) override { return 0; }
  Result<Rows> visibleRows() override { return s_->lines(false); }
  std::optional<int> cursorRow() override {
    auto r = s_->cursorRow();
    if (!r) return std::nullopt;
    return *r;
  }
  // The cursor rests below the form; kitty keeps the last rows of what it holds, the form's
  // last one right above the cursor.
  bool keepsForm(const Rows& form, int, tui::Size, tui::Size now) override {
    return rewrappedRows(form, now.cols) <= now.rows - 1;
  }

 private:
  // kitty draws with software GL: slower than tmux on a loaded machine.
  static constexpr Millis kKittyTimeout{15000};
  std::unique_ptr<KittySession> s_;
};

class VtermWindow : public Window {
 public:
  explicit VtermWindow(std::unique_ptr<PtyProcess> p) : p_(std::move(p)) {}
  Status send(std::string_view bytes) override { return p_->send(bytes); }
  Status resize(int cols, int rows) override { return p_->resize(cols, rows); }
  Result<Rows> rows() override {
    p_->pump();
    return now();
  }
  Status waitUntil(const std::function<bool(const Rows&)>& done, std::string_view what) override {
    // The condition gets the trimmed rows of now(), the same form rows() returns.
    return p_->waitUntil([&] { return done(now()); }, what);
  }
  Result<int> waitExit() override {
    auto st = p_->waitExit();
    if (!st) return fail(st.error());
    // Folds a death by signal into one number, as shells do: SIGTERM, 15, gives 143.
    return st->exited ? st->code : 128 + st->signal;
  }
  std::string output() override {
    p_->pump();
    return p_->received();
  }
  std::size_t visibleStart(const Rows& rows) override {
    // With 30 lines in all and 24 in the window, history is 6. The caller's rows may have lost
    // trailing blanks, so if only 4 remain the result is 4, never an index past their end.
    const std::size_t history = p_->screen().allLines().size() - p_->screen().lines().size();
    return std::min(history, rows.size());
  }
  Result<Rows> visibleRows() override { return p_->screen().lines(); }
  std::optional<int> cursorRow() override { return std::nullopt; }

 private:
  Rows now() const {
    Rows rows = p_->screen().allLines();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  std::unique_ptr<PtyProcess> p_;
};

inline Start tmuxWindows() {
  return windowsOf<TmuxWindow>([](const Command& cmd, int cols, int rows) {
    return TmuxSession::start({.cmd = cmd, .cols = cols, .rows = rows});
  });
}

inline Start kittyWindows() {
  return windowsOf<KittyWindow>([](const Command& cmd, int cols, int rows) {
    return KittySession::start({.cmd = cmd, .cols = cols, .rows = rows});
  });
}

inline Start vtermWindows(bool answers = true) {
  // Captured by value because the returned launcher outlives this parameter.
  return windowsOf<VtermWindow>([answers](const Command& cmd, int cols, int rows) {
    return PtyProcess::start({.cmd = cmd, .cols = cols, .rows = rows, .answers = answers});
  });
}

// The cases' names as test names.
inline std::string caseName(std::size_t i) {
  std::string name = kCases[i].name;
  std::string out;
  bool up = true;
  for (char c : name) {
    // Drops punctuation and spaces, which GoogleTest does not accept in names, and capitalises
    // what follows: "key slot, 2nd" becomes "KeySlot2nd".
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      up = true;
      continue;
    }
    out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    up = false;
  }
  return out;
}

// A few seeds per case, the same every run; KEYLOOM_RESIZE_SEED adds one (to try others, or
// to run again the one a failure printed).
inline std::vector<unsigned> seeds(std::size_t caseIndex) {
  std::vector<unsigned> out;
  // Case 3 gets 301 and 302, so no two cases share a fixed seed.
  for (unsigned k = 1; k <= 2; ++k) out.push_back(static_cast<unsigned>(caseIndex) * 100 + k);
  if (const char* s = std::getenv("KEYLOOM_RESIZE_SEED")) out.push_back(std::stoul(s));
  return out;
}

}  // namespace keyloom::e2e::resize
