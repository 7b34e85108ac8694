// The fields' own keys through a real pseudo-terminal: Alt and word keys in a text input, the
// list's filter and its highlight, digits in the key slot list, and a form taller than the
// window.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "expect_ok.h"
#include "pty_process.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

// Drives form_demo and the keyloom program through a pseudo-terminal and checks how fields react
// to raw key bytes. The fixture's demo and wizardRun build a command and hand it to run, which
// starts it and waits until a given text is on screen. Tests then send bytes, wait for the text
// those bytes should produce and only afterwards inspect rows or cells, because output arrives
// some time after the keys. Wizard tests must write their configuration before the program starts.
constexpr const char* kDemo = PROGRAMS_DIR "/form_demo";
const std::string kEnter(keyBytes(Key::Enter));

class FieldKeys : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override { ASSERT_OK(makeHome()); }

  // Failures are recorded with EXPECT because a function that returns a value cannot use ASSERT. A
  // failed start gives null, so callers check the pointer before using it; a missing ready text
  // still hands back the running process.
  std::unique_ptr<PtyProcess> run(Command cmd, std::string_view ready, int cols = 80,
                                  int rows = 24) {
    auto p = PtyProcess::start({.cmd = std::move(cmd), .cols = cols, .rows = rows});
    EXPECT_OK(p);
    if (!p) return nullptr;
    EXPECT_OK((*p)->waitForText(ready));
    return std::move(*p);
  }

  std::unique_ptr<PtyProcess> demo(std::vector<std::string> args, std::string_view ready) {
    Command cmd{.argv = {kDemo}, .env = terminalEnv()};
    cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
    return run(std::move(cmd), ready);
  }

  std::unique_ptr<PtyProcess> wizardRun(std::string_view ready, int rows = 60) {
    return run(wizard({}, KEYLOOM_BIN, terminalEnv()), ready, 100, rows);
  }

  // The row that shows `text`, or -1.
  static int rowOf(const PtyProcess& p, std::string_view text) {
    std::vector<std::string> lines = p.screenLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }

  // The characters of a row that are underlined, in order.
  static std::string underlined(const PtyProcess& p, int row) {
    std::string out;
    // The row must exist: -1 from rowOf would turn into a huge index here. Callers therefore wait
    // for the row's text before they look it up.
    const std::string line = p.screenLines()[static_cast<std::size_t>(row)];
    for (int col = 0; col < 100; ++col) {
      Cell c = p.screen().cell(row, col);
      if (c.underline) out += c.text;
    }
    return out;
  }
};

