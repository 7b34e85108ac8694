// ACCESSIBLE through the real binary on a terminal: plain line questions with numbered options,
// the grid as words, and nothing drawn over or redrawn, for a screen reader that reads what is
// written as it comes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pty_process.h"
#include "support/default_config.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

// Each test starts the wizard with its own ACCESSIBLE setting, answers its questions as a user
// would, and then looks at the exit status, the config file or the raw output.
class AccessibleE2E : public ::testing::Test, protected WizardHome {
 protected:
  // Key 2 is taken from the start: the grid test expects it to be shown as occupied, and the
  // removal test deletes it.
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, test::defaultConfigHead("icons") + "keys:\n  2:\n    command: status\n");
  }

  // Takes the whole environment entry, name included, such as "ACCESSIBLE=1". The width matters to
  // the tests that compare whole lines: the text for row 1 is 85 characters long and fits in 100
  // columns.
  Result<std::unique_ptr<PtyProcess>> start(const std::string& accessible) {
    std::vector<std::string> env = terminalEnv();
    env.push_back(accessible);
    return PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 100, .rows = 60});
  }
};

// The escape sequences in `bytes` that do something other than set bold, faint or colour.
std::vector<std::string> nonStyleEscapes(std::string_view bytes) {
  std::vector<std::string> found;
  // Looks at each escape byte in turn; the continue below moves on to the next one without
  // recording it.
  for (std::size_t at = bytes.find('\x1b'); at != std::string_view::npos;
       at = bytes.find('\x1b', at + 1)) {
    std::size_t end = at + 1;
    if (end < bytes.size() && bytes[end] == '[') {
      ++end;
      // Passes over the parameters to reach the final byte. "\x1b[1;32m" ends in m and is skipped,
      // while "\x1b[2K" ends in K and is recorded, as is "\x1b[?25l", whose question mark stops
      // the scan. The cast is needed because isdigit is undefined for negative char values.
      while (end < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
        ++end;
      }
      if (end < bytes.size() && bytes[end] == 'm') continue;
    }
    // At most eight bytes are kept, enough to recognise the sequence in a failure message; a
    // sequence cut off by the end of the text is recorded too.
    found.emplace_back(bytes.substr(at, std::min<std::size_t>(8, bytes.size() - at)));
  }
  return found;
}

TEST_F(AccessibleE2E, LineQuestionsOnATerminalAndTheGridAsWords) {
  auto started = start("ACCESSIBLE=1");
  ASSERT_OK(started);
  PtyProcess& p = **started;
  const std::string enter(keyBytes(Key::Enter));

  // The prompt is written after the grid and the slot list, so once it shows, the copy of the
  // lines taken next holds all of them.
  ASSERT_OK(p.waitForText("Choice ["));
  const std::vector<std::string> lines = p.screen().allLines();
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("  Stream Deck XL — 8×4 grid")) << p.describe();
  EXPECT_TRUE(
      has("  Row 1: 0 free, 1 free, 2 occupied by status, 3 free, 4 free, 5 free, 6 "
          "free, 7 free"))
      << p.describe();
  EXPECT_TRUE(
      has("  Row 4: 24 free, 25 free, 26 free, 27 free, 28 free, 29 free, 30 free, 31 "
          "free"))
      << p.describe();
  // The slot list, numbered by key.
  EXPECT_TRUE(has("Pick a key slot")) << p.describe();
  EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(" 5) ")));
  EXPECT_THAT(lines, testing::Contains(testing::HasSubstr("occupied — status")));
  // No frame, and the terminal left as it was: cooked, the user's own echo.
  EXPECT_THAT(p.screenText(), testing::Not(testing::HasSubstr("╭")));
  // Read while the wizard is waiting for an answer, which is when a drawn form would have the
  // terminal in raw mode.
  auto now = p.termios();
  ASSERT_OK(now);
  EXPECT_NE(now->c_lflag & ICANON, 0u);
  EXPECT_NE(now->c_lflag & ECHO, 0u);

  // Every answer is sent only after its question has appeared, which keeps the dialogue and the
  // test in step.
  ASSERT_OK(p.send("5" + enter));
  ASSERT_OK(p.waitForText("What should this key do?"));
  ASSERT_OK(p.waitForText("Choice [1]:"));
  ASSERT_OK(p.send("2" + enter));
  ASSERT_OK(p.waitForText("e.g. open -a Firefox"));
  ASSERT_OK(p.send("echo hi" + enter));
  ASSERT_OK(p.waitForText("e.g. myicon.png"));
  ASSERT_OK(p.send("hi.png" + enter));
  ASSERT_OK(p.waitForText("Write this key to config? [y/N]:"));
  ASSERT_OK(p.send("y" + enter));
  ASSERT_OK(p.waitForText("Add another key? [y/N]:"));
  // A bare Enter takes the default, the capital N in [y/N], so the wizard ends.
  ASSERT_OK(p.send(enter));
  auto st = p.waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 0) << p.describe();
  EXPECT_THAT(read(cfgPath_), testing::HasSubstr("echo hi"));

  // Nothing moved the cursor, erased or redrew: what was written stands in order.
  EXPECT_THAT(nonStyleEscapes(p.received()), testing::IsEmpty()) << p.describe();
  EXPECT_FALSE(p.usedAltScreen());
}

