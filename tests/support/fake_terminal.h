#pragma once

// A terminal for unit tests of the form loop: a screen that understands what forms send, a
// window that changes size either the way xterm and libvterm do (rows cut at the new width) or
// the way tmux and VTE do (rows rewrapped, and joined again when the window widens), and input
// scripted on a clock of its own. Tests check what the screen shows, not the bytes alone.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/terminal/clock.h"
#include "tui/terminal/reflow.h"
#include "tui/terminal/terminal_io.h"

namespace keyloom::test {

class FakeClock final : public tui::Clock {
 public:
  Time now() const override { return now_; }
  void set(Time t) {
    if (t > now_) now_ = t;
  }
  void advance(std::chrono::milliseconds d) { now_ += d; }

 private:
  Time now_{std::chrono::hours(1)};
};

using tui::Reflow;  // Cuts or Rewraps

class FakeTerminal final : public tui::TerminalIo {
 public:
  FakeTerminal(int cols, int rows, Reflow reflow);
  // Rewraps as kitty does rather than as tmux: the screen's lines up to the last one with
  // content are rewrapped and the window shows them from the top while they fit, else the last
  // of them (a lower window too; a taller one brings nothing back); a cursor past the content
  // goes right after it, one inside it keeps the row it had among them.
  void rewrapLikeKitty() {
    reflow_ = Reflow::Rewraps;
    kitty_ = true;
  }

  // ---- input, in order: each comes `after` the one before it ----------------------------
  void type(std::string bytes, std::chrono::milliseconds after = {});
  // The window takes this size, then the program gets SIGWINCH.
  void resizeTo(int cols, int rows, std::chrono::milliseconds after = {});
  void signal(int sig, std::chrono::milliseconds after = {});
  // Runs `f` when the program reads past everything scripted before it: what the screen shows
  // then is what the program made of it. A check some time `after` a resize sees the frame
  // drawn once the window kept its size.
  void check(std::function<void()> f, std::chrono::milliseconds after = {});
  // Answers cursor position questions (CSI 6n) on the screen's own input.
  void answerCursorQuestions(bool on) { answers_ = on; }
  bool scriptDone() const { return script_.empty(); }
  // Time the program spends away from the terminal (between two forms, say). Bytes scripted to
  // come meanwhile while the terminal is not raw are echoed, as a terminal's line discipline
  // does ("^[" for Esc), and still wait to be read.
  void passTime(std::chrono::milliseconds d);
  const std::string& echoed() const { return echoed_; }

  // ---- the screen -------------------------------------------------------------------------
  // What a program printed before a form, as a shell would show it.
  void print(std::string_view text) { apply(text); }
  // The rows of the window, without trailing blanks.
  std::vector<std::string> visible() const;
  // Rows scrolled off the top, then the visible ones; rows the terminal wrapped stay apart.
  std::vector<std::string> all() const;
  std::string describe() const;
  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }
  // Rows a change of size pushed into the history, as they were: out of the program's reach,
  // and brought back by a later change that makes room.
  const std::vector<std::string>& pushedByResize() const { return pushed_; }
  // Sequences this screen does not know, as they came.
  const std::vector<std::string>& unknown() const { return unknown_; }

  // ---- what the program did ---------------------------------------------------------------
  const std::string& written() const { return written_; }
  bool raw() const { return raw_; }
  bool cursorHidden() const { return cursorHidden_; }
  int suspends() const { return suspends_; }
  std::optional<int> diedBy() const { return died_; }
  FakeClock& clock() { return clock_; }

  // ---- TerminalIo --------------------------------------------------------------------------
  Result<Input> read(std::optional<tui::Clock::Time> deadline) override;
  Status write(std::string_view bytes) override;
  tui::Size size() const override { return {cols_, rows_}; }
  void restore() override;
  Status reenter() override;
  Status suspend() override;
  void dieBy(int sig) override;

 private:
  struct Row {
    std::vector<std::string> cells;  // one character each
    bool wrapped = false;            // continues on the next row
  };
  struct Scripted {
    tui::Clock::Time at{};
    enum class Kind { Bytes, Resize, Signal, Check } kind = Kind::Bytes;
    std::string bytes;
    std::function<void()> check;
    int cols = 0, rows = 0, signal = 0;
  };
  void add(Scripted s, std::chrono::milliseconds after);
  void apply(std::string_view bytes);
  void csi(std::string_view params, char final);
  void put(std::string ch);
  void lineFeed();
  void resizeScreen(int cols, int rows);
  void resizeLikeKitty(int cols, int rows);
  Row& at(int r) { return screen_[static_cast<std::size_t>(r)]; }
  static std::string text(const Row& r);

  FakeClock clock_;
  int cols_, rows_;
  Reflow reflow_;
  bool kitty_ = false;
  std::vector<Row> history_;
  std::vector<Row> screen_;
  int row_ = 0, col_ = 0;
  bool pendingWrap_ = false;
  std::optional<std::pair<int, int>> saved_;
  std::deque<Scripted> script_;
  tui::Clock::Time last_;
  std::string replies_;
  bool answers_ = true;
  std::string written_;
  std::string echoed_;
  std::string partial_;  // a sequence cut between two writes
  std::vector<std::string> unknown_;
  std::vector<std::string> pushed_;
  bool raw_ = false;
  bool cursorHidden_ = false;
  int suspends_ = 0;
  std::optional<int> died_;
};

}  // namespace keyloom::test
