#include "tui/forms/session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "temp_dir.h"

namespace keyloom::tui {
namespace {

// Reads the terminal side until it has shown `want` (five seconds at most); what it read.
std::string readUntil(int master, const std::string& want) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (out.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
    struct pollfd p {
      master, POLLIN, 0
    };
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(SessionTest, TextPrintedAheadWaitsForAFormOnlyOnItsTerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto dir = test::TempDir::make();
  ASSERT_TRUE(dir);
  const std::string path = dir->file("out.txt");
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  {
    Session session(slave, slave, Mode::Terminal);
    // Another destination gets its text at once.
    session.printAhead(file, "to the file\n");
    EXPECT_EQ(readFile(path).value_or("?"), "to the file\n");
    session.printAhead(slave, "grid\n");
  }
  // No form came: the session leaves it on the terminal when it ends.
  EXPECT_EQ(readUntil(master, "grid\r\n"), "grid\r\n");
  {
    // Questions asked line by line are not drawn: nothing waits.
    Session session(slave, slave, Mode::Lines);
    session.printAhead(slave, "line\n");
    EXPECT_EQ(readUntil(master, "line\r\n"), "line\r\n");
  }
  close(file);
  close(master);
  close(slave);
}

// What the session learns of the terminal from the environment: where the cursor rests (below
// the form in kitty seen directly), and whether the background colour is asked (not without
// colour, not of the Linux console).
TEST(SessionTest, TerminalFactsFromTheEnvironment) {
  struct Case {
    const char* term;
    const char* tmux;
    ColorDepth colors;
    Rest rest;
    bool asks;
  };
  const Case cases[] = {
      {"xterm-kitty", nullptr, ColorDepth::Colors256, Rest::Below, true},
      {"xterm-kitty", "/tmp/tmux-0/default,1,0", ColorDepth::Colors256, Rest::FirstRow, true},
      {"tmux-256color", "/tmp/tmux-0/default,1,0", ColorDepth::Colors256, Rest::FirstRow, true},
      {"xterm", nullptr, ColorDepth::Colors8, Rest::FirstRow, true},
      {"linux", nullptr, ColorDepth::Colors8, Rest::FirstRow, false},
      {"xterm-256color", nullptr, ColorDepth::MonoFaint, Rest::FirstRow, false},
      {"xterm-256color", nullptr, ColorDepth::None, Rest::FirstRow, false},
  };
  // Run inside GNU screen, the session would take it for the terminal.
  ::unsetenv("STY");
  const char* savedTerm = std::getenv("TERM");
  const char* savedTmux = std::getenv("TMUX");
  const std::string term = savedTerm ? savedTerm : "", tmux = savedTmux ? savedTmux : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ::setenv("TERM", c.term, 1);
    if (c.tmux) {
      ::setenv("TMUX", c.tmux, 1);
    } else {
      ::unsetenv("TMUX");
    }
    Session session(-1, -1, Mode::Lines, c.colors);
    EXPECT_EQ(session.facts().rest, c.rest);
    EXPECT_EQ(session.facts().asksBackground, c.asks);
  }
  savedTerm ? ::setenv("TERM", term.c_str(), 1) : ::unsetenv("TERM");
  savedTmux ? ::setenv("TMUX", tmux.c_str(), 1) : ::unsetenv("TMUX");
}

}  // namespace
}  // namespace keyloom::tui
