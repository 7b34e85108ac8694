// Pictures through the real binary: what it asks the terminal and when, how the terminal's
// answers are taken (never as keys, even in pieces), and what the slot list shows beside itself
// on a plain terminal, on one that answers like kitty and on one that answers like a sixel
// terminal; in tmux, the whole command of an occupied key.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pty_process.h"
#include "support/default_config.h"
#include "tmux_session.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kAttributesQuery = "\x1b[c";
const std::string kCommand = "notify-send 'the build is done, and every test passed' --urgency=low";

class PicturesE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, test::defaultConfigHead(iconsDir_) +
                        "keys:\n"
                        "  0:\n"
                        "    command: \"" +
                        kCommand +
                        "\"\n"
                        "    icon: red.png\n"
                        "  3:\n"
                        "    module: slack\n"
                        "    function: set_status\n"
                        "    params:\n"
                        "      emoji: \":coffee:\"\n");
    // Not a picture: whatever the decoder makes of it, the box says so in text.
    write(iconsDir_ + "/red.png", "not really a PNG file");
  }

  std::unique_ptr<PtyProcess> start(std::vector<std::string> env, bool answers = false) {
    std::vector<std::string> all = terminalEnv();
    all.insert(all.end(), env.begin(), env.end());
    auto p = PtyProcess::start(
        {.cmd = wizard({}, KEYLOOM_BIN, all), .cols = 110, .rows = 40, .answers = answers});
    EXPECT_OK(p);
    return p ? std::move(*p) : nullptr;
  }
};

TEST_F(PicturesE2E, AskedOnceAfterTheFirstFrameAndAnsweredInPieces) {
  struct Case {
    std::string name;
    std::vector<std::string> answer;  // sent one piece at a time
  };
  const std::vector<Case> cases = {
      {"kitty", {"\x1b_Gi=31;", "OK\x1b", "\\\x1b[?62;", "22c"}},
      {"sixel terminal", {"\x1b[6;20;10t\x1b[?63;1;2;", "4;6;9;15;22c"}},
      {"plain terminal", {"\x1b", "[?1;2c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = start({});
    ASSERT_TRUE(p);
    ASSERT_OK(p->waitForText("Pick a key slot"));
    ASSERT_OK(
        p->waitUntil([&] { return p->received().find(kAttributesQuery) != std::string::npos; },
                     "the device attributes query"));
    const std::string& got = p->received();
    const std::size_t kitty = got.find(kKittyQuery);
    ASSERT_NE(kitty, std::string::npos) << p->describe();
    // The kitty query first, the device attributes after it, and both after the list's frame.
    EXPECT_LT(kitty, got.find(kAttributesQuery));
    EXPECT_LT(got.find("Pick a key slot"), kitty);
    for (const std::string& piece : c.answer) ASSERT_OK(p->send(piece));
    // Once the answer is in, the box tells why there is no picture of this file.
    ASSERT_OK(p->waitForText("no preview: "));
    const std::string screen = p->screenText();
    EXPECT_THAT(screen, ::testing::HasSubstr("> 0    (occupied — red)"));
    EXPECT_THAT(screen, ::testing::HasSubstr("command: notify-send"));
    EXPECT_THAT(screen, ::testing::HasSubstr("icon: red.png"));
    // Nothing of the answer was typed: no filter opened, the highlight did not move.
    for (std::string_view stray : {"Gi=31", "OK", "22c", "62;", "\n  / "}) {
      EXPECT_THAT(screen, ::testing::Not(::testing::HasSubstr(stray))) << p->describe();
    }
    // Every row of the list once, in its place.
    for (int key : {1, 2, 4}) {
      const std::string row = fmt::format("\n  {:<3}  (free)", key);
      const std::size_t at = screen.find(row);
      EXPECT_NE(at, std::string::npos) << row;
      EXPECT_EQ(screen.find(row, at + 1), std::string::npos) << row << p->describe();
    }
    // Keys still work, and the queries are not sent again.
    ASSERT_OK(p->press(Key::Down));
    ASSERT_OK(p->waitForText("> 1    (free)"));
    ASSERT_OK(p->waitForText("Free: nothing is bound to this key."));
    ASSERT_OK(p->press(Key::Down, 2));
    ASSERT_OK(p->waitForText("function: slack.set_status"));
    EXPECT_EQ(p->received().find(kKittyQuery, kitty + 1), std::string::npos);
    ASSERT_OK(p->press(Key::CtrlC));
    ASSERT_OK(p->waitExit());
  }
}

TEST_F(PicturesE2E, NothingAskedWhereTheAnswerIsKnown) {
  struct Case {
    std::string name;
    std::string env;
  };
  for (const Case& c : std::vector<Case>{{"NO_COLOR", "NO_COLOR=1"},
                                         {"inside tmux", "TMUX=/tmp/tmux-0/default,1,0"},
                                         {"iTerm2", "TERM_PROGRAM=iTerm.app"}}) {
    SCOPED_TRACE(c.name);
    auto p = start({c.env});
    ASSERT_TRUE(p);
    ASSERT_OK(p->waitForText("command: notify-send"));
    ASSERT_OK(p->press(Key::Down));
    ASSERT_OK(p->waitForText("> 1    (free)"));
    EXPECT_EQ(p->received().find("\x1b_G"), std::string::npos) << p->describe();
    EXPECT_EQ(p->received().find(kAttributesQuery), std::string::npos);
    ASSERT_OK(p->press(Key::CtrlC));
    ASSERT_OK(p->waitExit());
  }
}

TEST_F(PicturesE2E, TheListAloneWhereThePaneDoesNotFit) {
  std::vector<std::string> env = terminalEnv();
  auto p = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 40, .rows = 40});
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("> 0    (occupied — red)"));
  const std::string text = (*p)->screenText();
  const std::string form = text.substr(text.find("Pick a key slot"));
  EXPECT_THAT(form, ::testing::Not(::testing::HasSubstr("command:")));
  EXPECT_THAT(form, ::testing::Not(::testing::HasSubstr("│")));
  ASSERT_OK((*p)->press(Key::CtrlC));
  ASSERT_OK((*p)->waitExit());
}

TEST_F(PicturesE2E, TmuxShowsTheWholeCommandOfAnOccupiedKey) {
  std::vector<std::string> env = terminalEnv();
  Command cmd = wizard({}, KEYLOOM_BIN, env);
  auto t = TmuxSession::start({.cmd = cmd, .cols = 80, .rows = 40});
  ASSERT_OK(t);
  ASSERT_OK((*t)->waitForText("Pick a key slot"));
  // At 80 columns the command wraps in the pane; joined again, it is whole.
  ASSERT_OK((*t)->waitUntil(
      [&](const std::vector<std::string>& lines) {
        // The pane's text: what follows the rule on the rows below the list's title, a
        // continued line after its indent and the blank it broke at.
        std::string pane;
        bool below = false;
        for (const std::string& l : lines) {
          if (l.starts_with("Pick a key slot")) below = true;
          const std::size_t bar = l.find("│ ");
          if (!below || bar == std::string::npos) continue;
          std::string part = l.substr(bar + std::string_view("│ ").size());
          if (part.starts_with("  ") && !pane.empty())
            part = " " + part.substr(2);
          else if (!pane.empty())
            part = "\n" + part;
          pane += part;
        }
        return pane.find("command: " + kCommand + "\n") != std::string::npos;
      },
      "the whole command beside the list"));
  ASSERT_OK((*t)->press(Key::CtrlC));
  ASSERT_OK((*t)->waitExit());
}

}  // namespace
}  // namespace keyloom::e2e