// Keys sent after Esc (Alt) move and delete words and never type their letter.
TEST_F(FieldKeys, AltAndWordKeysInATextInput) {
  struct Case {
    std::string name;
    std::string keys;
    std::string want;
  };
  // Every case starts with the cursor after "open -a Firefox", and the typed X marks where the
  // cursor went. Two steps back land before "-a", not before "a", so words are split at blanks.
  // Alt+D from the start removes "open" but leaves the blank behind it. The literals are split
  // after \x1b because b, d and f are hex digits and would otherwise be read as part of the
  // escape.
  const std::vector<Case> cases = {
      {"alt+b moves a word back",
       "\x1b"
       "bX",
       "open -a XFirefox"},
      {"alt+b twice",
       "\x1b"
       "b\x1b"
       "bX",
       "open X-a Firefox"},
      {"ctrl+left", "\x1b[1;5DX", "open -a XFirefox"},
      {"alt+f after home",
       "\x01\x1b"
       "fX",
       "openX -a Firefox"},
      {"ctrl+right after home", "\x01\x1b[1;5CX", "openX -a Firefox"},
      {"alt+d deletes the next word",
       "\x01\x1b"
       "d",
       " -a Firefox"},
      {"ctrl+delete", "\x01\x1b[3;5~", " -a Firefox"},
      {"alt+backspace deletes the word before", "\x1b\x7f", "open -a "},
      {"an unknown sequence is dropped whole", "\x1b[99~\x1b[1;5P", "open -a Firefox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = demo({"input", "Shell command", "", "open -a Firefox"}, "open -a Firefox");
    ASSERT_TRUE(p);
    ASSERT_OK(p->send(c.keys));
    ASSERT_OK(p->send(kEnter));
    // The brackets make blanks at either end count, as in "open -a " after deleting the last word.
    ASSERT_OK(p->waitForText("text=[" + c.want + "]"));
    auto st = p->waitExit();
    ASSERT_OK(st);
    EXPECT_EQ(st->code, 0) << p->describe();
  }
}

TEST_F(FieldKeys, AltLetterTypesNothingOnScreen) {
  auto p = demo({"input", "Shell command", "", "abc"}, "abc");
  ASSERT_TRUE(p);
  ASSERT_OK(
      p->send("\x1b"
              "b"));
  ASSERT_OK(
      p->send("\x1b"
              "d"));
  // Alt+D deleted "abc" after Alt+B went back over it; neither typed its letter.
  ASSERT_OK(p->waitForNoText("abc"));
  ASSERT_OK(p->send(kEnter));
  ASSERT_OK(p->waitForText("text=[]"));
}

TEST_F(FieldKeys, FilterFindsLettersWithGapsAndUnderlinesThem) {
  auto p = demo({"select-string", "", "[ Type a custom filename ]=__custom__", "icon.png=icon.png",
                 "icon3.png=icon3.png", "Ünïcödé.png=Ünïcödé.png"},
                "Pick one");
  ASSERT_TRUE(p);
  // The slash opens the filter and the rest is its text. i, c, n and 3 occur in that order in
  // "icon3.png", while "icon.png" has no 3 and drops out; the skipped o must stay without an
  // underline.
  ASSERT_OK(p->send("/icn3"));
  ASSERT_OK(p->waitForText("> icon3.png"));
  ASSERT_OK(p->waitForNoText("icon.png"));
  const int row = rowOf(*p, "> icon3.png");
  EXPECT_EQ(underlined(*p, row), "icn3") << p->describe();

  ASSERT_OK(p->send(std::string(keyBytes(Key::CtrlU)) + "ünï"));
  // The whole filter first: "ü" alone already leaves the same option highlighted.
  ASSERT_OK(p->waitForText("/ ünï"));
  ASSERT_OK(p->waitForText("> Ünïcödé.png"));
  // Lower-case "ünï" has to match "Ünï", so case is ignored beyond ASCII too, and the underline
  // covers whole characters rather than bytes.
  EXPECT_EQ(underlined(*p, rowOf(*p, "> Ünïcödé.png")), "Ünï") << p->describe();
  ASSERT_OK(p->send(kEnter));
  ASSERT_OK(p->waitForText("value=[Ünïcödé.png]"));
}

TEST_F(FieldKeys, DigitsMoveToTheirKeyInTheSlotList) {
  write(cfgPath_, "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n");
  auto p = wizardRun("Pick a key slot");
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("0-9 jump"));
  ASSERT_OK(p->send("17"));
  ASSERT_OK(p->waitForText("> 17   (free)"));
  // A digit after a finished jump starts a new number: 3 typed after 17 goes to key 3.
  ASSERT_OK(p->send("3"));
  ASSERT_OK(p->waitForText("> 3    (free)"));
  ASSERT_OK(p->send(kEnter));
  ASSERT_OK(p->waitForText("What should this key do?"));
  ASSERT_OK(p->send(std::string(keyBytes(Key::CtrlC))));
  auto st = p->waitExit();
  ASSERT_OK(st);
}

// A function with forty parameters in a window of twenty rows.
TEST_F(FieldKeys, TallFormScrollsToTheFocusedInput) {
  write(cfgPath_, "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n");
  std::string registry = "modules:\n  big:\n    many:\n      exec: echo\n      params:\n";
  // Names are padded to two digits so that no name is the beginning of another; an unpadded "p3"
  // would also be found in "p39".
  for (int i = 0; i < 40; ++i) registry += fmt::format("        p{:02}: \"v{}\"\n", i, i);
  write(cfgDir_ + "/modules.yaml", registry);
  auto p = wizardRun("Pick a key slot", 20);
  ASSERT_TRUE(p);
  ASSERT_OK(p->send(kEnter));
  ASSERT_OK(p->waitForText("What should this key do?"));
  ASSERT_OK(p->send(kEnter));
  ASSERT_OK(p->waitForText("Pick a module"));
  ASSERT_OK(p->send(kEnter));
  ASSERT_OK(p->waitForText("Pick a function from big"));
  ASSERT_OK(p->send(kEnter));
  ASSERT_OK(p->waitForText("p00"));
  ASSERT_OK(p->waitForText("more"));
  ASSERT_OK(p->waitForText("ctrl+c quit"));
  // The help line was waited for first, so p39 is missing because it lies outside the window and
  // not because the form is half drawn.
  EXPECT_EQ(rowOf(*p, "p39"), -1);
  // Down moves on as Tab does, past the last input shown; the help line stays.
  for (int i = 0; i < 20; ++i) ASSERT_OK(p->press(Key::Down));
  // Twenty Downs and nineteen Tabs make the 39 steps from p00 to p39.
  ASSERT_OK(p->press(Key::Tab, 19));
  ASSERT_OK(p->waitForText("p39"));
  ASSERT_OK(p->waitForText("↑ "));
  ASSERT_OK(p->waitForText("ctrl+c quit"));
  EXPECT_EQ(rowOf(*p, "p00"), -1) << p->describe();
  ASSERT_OK(p->send("X"));
  ASSERT_OK(p->waitForText("> v39X"));
  ASSERT_OK(p->send(std::string(keyBytes(Key::CtrlC))));
  auto st = p->waitExit();
  ASSERT_OK(st);
}

}  // namespace
}  // namespace keyloom::e2e
