#pragma once

// Runs a program on a pseudo-terminal of a fixed size and keeps the screen it draws.
//
//   auto p = PtyProcess::start({.cmd = {.argv = {PROGRAMS_DIR "/form_demo", "confirm"}}});
//   ASSERT_OK(p);
//   ASSERT_OK((*p)->waitForText("Yes"));
//   ASSERT_OK((*p)->press(Key::Enter));
//   auto st = (*p)->waitExit();
//
// Every wait polls the terminal until the condition holds or the timeout passes; a failed wait
// returns an error holding the whole screen and the last bytes sent and received.

#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "keys.h"
#include "process.h"
#include "screen.h"

namespace keyloom::e2e {

struct PtyOptions {
  Command cmd{};
  int cols = 80;
  int rows = 24;
  // Non-empty: standard output goes to this file (created or truncated); standard input and
  // standard error stay on the terminal.
  std::string stdoutPath{};
  // Runs the program as a foreground job below a small session leader, as a shell would, so
  // that SIGTSTP stops it (the kernel ignores it in a group without such a parent).
  bool jobControl = false;
  // False: a terminal that never answers what the program asks (a cursor report, say).
  bool answers = true;
  // Non-empty: the background colour the terminal reports when asked (OSC 11), as
  // "RRRR/GGGG/BBBB"; libvterm itself does not answer.
  std::string background{};
  // True: APC strings (kitty's graphics commands) are taken by the terminal apart from the
  // text, as kitty does, instead of reaching the screen; libvterm would show them as text.
  bool takesApc = false;
};

class PtyProcess {
 public:
  static Result<std::unique_ptr<PtyProcess>> start(PtyOptions options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Input. send() keeps reading the program's output while it writes, so it cannot deadlock.
  Status send(std::string_view bytes);
  Status press(Key key, int times = 1);
  Status paste(std::string_view text) { return send(bracketedPaste(text)); }

  // Waits. `what` names the condition in the failure message.
  Status waitUntil(const std::function<bool()>& done, std::string_view what,
                   Millis timeout = kDefaultTimeout);
  Status waitForText(std::string_view text, Millis timeout = kDefaultTimeout);
  Status waitForNoText(std::string_view text, Millis timeout = kDefaultTimeout);
  Status waitForCursorVisible(bool visible, Millis timeout = kDefaultTimeout);
  Status waitForBracketedPaste(bool on, Millis timeout = kDefaultTimeout);
  // Job control only: until the program is stopped (state T in /proc). What it wrote before
  // stopping may still be on its way: wait for the screen too.
  Status waitForStopped(Millis timeout = kDefaultTimeout);
  // Reads what is there now, without waiting.
  void pump();
  // Until the program ends, and then until its last output has arrived.
  Result<ExitStatus> waitExit(Millis timeout = kDefaultTimeout);

  // The window: TIOCSWINSZ on the terminal and SIGWINCH to the program; the screen follows.
  Status resize(int cols, int rows);
  Status signal(int sig);
  // Closes the terminal's master side, as a closed terminal window does: the program's side
  // hangs up. The screen stays as it was.
  void hangUp();

  const Screen& screen() const { return screen_; }
  std::vector<std::string> screenLines() const { return screen_.lines(); }
  std::string screenText() const { return screen_.text(); }
  Pos cursor() const { return screen_.cursor(); }
  bool cursorVisible() const { return screen_.cursorVisible(); }
  // Last state of bracketed paste (?2004) the program set; false if it never set it.
  bool bracketedPasteOn() const;
  // Whether the program ever switched to the alternate screen.
  bool usedAltScreen() const;

  // Every byte received so far, and the count.
  const std::string& received() const { return received_; }
  std::size_t bytesReceived() const { return received_.size(); }
  const std::string& sent() const { return sent_; }

  // The terminal's settings now (tcgetattr on the master) and as the program found them.
  Result<struct termios> termios() const;
  const struct termios& initialTermios() const { return initial_; }
  // Compares the settings a program may change (modes, control characters).
  Status checkTermiosRestored() const;

  pid_t pid() const { return programPid_; }
  bool ended() const { return child_.reaped(); }
  Clock::time_point startTime() const { return started_; }
  // When the read that last brought bytes finished: after a wait, when the awaited text arrived.
  Clock::time_point lastReadTime() const { return lastRead_; }
  // CPU time the running program has used, and its peak resident memory (VmHWM, which unlike
  // ru_maxrss does not include the harness's own pages copied at fork).
  Result<std::chrono::nanoseconds> cpuTime() const;
  Result<long> peakMemoryKiB() const;

  // The screen and the last bytes both ways, framed, for failure messages.
  std::string describe() const;

 private:
  PtyProcess(const PtyOptions& options);
  // One poll on the master (and the child's pidfd), reading what arrives; false on timeout.
  bool pollOnce(Clock::time_point deadline);
  bool readAvailable();
  Error waitFailure(std::string_view what, Millis timeout) const;

  PtyOptions options_;
  Screen screen_;
  int master_ = -1;
  bool masterClosed_ = false;
  Child child_;
  pid_t programPid_ = -1;
  struct termios initial_ {};
  std::string received_, sent_;
  // Where an APC string taken apart stands: 0 outside, 1 after its Esc, 2 inside, 3 after an
  // Esc inside it.
  int apc_ = 0;
  std::string withoutApc(std::string_view chunk);
  Clock::time_point started_, lastRead_;
};

}  // namespace keyloom::e2e
