// NO_COLOR through the real binary on a colour terminal: a value turns colour off, an empty one
// does not; bold stays either way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pty_process.h"
#include "support/default_config.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

class NoColorE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, test::defaultConfig("icons"));
  }
};

// Whether any cell on the screen has a colour of its own.
bool anyColour(const Screen& s) {
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      if (s.cell(row, col).fg != -1 || s.cell(row, col).bg != -1) return true;
    }
  }
  return false;
}

TEST_F(NoColorE2E, OnlyAValueTurnsColourOffAndBoldStays) {
  struct Case {
    const char* name;
    std::string env;
    bool colour;
  };
  const std::vector<Case> cases = {
      {"unset", "NO_COLOR", true},
      {"empty", "NO_COLOR=", true},
      {"set", "NO_COLOR=1", false},
  };
  const std::string title = "Pick a key slot";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = terminalEnv();
    env.push_back(c.env);
    auto p = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .rows = 40});
    ASSERT_OK(p);
    ASSERT_OK((*p)->waitForText(title));
    const Screen& screen = (*p)->screen();
    EXPECT_EQ(anyColour(screen), c.colour) << (*p)->describe();
    bool titleBold = false;
    for (int row = 0; row < screen.rows(); ++row) {
      const std::string line = screen.line(row);
      if (line.starts_with(title)) titleBold = screen.cell(row, 0).bold;
    }
    EXPECT_TRUE(titleBold) << (*p)->describe();
    ASSERT_OK((*p)->press(Key::CtrlC));
    auto st = (*p)->waitExit();
    ASSERT_OK(st);
    EXPECT_EQ(st->code, 1);
  }
}

}  // namespace
}  // namespace keyloom::e2e
