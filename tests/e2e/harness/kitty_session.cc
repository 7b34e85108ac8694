/*
 * Runs a program in a private kitty window and drives it from outside. Input, resizing and reading
 * the screen go through remote(), which runs one `kitty @` command per call against the session's
 * socket. The bytes the program wrote and its exit status come from files in the session's
 * directory instead. start() needs the display number from Xvfb before it can launch kitty, and
 * hands out the session once kitty reports the size asked for. Waiting is polling of these
 * sources, with describe() supplying the screen and recent bytes for most timeout messages.
 */
#include "kitty_session.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "wait.h"

namespace keyloom::e2e {
namespace {

constexpr Millis kPollSlice{20};
// kitty with software GL takes a while to open its window on a loaded machine.
constexpr Millis kStartTimeout{20000};

// Inner empty rows stay, so that the rows below keep their index: "a  \r\n\nb\n\n" gives "a", "",
// "b".
std::vector<std::string> splitRows(std::string_view text) {
  std::vector<std::string> rows;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string row(text.substr(0, nl));
    while (!row.empty() && (row.back() == ' ' || row.back() == '\r')) row.pop_back();
    rows.push_back(std::move(row));
    // Must come before the cut below: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The bar marks column 0, so empty rows and leading blanks can be seen in a failure message.
std::string frame(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& r : rows) out += "|" + r + "\n";
  return out;
}

// The deadline is ignored: with no descriptor to wait on here, the pause is one fixed slice.
void sleepSlice(Clock::time_point) {
  std::this_thread::sleep_for(kPollSlice);
}

}  // namespace

// start() checks this first, which is why it and remote() dereference findOnPath("kitty")
// directly. PATH has to keep leading to kitty for as long as the session is used.
bool kittyAvailable() {
  return findOnPath("kitty") && findOnPath("Xvfb");
}

// socket_ is built from the member dir_, as the parameter has been moved from by then; dir_ has to
// stay declared before it.
KittySession::KittySession(TempDir dir, KittyOptions options)
    : dir_(std::move(dir)), options_(std::move(options)), socket_(dir_.file("kitty.sock")) {}

Result<std::unique_ptr<KittySession>> KittySession::start(KittyOptions options) {
  if (!kittyAvailable()) {
    return fail(
        "kitty or Xvfb is not installed: the tests that run the program in kitty need both "
        "(scripts/install-deps installs them)");
  }
  auto dir = TempDir::make();
  if (!dir) return fail(dir.error());
  // The constructor is private, out of reach of std::make_unique. From here on an early return
  // destroys the session, and with it whatever has been started.
  std::unique_ptr<KittySession> s(new KittySession(std::move(*dir), std::move(options)));
  const KittyOptions& o = s->options_;

  // An X server of its own, on the first display number free: it writes the number it took.
  auto xvfb = PipeProcess::start(
      {.argv = {"/bin/sh", "-c",
                "exec Xvfb -displayfd 3 -nolisten tcp -screen 0 2400x1600x24 3>\"$1\" "
                ">/dev/null 2>&1",
                "sh", s->dir_.file("display")}});
  if (!xvfb) return fail(xvfb.error());
  s->xvfb_ = std::move(*xvfb);
  if (auto st = e2e::waitUntil(
          [&] {
            // The newline shows that the number is complete: a read that catches just "1" of
            // "12\n" is passed over, and the whole text becomes ":12".
            auto d = s->dir_.read("display");
            if (d && d->ends_with("\n")) s->display_ = ":" + d->substr(0, d->size() - 1);
            return !s->display_.empty();
          },
          "Xvfb to take a display", kStartTimeout, sleepSlice, [] { return std::string(); });
      !st) {
    return fail(st.error());
  }

  // The program runs through env -i, so it gets only the environment asked for, and TERM
  // names the terminal kitty is; the shell above it records its status.
  std::vector<std::string> env = o.cmd.env;
  // Added last, so it wins over a TERM among the command's own changes: buildEnvironment() lets a
  // later entry replace an earlier one of the same name.
  env.push_back("TERM=xterm-kitty");
  // The outer shell takes the directory as $1 and execs the rest, so kitty keeps the shell's pid.
  // The inner shell must not exec: it has to outlive the program to write $? to the status file
  // that waitExit() reads. With --hold the window remains after that for lines() and describe().
  std::vector<std::string> argv = {"/bin/sh",
                                   "-c",
                                   "cd \"$1\" && shift && exec \"$@\" >\"$KEYLOOM_KITTY_LOG\" 2>&1",
                                   "sh",
                                   o.cmd.cwd.empty() ? s->dir_.path() : o.cmd.cwd,
                                   *findOnPath("kitty"),
                                   "--config",
                                   "NONE",
                                   "-o",
                                   "allow_remote_control=yes",
                                   "-o",
                                   "remember_window_size=no",
                                   "-o",
                                   fmt::format("initial_window_width={}c", o.cols),
                                   "-o",
                                   fmt::format("initial_window_height={}c", o.rows),
                                   "-o",
                                   "window_padding_width=0",
                                   "-o",
                                   "scrollback_lines=2000",
                                   "--listen-on",
                                   "unix:" + s->socket_,
                                   "--dump-bytes",
                                   s->dir_.file("output"),
                                   "--hold",
                                   "/bin/sh",
                                   "-c",
                                   "\"$@\"; echo $? > \"$KEYLOOM_KITTY_STATUS\"",
                                   "sh",
                                   *findOnPath("env"),
                                   "-i"};
  // env reads NAME=value words up to the first word without "=", which it runs, so the variables
  // go before the program.
  for (const std::string& e : buildEnvironment(env)) argv.push_back(e);
  for (const std::string& a : o.cmd.argv) argv.push_back(a);
  // The two shell scripts find their log and status files through these variables; env -i then
  // keeps them from the program.
  auto kitty = PipeProcess::start(
      {.argv = argv,
       .env = {"DISPLAY=" + s->display_, "LIBGL_ALWAYS_SOFTWARE=1", "HOME=" + s->dir_.path(),
               "KEYLOOM_KITTY_LOG=" + s->dir_.file("kitty.log"),
               "KEYLOOM_KITTY_STATUS=" + s->dir_.file("status"), "KITTY_LISTEN_ON", "TMUX"}});
  if (!kitty) return fail(kitty.error());
  s->kitty_ = std::move(*kitty);
  // Ready once it answers on its socket at the size asked for.
  if (auto st = e2e::waitUntil(
          [&] {
            // A failed `ls` counts as not ready yet, since kitty may not have opened its socket.
            auto ls = s->remote({"ls"});
            return ls && ls->find(fmt::format("\"columns\": {}", o.cols)) != std::string::npos &&
                   ls->find(fmt::format("\"lines\": {}", o.rows)) != std::string::npos;
          },
          "kitty to open its window", kStartTimeout, sleepSlice,
          [&] {
            auto log = s->dir_.read("kitty.log");
            return "--- kitty's log ---\n" + (log ? *log : std::string());
          });
      !st) {
    return fail(st.error());
  }
  return s;
}

// kitty goes first, while its X server is still there. Both are gone before dir_, which holds
// their files, is destroyed.
KittySession::~KittySession() {
  kitty_.reset();
  xvfb_.reset();
}

// Fails both when the command can't be run and when it ends without success. `args` must hold at
// least the subcommand, which the message below takes from c.argv[4], after kitty, @, --to and the
// socket.
Result<std::string> KittySession::remote(std::vector<std::string> args,
                                         std::string_view input) const {
  Command c;
  c.argv = {*findOnPath("kitty"), "@", "--to", "unix:" + socket_};
  for (std::string& a : args) c.argv.push_back(std::move(a));
  c.env = {"HOME=" + dir_.path(), "KITTY_LISTEN_ON", "KITTY_WINDOW_ID"};
  auto run = runPiped(c, input);
  if (!run) return fail(run.error());
  if (!run->status.success()) {
    return fail(
        fmt::format("kitty @ {} failed ({}): {}", c.argv[4], run->status.describe(), run->err));
  }
  return run->out;
}

Status KittySession::send(std::string_view bytes) {
  // Recorded before delivery, so describe() shows the bytes even if sending them fails.
  sent_.append(bytes);
  // Standard input can carry a NUL byte, which a command-line argument can't.
  if (auto r = remote({"send-text", "--stdin"}, bytes); !r) return fail(r.error());
  return {};
}

Status KittySession::resize(int cols, int rows) {
  auto r = remote({"resize-os-window", "--width", std::to_string(cols), "--height",
                   std::to_string(rows), "--unit", "cells"});
  if (!r) return fail(r.error());
  // Done once the window has the size: the program is told after.
  return e2e::waitUntil(
      [&] {
        auto ls = remote({"ls"});
        return ls && ls->find(fmt::format("\"columns\": {}", cols)) != std::string::npos &&
               ls->find(fmt::format("\"lines\": {}", rows)) != std::string::npos;
      },
      fmt::format("the window to be {}x{}", cols, rows), kDefaultTimeout, sleepSlice,
      [&] { return describe(); });
}

Result<int> KittySession::cursorRow() const {
  auto r = remote({"get-text", "--extent", "screen", "--add-cursor"});
  if (!r) return fail(r.error());
  // The position comes last, as CSI row;col H.
  const std::size_t h = r->rfind('H');
  // Searching back from the H finds the start of that same sequence, not of an earlier one.
  const std::size_t csi = r->rfind("\x1b[", h);
  if (h == std::string::npos || csi == std::string::npos) return fail("no cursor in get-text");
  // For "\x1b[5;12H" the + 2 skips ESC and [, atoi stops at the semicolon with 5, and the result
  // is row 4.
  return std::atoi(r->c_str() + csi + 2) - 1;
}

Result<std::vector<std::string>> KittySession::lines(bool history) const {
  auto r = remote({"get-text", "--extent", history ? "all" : "screen"});
  if (!r) return fail(r.error());
  // Joined wraps and history shift the indexes, so an index here need not match cursorRow().
  return splitRows(*r);
}

Status KittySession::waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                               std::string_view what, Millis timeout, bool history) {
  // Keeps the last read error for the wait's final callback. Unlike in start(), failing to read
  // the window is reported as an error of its own, and `done` sees just rows that were read.
  std::optional<Error> broken;
  return e2e::waitUntil(
      [&] {
        auto rows = lines(history);
        if (!rows) broken = rows.error();
        return rows && done(*rows);
      },
      what, timeout, sleepSlice, [&] { return describe(); }, [&] { return broken; });
}