// Going back is the line mode's own too: a lone "<" asks the question before again.
TEST_F(AccessibleE2E, ALoneLessThanGoesBackAQuestion) {
  auto started = start("ACCESSIBLE=1");
  ASSERT_OK(started);
  PtyProcess& p = **started;
  const std::string enter(keyBytes(Key::Enter));
  // Counts whole lines equal to the question. Waiting for the text alone would succeed at once on
  // the first asking, which is still there because nothing is erased.
  const auto asked = [&](const std::string& question) {
    const std::vector<std::string> lines = p.screen().allLines();
    return std::count(lines.begin(), lines.end(), question);
  };
  ASSERT_OK(p.waitForText("Choice ["));
  ASSERT_OK(p.send("5" + enter));
  ASSERT_OK(p.waitForText("What should this key do?"));
  ASSERT_OK(p.send("<" + enter));
  ASSERT_OK(p.waitUntil([&] { return asked("Pick a key slot") == 2; }, "the slot question again"));
  // The third prompt is the repeated one: the slot question, the action question and the slot
  // question again each wrote a line starting with "Choice [".
  ASSERT_OK(p.waitUntil(
      [&] {
        const std::vector<std::string> lines = p.screen().allLines();
        return std::ranges::count_if(
                   lines, [](const std::string& l) { return l.starts_with("Choice ["); }) == 3;
      },
      "the slot question's prompt again"));
  // A different key from the first answer, so the file can show which of the two was kept.
  ASSERT_OK(p.send("7" + enter));
  ASSERT_OK(
      p.waitUntil([&] { return asked("What should this key do?") == 2; }, "the action again"));
  ASSERT_OK(p.send("2" + enter));
  ASSERT_OK(p.waitForText("e.g. open -a Firefox"));
  ASSERT_OK(p.send("echo seven" + enter));
  ASSERT_OK(p.waitForText("e.g. myicon.png"));
  // The icon question accepts an empty answer and the dialogue goes on.
  ASSERT_OK(p.send(enter));
  ASSERT_OK(p.waitForText("Write this key to config? [y/N]:"));
  ASSERT_OK(p.send("y" + enter));
  ASSERT_OK(p.waitForText("Add another key? [y/N]:"));
  ASSERT_OK(p.send(enter));
  auto st = p.waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 0) << p.describe();
  const std::string cfg = read(cfgPath_);
  EXPECT_THAT(cfg, testing::HasSubstr("  7:\n"));
  EXPECT_THAT(cfg, testing::HasSubstr("echo seven"));
  // The 5 typed before going back must leave no entry behind.
  EXPECT_THAT(cfg, testing::Not(testing::HasSubstr("  5:")));
  EXPECT_THAT(nonStyleEscapes(p.received()), testing::IsEmpty()) << p.describe();
}

// Removing a key is the line mode's own: "d" and the key's number, then a yes.
TEST_F(AccessibleE2E, AKeyIsRemovedByTypingItsNumber) {
  // Another value than the 1 used above, which must switch line mode on as well.
  auto started = start("ACCESSIBLE=yes");
  ASSERT_OK(started);
  PtyProcess& p = **started;
  const std::string enter(keyBytes(Key::Enter));
  ASSERT_OK(p.waitForText("(d and a key's number removes that key, e.g. d 5)"));
  ASSERT_OK(p.waitForText("Choice ["));
  ASSERT_OK(p.send("d 2" + enter));
  ASSERT_OK(p.waitForText("Remove key 2 from config? [y/N]:"));
  ASSERT_OK(p.send("y" + enter));
  ASSERT_OK(p.waitForText("Key 2 removed from config."));
  ASSERT_OK(p.waitForText("Add another key? [y/N]:"));
  ASSERT_OK(p.send(enter));
  auto st = p.waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 0) << p.describe();
  // The word was in the file only as the command of key 2, so its absence shows that the entry is
  // gone.
  EXPECT_THAT(read(cfgPath_), testing::Not(testing::HasSubstr("status")));
  EXPECT_THAT(nonStyleEscapes(p.received()), testing::IsEmpty()) << p.describe();
}

// A variable that is set but empty counts as off, so the wizard draws its framed forms and asks no
// "Choice [" question.
TEST_F(AccessibleE2E, AnEmptyValueKeepsTheDrawnForms) {
  auto started = start("ACCESSIBLE=");
  ASSERT_OK(started);
  PtyProcess& p = **started;
  ASSERT_OK(p.waitForText("Pick a key slot"));
  // Waiting for the frame first means the check for a missing prompt looks at a drawn form and not
  // at a screen still being filled.
  ASSERT_OK(p.waitForText("╭─────────╮"));
  EXPECT_THAT(p.screenText(), testing::Not(testing::HasSubstr("Choice [")));
  ASSERT_OK(p.press(Key::CtrlC));
  auto st = p.waitExit();
  ASSERT_OK(st);
  // Ctrl-C leaves the wizard with status 1, unlike the 0 of a dialogue answered to its end.
  EXPECT_EQ(st->code, 1);
}

}  // namespace
}  // namespace keyloom::e2e
