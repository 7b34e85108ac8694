/*
 * Runs a program in a pane of its own tmux server, for tests that need a terminal which rewraps
 * its lines. Each operation starts a tmux client that reaches the server through a socket in the
 * session's temporary folder. Two files there carry what the pane cannot give reliably: pipe-pane
 * appends the program's raw output to one, and a shell around the program writes its exit code to
 * the other. The waits look again at the pane or at the status file after a short sleep.
 */
#include "tmux_session.h"

#include "wait.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "pipe_process.h"

namespace keyloom::e2e {
namespace {

constexpr const char* kTarget = "t";
// How often a wait looks at the pane again.
constexpr Millis kPollSlice{10};
// What tmux writes over a pane whose program has ended.
constexpr std::string_view kDeadPane = "Pane is dead";

// Cuts trailing blanks and drops empty rows at the end but keeps those in between: "a  \n\nb\n\n"
// gives "a", "", "b".
std::vector<std::string> splitRows(std::string_view text) {
  std::vector<std::string> rows;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string row(text.substr(0, nl));
    while (!row.empty() && row.back() == ' ') row.pop_back();
    // tmux's own notice is left out so that callers see the program's text; a program's row
    // beginning with the same words would go as well.
    if (!row.starts_with(kDeadPane)) rows.push_back(std::move(row));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Looks at one row at a time, so text broken over two rows is not found.
bool shows(const std::vector<std::string>& rows, std::string_view text) {
  for (const std::string& r : rows) {
    if (r.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string frame(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& r : rows) out += "|" + r + "\n";
  return out;
}

}  // namespace

std::optional<std::string> findTmux() {
  return findOnPath("tmux");
}

// The paths are built from dir_, because the parameter `dir` has already been moved from.
TmuxSession::TmuxSession(TempDir dir, TmuxOptions options)
    : dir_(std::move(dir)),
      options_(std::move(options)),
      socket_(dir_.file("tmux.sock")),
      outputPath_(dir_.file("output")) {}

Result<std::unique_ptr<TmuxSession>> TmuxSession::start(TmuxOptions options) {
  if (!findTmux()) {
    return fail(
        "tmux is not installed: the tests that run the program in a terminal that rewraps "
        "need it (scripts/install-deps installs it)");
  }
  auto envPath = findOnPath("env");
  if (!envPath) return fail("no env program on PATH");
  auto dir = TempDir::make();
  if (!dir) return fail(dir.error());
  std::unique_ptr<TmuxSession> s(new TmuxSession(std::move(*dir), std::move(options)));
  const TmuxOptions& o = s->options_;

  // The program runs through env -i, so the pane gets only the environment asked for, and
  // TERM names the terminal tmux is.
  std::vector<std::string> env = o.cmd.env;
  env.push_back("TERM=" + o.term);
  // One client call carries several tmux commands, separated by ";". The options come before
  // new-session so that they hold when the pane is created; remain-on-exit keeps the pane readable
  // after the program has ended.
  std::vector<std::string> args = {
      "set", "-g", "remain-on-exit", "on", ";", "set", "-g", "status", "off", ";", "set", "-g",
      "default-terminal", o.term, ";", "new-session", "-d", "-s", kTarget, "-x",
      std::to_string(o.cols), "-y", std::to_string(o.rows), "-c",
      o.cmd.cwd.empty() ? s->dir_.path() : o.cmd.cwd,
      // tmux does not always record a dead pane's status: the shell above the program does.
      "/bin/sh", "-c", "\"$@\"; echo $? > '" + s->dir_.file("status") + "'", "sh", *envPath, "-i"};
  // The words after "sh", which is the script's $0, become its "$@": env, -i, the variables, then
  // the program and its arguments. As separate words they are not parsed again by the shell, so
  // blanks and quotes in them survive.
  for (const std::string& e : buildEnvironment(env)) args.push_back(e);
  for (const std::string& a : o.cmd.argv) args.push_back(a);
  args.insert(args.end(),
              {";", "pipe-pane", "-t", kTarget, "exec cat >> '" + s->outputPath_ + "'"});
  if (auto r = s->tmux(std::move(args)); !r) return fail(r.error());
  s->started_ = true;
  return s;
}

TmuxSession::~TmuxSession() {
  // Runs before the members are destroyed, so the folder holding the socket still exists when the
  // client needs it.
  if (started_) (void)tmux({"kill-server"});
}

Result<std::string> TmuxSession::tmux(std::vector<std::string> args) const {
  Command c;
  // An empty configuration and a private socket keep the user's own tmux settings and sessions
  // out. start() has already failed if tmux is absent, so the result of findTmux() is used
  // unchecked.
  c.argv = {*findTmux(), "-u", "-f", "/dev/null", "-S", socket_};
  for (std::string& a : args) c.argv.push_back(std::move(a));
  // The bare "TMUX" removes the variable, which would otherwise tell the client it runs inside
  // another session.
  c.env = {"HOME=" + dir_.path(), "TMUX"};
  auto run = runPiped(c, "");
  if (!run) return fail(run.error());
  if (!run->status.success()) {
    // The fixed words fill argv[0] to argv[5], so argv[6] is the tmux command's name; `args` must
    // therefore not be empty.
    return fail(
        fmt::format("tmux {} failed ({}): {}", c.argv[6], run->status.describe(), run->err));
  }
  return run->out;
}

Status TmuxSession::send(std::string_view bytes) {
  std::vector<std::string> args = {"send-keys", "-t", kTarget, "-H"};
  // With -H each byte is given as a hexadecimal code, so nothing is taken for a key name: Esc [ A
  // becomes 1b 5b 41. The unsigned type keeps bytes above 7f from turning negative.
  for (unsigned char b : bytes) args.push_back(fmt::format("{:02x}", b));
  sent_.append(bytes);
  if (auto r = tmux(std::move(args)); !r) return fail(r.error());
  return {};
}

Status TmuxSession::press(Key key, int times) {
  std::string bytes;
  // The presses are joined so that a single client call delivers them all.
  for (int i = 0; i < times; ++i) bytes += keyBytes(key);
  return send(bytes);
}

Status TmuxSession::resize(int cols, int rows) {
  auto r = tmux(
      {"resize-window", "-t", kTarget, "-x", std::to_string(cols), "-y", std::to_string(rows)});
  if (!r) return fail(r.error());
  return {};
}

// The row counts from 0 at the top of the visible pane, not from the start of the history.
Result<int> TmuxSession::cursorRow() const {
  auto r = tmux({"display-message", "-p", "-t", kTarget, "#{cursor_y}"});
  if (!r) return fail(r.error());
  return std::atoi(r->c_str());
}

Result<std::vector<std::string>> TmuxSession::lines(Capture what) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", kTarget};
  // "-S -" starts at the oldest row of the history, -J joins rows that tmux wrapped, and -e keeps
  // the escape sequences for colours and attributes.
  if (what.history) args.insert(args.end(), {"-S", "-"});
  if (what.joined) args.push_back("-J");
  if (what.escapes) args.push_back("-e");
  auto out = tmux(std::move(args));
  if (!out) return fail(out.error());
  return splitRows(*out);
}

Status TmuxSession::waitUntil(const std::function<bool(const std::vector<std::string>&)>& done,
                              std::string_view what, Millis timeout, Capture from) {
  std::optional<Error> broken;
  return e2e::waitUntil(
      [&] {
        auto rows = lines(from);
        // An error from tmux itself is kept for the last callback, so the wait can report it
        // instead of a condition that never came true.
        if (!rows) broken = rows.error();
        return rows && done(*rows);
      },
      what, timeout, [](Clock::time_point) { std::this_thread::sleep_for(kPollSlice); },
      [&] { return describe(); }, [&] { return broken; });
}

Status TmuxSession::waitForText(std::string_view text, Millis timeout) {
  return waitUntil([&](const std::vector<std::string>& rows) { return shows(rows, text); },
                   fmt::format("the pane to show \"{}\"", escapeBytes(text)), timeout);
}

// Holds at once if the text was never shown, so wait for its appearance first.
Status TmuxSession::waitForNoText(std::string_view text, Millis timeout) {
  return waitUntil([&](const std::vector<std::string>& rows) { return !shows(rows, text); },
                   fmt::format("\"{}\" to leave the pane", escapeBytes(text)), timeout);
}

// A file that cannot be read gives an empty string, the same as no output. The bytes pass through
// a separate cat process, so they may lag behind the pane.
std::string TmuxSession::output() const {
  auto r = dir_.read("output");
  return r ? *r : std::string();
}

Result<int> TmuxSession::waitExit(Millis timeout) {
  std::optional<int> code;
  auto st = e2e::waitUntil(
      [&] {
        // Written by the shell the program runs under, once it has ended.
        if (auto st = dir_.read("status"); st && st->ends_with("\n")) code = std::atoi(st->c_str());
        return code.has_value();
      },
      "the program to end", timeout,
      [](Clock::time_point) { std::this_thread::sleep_for(kPollSlice); },
      [&] { return describe(); });
  if (!st) return fail(st.error());
  return *code;
}

std::string TmuxSession::describe() const {
  auto rows = lines({.history = true});
  // If the capture fails, its error takes the pane's place, so the rest of the report still
  // appears.
  std::string pane = rows ? frame(*rows) : "<" + rows.error().message() + ">\n";
  auto tail = [](const std::string& s, std::size_t n) {
    return escapeBytes(s.size() > n ? s.substr(s.size() - n) : s);
  };
  std::string out = output();
  return fmt::format(
      "--- tmux pane, history first ---\n{}--- last bytes written by the program ({} in all) "
      "---\n{}\n--- last keys sent ---\n{}\n---",
      pane, out.size(), tail(out, 800), tail(sent_, 200));
}

}  // namespace keyloom::e2e