// A dump that can't be read counts as empty, so describe() can call this at any time.
std::string KittySession::output() const {
  auto r = dir_.read("output");
  return r ? *r : std::string();
}

Result<int> KittySession::waitExit(Millis timeout) {
  std::optional<int> code;
  auto st = e2e::waitUntil(
      [&] {
        // As with the display number, the newline guards against half a number: "137\n" gives 137,
        // while a bare "13" is left for the next poll.
        if (auto st = dir_.read("status"); st && st->ends_with("\n")) code = std::atoi(st->c_str());
        return code.has_value();
      },
      "the program to end", timeout, sleepSlice, [&] { return describe(); });
  if (!st) return fail(st.error());
  return *code;
}

std::string KittySession::describe() const {
  // If kitty no longer answers, its error takes the place of the screen and the rest of the report
  // is still made.
  auto rows = lines(true);
  std::string screen = rows ? frame(*rows) : "<" + rows.error().message() + ">\n";
  // Cuts raw bytes before escaping, so the text can come out longer than n and may begin inside an
  // escape sequence.
  auto tail = [](const std::string& s, std::size_t n) {
    return escapeBytes(s.size() > n ? s.substr(s.size() - n) : s);
  };
  const std::string out = output();
  return fmt::format(
      "--- kitty window, history first ---\n{}--- last bytes written by the program ({} in "
      "all) ---\n{}\n--- last keys sent ---\n{}\n---",
      screen, out.size(), tail(out, 800), tail(sent_, 200));
}

}  // namespace keyloom::e2e
