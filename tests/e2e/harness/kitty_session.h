#pragma once

// Runs a program in a real kitty, a terminal that rewraps its lines when the window changes
// size and moves the cursor its own way, on an X server of its own (Xvfb) with software GL, and
// reads the window through kitty's remote control.
//
//   auto k = KittySession::start({.cmd = {.argv = {KEYLOOM_BIN}}, .cols = 100, .rows = 30});
//   ASSERT_OK(k);
//   ASSERT_OK((*k)->waitUntil([](const auto& rows) { return !rows.empty(); }, "a row"));
//   ASSERT_OK((*k)->resize(40, 30));
//
// Each session starts its own Xvfb (on a display number it picks itself) and its own kitty with
// no configuration, listening on a private socket; the window stays after the program ends, so
// that its last screen and exit status can be read. Without kitty or Xvfb, start() fails
// saying so.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pipe_process.h"
#include "process.h"
#include "temp_dir.h"

namespace keyloom::e2e {

struct KittyOptions {
  // Run as given, only its own environment changes applied over a base with TERM=xterm-kitty.
  Command cmd{};
  int cols = 80;
  int rows = 24;
};

class KittySession {
 public:
  static Result<std::unique_ptr<KittySession>> start(KittyOptions options);
  ~KittySession();
  KittySession(const KittySession&) = delete;
  KittySession& operator=(const KittySession&) = delete;

  // Input, byte for byte, as typed into the window.
  Status send(std::string_view bytes);
  // The window's new size in cells; kitty rewraps the screen and tells the program.
  Status resize(int cols, int rows);
  // The row of the cursor in the window, from 0.
  Result<int> cursorRow() const;
  // The rows as kitty shows them, the lines it wrapped joined back, trailing blanks cut and
  // trailing empty rows dropped; `history`: the rows scrolled off the top first.
  Result<std::vector<std::string>> lines(bool history) const;

  Status waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                   std::string_view what, Millis timeout = kDefaultTimeout, bool history = true);
  // Every byte the program has written to the window so far.
  std::string output() const;
  // Until the program ends; its exit code (128 + n for a signal n).
  Result<int> waitExit(Millis timeout = kDefaultTimeout);
  // The window with its history and the last bytes, for failure messages.
  std::string describe() const;

 private:
  KittySession(TempDir dir, KittyOptions options);
  Result<std::string> remote(std::vector<std::string> args, std::string_view input = {}) const;

  TempDir dir_;
  KittyOptions options_;
  std::string socket_;
  std::string display_;
  std::unique_ptr<PipeProcess> xvfb_;
  std::unique_ptr<PipeProcess> kitty_;
  std::string sent_;
};

// Whether kitty and Xvfb are both on PATH.
bool kittyAvailable();

}  // namespace keyloom::e2e
