// A terminal that shows pictures one way, for scripts that follow a program's picture path
// (scripts/startup-order):
//
//   picture_terminal WAY COMMAND [ARG...]
//
// WAY is "half-blocks" (a plain 256-colour terminal), "sixel", "kitty", "iterm" (known by
// TERM_PROGRAM, asked nothing), or "start" (the plain terminal, for the start alone). Runs
// COMMAND on a 100×50 pseudo-terminal with TERM and HOME passed on and waits for its slot list.
// Then, but for "start", answers its picture queries as such a terminal does, waits for the
// first picture drawn that way (an occupied key 0's icon, in the details beside the list), goes
// on to a free key's icon list and waits for its first icon's picture. Then presses Ctrl+C and
// waits for the end. The waits are long: COMMAND may be a program run under valgrind. Status 0
// once all was seen and the command ended, 1 otherwise, with the reason on standard error.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pty_process.h"

namespace {

using namespace keyloom;
using namespace keyloom::e2e;

constexpr Millis kLong{120'000};

// A key pressed or text typed, then the text awaited (none: go on at once).
struct Step {
  Step(Key k, std::string_view text) : key(k), awaited(text) {}
  Step(std::string_view typed, std::string_view text) : keys(typed), awaited(text) {}
  Key key = Key::Enter;
  std::string keys;
  std::string awaited;
};

int failed(const Error& e) {
  std::fprintf(stderr, "picture_terminal: %s\n", e.message().c_str());
  return 1;
}

std::string passed(const char* name) {
  const char* value = std::getenv(name);
  return std::string(name) + "=" + (value ? value : "");
}

int quit(PtyProcess& pty) {
  if (auto quit = pty.press(Key::CtrlC); !quit) return failed(quit.error());
  if (auto ended = pty.waitExit(kLong); !ended) return failed(ended.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: picture_terminal half-blocks|sixel|kitty|iterm|start COMMAND...\n");
    return 1;
  }
  const std::string_view way = argv[1];
  const bool kitty = way == "kitty";
  const bool sixel = way == "sixel";
  const bool iterm = way == "iterm";
  const bool start = way == "start";
  if (!kitty && !sixel && !iterm && !start && way != "half-blocks") {
    return failed(Error("unknown way"));
  }
  PtyOptions options;
  options.cmd.argv.assign(argv + 2, argv + argc);
  options.cmd.env = {passed("TERM"), passed("HOME"), passed("XDG_CONFIG_HOME")};
  if (iterm) options.cmd.env.push_back("TERM_PROGRAM=iTerm.app");
  options.cols = 100;
  options.rows = 50;
  // libvterm answers as a plain terminal; the others are answered here.
  options.answers = way == "half-blocks" || start;
  options.takesApc = kitty;
  auto p = PtyProcess::start(options);
  if (!p) return failed(p.error());
  PtyProcess& pty = **p;
  if (auto up = pty.waitForText("\u2191/\u2193 move", kLong); !up) return failed(up.error());
  if (start) return quit(pty);
  if (kitty || sixel) {
    auto asked = pty.waitUntil([&] { return pty.received().find("\x1b[c") != std::string::npos; },
                               "the queries", kLong);
    if (!asked) return failed(asked.error());
    const std::string reply = kitty ? "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c" : "\x1b[?62;4;22c";
    if (auto sent = pty.send(reply); !sent) return failed(sent.error());
  }
  const std::string_view drawn = kitty   ? "\x1b_Ga=p,"
                                 : sixel ? "\x1bP"
                                 : iterm ? "\x1b]1337;File="
                                         : "\u2580";
  auto shownFrom = [&](std::size_t from, std::string_view what) {
    return pty.waitUntil([&] { return pty.received().find(drawn, from) != std::string::npos; },
                         what, kLong);
  };
  if (auto shown = shownFrom(0, "the picture"); !shown) return failed(shown.error());
  // On to the icon list of a free key's shell command, and its first icon.
  const std::vector<Step> walk = {
      {Key::Down, ""}, {Key::Enter, "What should this key do?"},
      {Key::Down, ""}, {Key::Enter, "Shell command"},
      {"true", ""},    {Key::Enter, "Type a custom filename"},
  };
  for (const Step& step : walk) {
    if (auto done = step.keys.empty() ? pty.press(step.key) : pty.send(step.keys); !done) {
      return failed(done.error());
    }
    if (step.awaited.empty()) continue;
    if (auto up = pty.waitForText(step.awaited, kLong); !up) return failed(up.error());
  }
  const std::size_t listed = pty.bytesReceived();
  if (auto down = pty.press(Key::Down); !down) return failed(down.error());
  if (auto shown = shownFrom(listed, "the icon's picture"); !shown) return failed(shown.error());
  return quit(pty);
}
