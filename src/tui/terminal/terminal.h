#pragma once

// The terminal while a form runs: raw mode, hidden cursor and bracketed paste, each undone in
// reverse order on every way out, and signals turned into events through a self-pipe.

#include <signal.h>
#include <termios.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tui/terminal/size.h"
#include "tui/terminal/terminal_io.h"

namespace keyloom::tui {

// The window size of the terminal on `fd`; 80x24 when it is unknown or reported as 0x0.
Size windowSize(int fd);

// Catches signals for as long as it lives: each one caught is written to a pipe that a poll
// loop can watch. The handlers do nothing else. One watch at a time.
class SignalWatch {
 public:
  // Signals whose disposition was "ignore" stay ignored.
  static Result<std::unique_ptr<SignalWatch>> start(std::initializer_list<int> signals);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  int fd() const { return readFd_; }
  // The next caught signal, if any (never blocks).
  std::optional<int> take();
  bool watches(int sig) const;
  // Lets `sig` take its default action for a moment (to stop or to die by it).
  void setDefault(int sig);
  void reinstall(int sig);

 private:
  SignalWatch() = default;
  // Our handler for `sig`, in one call that also gives the disposition it replaces.
  bool install(int sig, struct sigaction* old);
  int readFd_ = -1;
  struct Saved {
    int sig;
    struct sigaction old;
  };
  std::vector<Saved> saved_;
};

class Terminal final : public TerminalIo {
 public:
  // Takes over the terminal: `in` goes to raw mode, `out` hides the cursor and turns bracketed
  // paste on. `ahead`, text printed before the form, goes out in the same write as the first
  // frame, with the line ends the terminal's own output processing would have given it.
  static Result<std::unique_ptr<Terminal>> open(int in, int out, std::string_view ahead = {});
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Result<Input> read(std::optional<Clock::Time> deadline) override;
  Size size() const override { return windowSize(out_); }
  Status write(std::string_view bytes) override;
  void restore() override;
  Status reenter() override;
  // When the system refuses to stop us (an orphaned process group), this simply returns.
  Status suspend() override;
  [[noreturn]] void dieBy(int sig) override;

 private:
  Terminal(int in, int out) : in_(in), out_(out) {}
  Status enter();
  void restoreTerminal();
  int in_;
  int out_;
  struct termios orig_ {};
  std::unique_ptr<SignalWatch> signals_;
  std::vector<std::function<void()>> undo_;  // terminal changes, undone from the back
  std::vector<int> early_;                   // signals read while suspending
  std::string entering_;  // what taking the terminal over sends, until the first write
  std::string ahead_;     // text printed before the form, as raw mode must send it
};

}  // namespace keyloom::tui
