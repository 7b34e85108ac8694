#include "tui/terminal/terminfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace keyloom::tui {
namespace {

// Entries that every system with a terminal database has.
TEST(TerminfoTest, ColoursAsTheDatabaseCountsThem) {
  struct Case {
    const char* term;
    int want;
  };
  const std::vector<Case> cases = {
      {"xterm-256color", 256},           {"screen", 8}, {"linux", 8},  {"vt100", 0}, {"dumb", 0},
      {"no-such-terminal-anywhere", -1}, {"", -1},      {nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    EXPECT_EQ(terminfoColors(c.term), c.want);
  }
}

// Grey falls back to faint only where the entry offers it; an unknown terminal is given the
// benefit of the doubt, as it is given 8 colours.
TEST(TerminfoTest, FaintAsTheDatabaseHasIt) {
  struct Case {
    const char* term;
    bool lacks;
  };
  const std::vector<Case> cases = {
      {"xterm", false}, {"screen", false}, {"linux", false},
      {"vt100", true},  {"dumb", true},    {"no-such-terminal-anywhere", false},
      {"", false},      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    EXPECT_EQ(terminfoLacksFaint(c.term), c.lacks);
  }
}

TEST(TerminfoTest, AskingAgainGivesTheSameAnswer) {
  EXPECT_EQ(terminfoColors("linux"), 8);
  EXPECT_EQ(terminfoColors("xterm-256color"), 256);
  EXPECT_EQ(terminfoColors("linux"), 8);
}

}  // namespace
}  // namespace keyloom::tui
