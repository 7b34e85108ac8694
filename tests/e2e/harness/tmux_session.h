#pragma once

// Runs a program inside tmux, a terminal that rewraps its lines when the window changes
// width, and reads the pane as tmux shows it.
//
//   auto t = TmuxSession::start({.cmd = {.argv = {PROGRAMS_DIR "/form_demo", "confirm"}}});
//   ASSERT_OK(t);
//   ASSERT_OK((*t)->waitForText("Yes"));
//   ASSERT_OK((*t)->resize(30, 24));
//   ASSERT_OK((*t)->press(Key::Enter));
//   auto code = (*t)->waitExit();
//
// Each session has its own server on a private socket, started with no configuration file and
// a fixed TERM, so nothing of the user's tmux matters; the pane stays after the program ends so
// that its last screen and exit status can be read. Every wait polls the pane until the
// condition holds or the timeout passes; a failed wait returns an error holding the pane.
// Without tmux installed, start() fails saying so.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "keys.h"
#include "process.h"
#include "temp_dir.h"

namespace keyloom::e2e {

struct TmuxOptions {
  // Run as given: only its own environment changes apply, over a base with TERM set to `term`.
  Command cmd{};
  int cols = 80;
  int rows = 24;
  std::string term = "tmux-256color";
};

// What to read of the pane.
struct Capture {
  bool history = false;  // the rows scrolled off the top too, oldest first
  bool joined = false;   // rows the terminal wrapped joined back into their lines
  bool escapes = false;  // colours and attributes as escape sequences
};

class TmuxSession {
 public:
  static Result<std::unique_ptr<TmuxSession>> start(TmuxOptions options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Input, byte for byte, as the terminal would send it for the keys typed.
  Status send(std::string_view bytes);
  Status press(Key key, int times = 1);
  // The window's new size; tmux rewraps the pane and sends SIGWINCH to the program.
  Status resize(int cols, int rows);
  // The row of the cursor in the window, from 0.
  Result<int> cursorRow() const;

  // The pane's rows, trailing blanks cut and trailing empty rows dropped.
  Result<std::vector<std::string>> lines(Capture what = {}) const;

  // Waits. `what` names the condition in the failure message.
  Status waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                   std::string_view what, Millis timeout = kDefaultTimeout, Capture from = {});
  Status waitForText(std::string_view text, Millis timeout = kDefaultTimeout);
  Status waitForNoText(std::string_view text, Millis timeout = kDefaultTimeout);
  // Every byte the program has written to the pane so far (tmux copies it to a file as it
  // reads it, after updating the pane).
  std::string output() const;
  // Until the program ends; its exit code (128 + n for a signal n).
  Result<int> waitExit(Millis timeout = kDefaultTimeout);

  // The pane with its history, framed, and the last keys sent, for failure messages.
  std::string describe() const;

 private:
  TmuxSession(TempDir dir, TmuxOptions options);
  // One tmux command against this session's server; its standard output.
  Result<std::string> tmux(std::vector<std::string> args) const;

  TempDir dir_;
  TmuxOptions options_;
  std::string socket_;
  std::string outputPath_;
  std::string sent_;
  bool started_ = false;
};

// The tmux binary on PATH, if there is one.
std::optional<std::string> findTmux();

}  // namespace keyloom::e2e
