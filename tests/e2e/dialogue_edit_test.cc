// A dialogue that edits a key it can see: the context under each question, the replacement
// line, the key's current values at one key, and going back a question, driven through the
// real binary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "expect_ok.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "steps.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

std::string down(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += keyBytes(Key::Down);
  return s;
}
const std::string kEnter(keyBytes(Key::Enter));
const std::string kEsc(keyBytes(Key::Esc));
const std::string kTab(keyBytes(Key::Tab));
const std::string kCtrlU(keyBytes(Key::CtrlU));
const std::string kCtrlR = "\x12";
const std::string kHome(keyBytes(Key::Home));
const std::string kEnd(keyBytes(Key::End));

// The dialogue lists names in sorted order, not in the order written here. Enter at the module
// list therefore takes git and down(1) takes slack; in slack, down(1) takes set_status because
// clear_status sorts before it. The parameters are asked as emoji, expiry, text. Renaming or
// adding an entry shifts the key presses in the tests below.
const std::string kRegistry =
    "modules:\n"
    "  slack:\n"
    "    set_status:\n"
    "      exec: echo\n"
    "      params:\n"
    "        text: \"In a meeting\"\n"
    "        emoji: \":speech_balloon:\"\n"
    "        expiry: \"30m\"\n"
    "    clear_status:\n"
    "      exec: echo\n"
    "  git:\n"
    "    pull:\n"
    "      exec: git pull\n";

// Key 3 runs a command, key 5 a module function; the rest are free.
const std::string kHead = "icons_dir: icons\nbrightness: 70\n\nkeys:\n";
const std::string kKey3 = "  3:\n    icon: mic.png\n    command: \"echo hi\"\n";
// Has no icon and no expiry on purpose of the checks below: the context line for key 5 names no
// icon, and Ctrl+R finds nothing to take at the expiry field.
const std::string kKey5 =
    "  5:\n    module: slack\n    function: set_status\n    params:\n"
    "      emoji: \":coffee:\"\n      text: \"Lunch\"\n";
// Key 5 is the last entry, so a newly written key with a higher number lands at the end. Tests can
// then expect the whole file to be kOccupied plus the new entry.
const std::string kOccupied = kHead + kKey3 + kKey5;

// The context line lists only the parameters the key itself sets, so the registry's default expiry
// of 30m does not appear in it.
const std::string kKey5Now = "key 5, now: slack.set_status (emoji: :coffee:, text: Lunch)";
const std::string kKey3Now = "key 3, now: echo hi, icon mic.png";

// Drives one run of the program at a time through p_. A test prepares files, calls start(), feeds
// questions and keys through answer(), and ends with finish(), after which the screen and the
// config file can still be inspected. answer() returns once the last keys are sent, not once the
// program has reacted, so a test must wait for the next question before it reads the screen.
class DialogueEditE2E : public ::testing::Test, protected WizardHome {
 protected:
  // Runs before each test, so every test begins with the same two occupied keys and the same
  // registry. A fatal failure here makes GoogleTest skip the test body.
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, kOccupied);
    write(cfgDir_ + "/modules.yaml", kRegistry);
  }

  // Makes an icon file that matters by its name. Once one exists, the dialogue shows an icon list
  // whose first row is the custom filename marker, so down(1) is a.png and down(2) is b.png.
  // Without any, it asks for a file name directly.
  void touch(const std::string& name) { write(iconsDir_ + "/" + name, "x"); }

  Command command(std::vector<std::string> env = {}) const {
    std::vector<std::string> all = terminalEnv();
    all.insert(all.end(), env.begin(), env.end());
    return wizard({}, KEYLOOM_BIN, std::move(all));
  }

  // Replaces p_, which drops the process object of an earlier run. A test that starts several runs
  // calls finish() on one before starting the next, and clears last_ as well.
  void start(int cols = 100) {
    PtyOptions o;
    o.cmd = command();
    o.cols = cols;
    o.rows = 50;
    auto p = PtyProcess::start(std::move(o));
    ASSERT_OK(p);
    p_ = std::move(*p);
  }

  // Waits for each step's text, then for the text of the step before to have gone when it
  // differs (so an Esc is taken alone, never as the start of an Alt key), then sends its keys.
  void answer(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      ASSERT_OK(p_->waitForText(s.waitFor));
      // Two steps in a row may wait for the same text, as when a filter is typed and cleared at
      // "Pick a module" and the next step answers that same question. Waiting for the text to go
      // would then time out.
      if (!last_.empty() && last_ != s.waitFor) {
        ASSERT_OK(p_->waitForNoText(last_));
      }
      ASSERT_OK(p_->send(s.keys));
      last_ = s.waitFor;
    }
  }

  // Waits for the program to end by itself. A failed wait is recorded without stopping the test,
  // and a default ExitStatus is returned so that the caller's remaining checks still run.
  ExitStatus finish() {
    auto st = p_->waitExit();
    EXPECT_OK(st);
    return st ? *st : ExitStatus{};
  }

  std::vector<std::string> lines() const { return p_->screen().allLines(); }
  // Gives the first row that contains the text anywhere in it, or -1. Tests compare two results to
  // check which text stands higher, and compare with -1 to check that a text is absent.
  int rowOf(std::string_view text) const {
    auto all = lines();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }
  // Counts rows equal to the whole line, indentation included, unlike rowOf(), which accepts a
  // part of a row. This is how tests show that something was printed exactly once.
  int count(std::string_view line) const {
    auto all = lines();
    return static_cast<int>(std::count(all.begin(), all.end(), std::string(line)));
  }
  // The row under the title, as the form draws it now.
  std::string under(std::string_view title) const {
    auto now = p_->screenLines();
    // The title must be the entire row. Stopping one row before the end keeps now[i + 1] in range,
    // also when there are no rows.
    for (size_t i = 0; i + 1 < now.size(); ++i) {
      if (now[i] == title) return now[i + 1];
    }
    // Returned instead of failing here, so that the caller's comparison fails with a message
    // naming the missing title.
    return "<no row " + std::string(title) + ">";
  }
  std::string helpLine() const {
    auto now = p_->screenLines();
    // Searches from the bottom up, so the lowest row with the quit hint is taken, should an
    // earlier one still be on the screen.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      if (it->find("ctrl+c quit") != std::string::npos) return *it;
    }
    return "<no help line>";
  }

  std::unique_ptr<PtyProcess> p_;
  // The text the previous step waited for. It outlives a call to answer(), so the first step of
  // the next call also waits for that question to go. It belongs to one run of the program, hence
  // the clear() before each start() in the loops.
  std::string last_;
};

TEST_F(DialogueEditE2E, EveryQuestionAfterTheSlotListSaysWhichKeyAndWhatItRunsNow) {
  touch("a.png");
  struct Case {
    std::string name;
    int slot;
    bool module;
    std::string context;      // under every question after the slot list
    std::string replacement;  // under the write question
    std::string written;      // the key's entry afterwards
  };
  const std::vector<Case> cases = {
      {"free, command", 7, false, "key 7", "key 7", "  7:\n    icon: a.png\n    command: \"ls\"\n"},
      {"occupied by a command", 3, false, kKey3Now, "Replaces key 3: echo hi",
       "  3:\n    icon: a.png\n    command: \"ls\"\n"},
      {"occupied by a function, module chosen", 5, true, kKey5Now,
       "Replaces key 5: slack.set_status (emoji: :coffee:, text: Lunch)",
       "  5:\n    icon: a.png\n    module: git\n    function: pull\n"},
      {"free, module chosen", 9, true, "key 9", "key 9",
       "  9:\n    icon: a.png\n    module: git\n    function: pull\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, kOccupied);
    last_.clear();
    start();
    answer({{"Pick a key slot", down(c.slot) + kEnter}});
    ASSERT_OK(p_->waitForText("What should this key do?"));
    EXPECT_EQ(under("What should this key do?"), "  " + c.context) << p_->describe();
    if (c.module) {
      answer({{"What should this key do?", kHome + kEnter}, {"Pick a module", kHome + kEnter}});
      ASSERT_OK(p_->waitForText("Pick a function from git"));
      EXPECT_EQ(under("Pick a function from git"), "  " + c.context) << p_->describe();
      answer({{"Pick a function from git", kEnter}});
    } else {
      answer({{"What should this key do?", kEnd + kEnter}});
      ASSERT_OK(p_->waitForText("enter confirm"));
      EXPECT_EQ(under("Shell command"), "  " + c.context) << p_->describe();
      ASSERT_OK(p_->send(kCtrlU + "ls" + kEnter));
    }
    ASSERT_OK(p_->waitForText("Pick an icon from"));
    EXPECT_EQ(under("Pick an icon from " + iconsDir_), "  " + c.context) << p_->describe();
    answer({{"Pick an icon from", down(1) + kEnter}});
    ASSERT_OK(p_->waitForText("Write this key to config?"));
    EXPECT_EQ(under("Write this key to config?"), "  " + c.replacement) << p_->describe();
    // The title and the choices are as they always were.
    EXPECT_THAT(p_->screenText(), testing::HasSubstr("Write this key to config?\n  " +
                                                     c.replacement + "\n    Yes    [ No ]"));
    answer({{"Write this key to config?", "y"}, {"Add another key?", kEnter}});
    ExitStatus st = finish();
    EXPECT_TRUE(st.success()) << st.describe();
    EXPECT_EQ(count("  ✓ Key " + std::to_string(c.slot) + " added to config."), 1);
    EXPECT_THAT(read(cfgPath_), testing::HasSubstr(c.written));
  }
}

TEST_F(DialogueEditE2E, TheParameterFormSaysWhichFunctionItsValuesAreFor) {
  start();
  // Key 5's lists open on the function it runs.
  answer({{"Pick a key slot", down(5) + kEnter},
          {"What should this key do?", kEnter},
          {"Pick a module", kEnter},
          {"Pick a function from slack", kEnter}});
  ASSERT_OK(p_->waitForText("values for slack.set_status"));
  auto now = p_->screenLines();
  auto emoji = std::find(now.begin(), now.end(), "emoji");
  ASSERT_NE(emoji, now.end()) << p_->describe();
  ASSERT_GE(now.end() - emoji, 3);
  EXPECT_EQ(emoji[1], "  " + kKey5Now);
  EXPECT_EQ(emoji[2], "  values for slack.set_status");
  EXPECT_EQ(emoji[3], "> :coffee:");
}

TEST_F(DialogueEditE2E, ALongBindingIsWrappedNotCut) {
  write(cfgPath_, kHead +
                      "  2:\n    command: \"notify-send 'the build of the whole project has "
                      "finished' && paplay /usr/share/sounds/complete.oga\"\n");
  // At 40 columns the context for key 2 cannot fit on one row.
  start(40);
  answer({{"Pick a key slot", down(2) + kEnter}});
  ASSERT_OK(p_->waitForText("What should this key do?"));
  // The last word of the binding; once it is drawn, the wrapped rows before it can be collected.
  ASSERT_OK(p_->waitForText("complete.oga"));
  std::string shown;
  auto now = p_->screenLines();
  auto title = std::find(now.begin(), now.end(), "What should this key do?");
  ASSERT_NE(title, now.end()) << p_->describe();
  // Context rows are indented by two spaces. The loop ends at the options, where the selected row
  // starts with "> " and an unselected module row would start with "  M".
  for (auto it = title + 1; it != now.end() && it->starts_with("  ") && !it->starts_with("  M") &&
                            !it->starts_with("> ");
       ++it) {
    EXPECT_EQ(it->find("…"), std::string::npos) << *it;
    // size() counts bytes, which equals columns here because the binding is plain ASCII.
    EXPECT_LE(it->size(), 40u);
    // Drops the indentation and joins the rows with one space. Since lines break at spaces, this
    // rebuilds the original text, and a lost or split word would make the comparison below fail.
    shown += (shown.empty() ? "" : " ") + it->substr(2);
  }
  EXPECT_EQ(shown,
            "key 2, now: notify-send 'the build of the whole project has finished' && paplay "
            "/usr/share/sounds/complete.oga")
      << p_->describe();
}

TEST_F(DialogueEditE2E, CtrlRTakesTheKeysCurrentCommand) {
  touch("a.png");
  struct Case {
    int slot;
    bool offered;
    std::string written;
  };
  for (const Case& c : {Case{3, true, "  3:\n    icon: a.png\n    command: \"echo hi there\"\n"},
                        Case{7, false, "  7:\n    icon: a.png\n    command: \" there\"\n"}}) {
    SCOPED_TRACE(c.slot);
    write(cfgPath_, kOccupied);
    last_.clear();
    start();
    answer(
        {{"Pick a key slot", down(c.slot) + kEnter}, {"What should this key do?", kEnd + kEnter}});
    // An occupied key's input opens on its command, a free key's empty, with its placeholder;
    // after an edit, Ctrl+R puts the key's command back.
    ASSERT_OK(p_->waitForText(c.offered ? "> echo hi" : "> e.g. open -a Firefox"));
    EXPECT_EQ(helpLine().find("ctrl+r current") != std::string::npos, c.offered) << helpLine();
    ASSERT_OK(p_->send(kCtrlU + "x"));
    ASSERT_OK(p_->waitForText("> x"));
    ASSERT_OK(p_->send(kCtrlR));
    if (c.offered) {
      ASSERT_OK(p_->waitForText("> echo hi"));
    } else {
      ASSERT_OK(p_->send(kCtrlU));
      ASSERT_OK(p_->waitForText("> e.g. open -a Firefox"));
    }
    answer({{"Shell command", " there" + kEnter},
            {"Pick an icon from", down(1) + kEnter},
            {"Write this key to config?", "y"},
            {"Add another key?", kEnter}});
    EXPECT_TRUE(finish().success());
    EXPECT_THAT(read(cfgPath_), testing::HasSubstr(c.written));
  }
}

TEST_F(DialogueEditE2E, CtrlRTakesTheKeysCurrentParameterValues) {
  touch("a.png");
  start();
  answer({{"Pick a key slot", down(5) + kEnter},
          {"What should this key do?", kEnter},
          {"Pick a module", kEnter},
          {"Pick a function from slack", kEnter}});
  // Opened on the key's values; Ctrl+R puts them back after an edit.
  ASSERT_OK(p_->waitForText("> :coffee:"));
  EXPECT_THAT(helpLine(), testing::HasSubstr("ctrl+r current"));
  ASSERT_OK(p_->send(kCtrlU + ":x:"));
  ASSERT_OK(p_->waitForText("> :x:"));
  ASSERT_OK(p_->send(kCtrlR));
  ASSERT_OK(p_->waitForText("> :coffee:"));
  ASSERT_OK(p_->send(kTab));
  // The key has no expiry: the registry's default, nothing to take there, and the help line
  // says nothing of it.
  ASSERT_OK(p_->waitForText("> 30m"));
  EXPECT_EQ(helpLine().find("ctrl+r"), std::string::npos) << helpLine();
  ASSERT_OK(p_->send(kTab + kCtrlU + "Out" + kCtrlR));
  ASSERT_OK(p_->waitForText("> Lunch"));
  answer({{"> Lunch", kEnter},
          {"Pick an icon from", down(1) + kEnter},
          {"Write this key to config?", "y"},
          {"Add another key?", kEnter}});
  EXPECT_TRUE(finish().success());
  EXPECT_EQ(read(cfgPath_), kHead + kKey3 +
                                "  5:\n    icon: a.png\n    module: slack\n    function: "
                                "set_status\n    params:\n      emoji: \":coffee:\"\n"
                                "      expiry: \"30m\"\n      text: \"Lunch\"\n");
}

TEST_F(DialogueEditE2E, EscGoesBackFromEveryQuestionAndTheAnswersComeBack) {
  touch("a.png");
  touch("b.png");
  start();
  // Every choice made before going back must still be selected on return, which the "> " steps
  // check: that prefix marks the selected row or the focused input. Ctrl+U empties a default
  // before the new value is typed.
  answer({
      {"Pick a key slot", down(9) + kEnter},
      // action type → slot list, which opens on key 9
      {"What should this key do?", kEsc},
      {"> 9    (free)", kEnter},
      {"What should this key do?", down(1) + kEnter},
      // command → action type, which opens on the command
      {"e.g. open -a Firefox", "ls -l" + kEsc},
      {"> Shell command", std::string(keyBytes(Key::Up)) + kEnter},
      // modules → action type; a filter goes first
      {"Pick a module", "/sl"},
  });
  ASSERT_OK(p_->waitForText("/ sl"));
  // With a filter set, Esc only removes the filter and the module list stays. The next Esc, sent
  // once the filter has gone, is the one that goes back.
  ASSERT_OK(p_->send(kEsc));
  ASSERT_OK(p_->waitForNoText("/ sl"));
  answer({
      {"Pick a module", kEsc},
      {"> Module function (Slack, etc.)", kEnter},
      {"Pick a module", down(1) + kEnter},
      // functions → modules, which opens on slack
      {"Pick a function from slack", kEsc},
      {"> slack", kEnter},
      {"Pick a function from slack", down(1) + kEnter},
      // parameters (from any of the inputs) → functions; the typed values stay
      {"> :speech_balloon:", kCtrlU + ":x:" + kTab + kCtrlU + "1h" + kEsc},
      {"> set_status", kEnter},
      {"> :x:", kTab},
      {"> 1h", kEnter + kEnter},
      // icon list → parameters
      {"Pick an icon from", kEsc},
      {"> :x:", kEnter + kEnter + kEnter},
      // the file-name field reached through the marker → icon list
      {"Pick an icon from", kEnter},
      {"e.g. myicon.png", "typed.png" + kEsc},
      {"> [ Type a custom filename ]", kEnter},
      {"> typed.png", kEnter},
      // write question → icon picker, then a listed icon instead
      {"Write this key to config?", kEsc},
      {"> typed.png", kEsc},
      {"> [ Type a custom filename ]", down(2) + kEnter},
      {"Write this key to config?", "y"},
      {"Add another key?", kEnter},
  });
  ExitStatus st = finish();
  EXPECT_TRUE(st.success()) << st.describe();
  // The file holds the last answers: the abandoned "ls -l" and typed.png leave no trace, the typed
  // emoji and expiry survived the way back, and text kept its default since it was never edited.
  EXPECT_EQ(read(cfgPath_), kOccupied +
                                "  9:\n    icon: b.png\n    module: slack\n    function: "
                                "set_status\n    params:\n      emoji: \":x:\"\n"
                                "      expiry: \"1h\"\n      text: \"In a meeting\"\n");
  // Nothing was loaded or printed again but the summary, once for each time the write
  // question came.
  EXPECT_EQ(count("  Stream Deck XL — 8×4 grid"), 1) << p_->describe();
  // The write question was reached twice, first with typed.png and then, after going back, with
  // b.png.
  EXPECT_EQ(count("  Summary:"), 2) << p_->describe();
  EXPECT_EQ(count("    Icon:     typed.png"), 1);
  EXPECT_EQ(count("    Icon:     b.png"), 1);
  EXPECT_LT(rowOf("    Icon:     typed.png"), rowOf("    Icon:     b.png"));
  EXPECT_EQ(count("  ✓ Key 9 added to config."), 1);
}

TEST_F(DialogueEditE2E, EscFromTheFileNameFieldWithoutIconsGoesBackToTheAction) {
  // No icons: the file-name field follows the last action question directly.
  start();
  // The way back is walked in full, then the command path is taken instead. Coming back to an
  // answered input shows the earlier text, so Enter alone confirms "make" and "m.png".
  answer({
      {"Pick a key slot", down(8) + kEnter},
      {"What should this key do?", kEnter},
      {"Pick a module", kEnter},
      {"Pick a function from git", kEnter},  // pull has no parameters
      {"e.g. myicon.png", kEsc},
      {"Pick a function from git", kEsc},
      {"Pick a module", kEsc},
      {"What should this key do?", down(1) + kEnter},
      {"e.g. open -a Firefox", "make" + kEnter},
      {"e.g. myicon.png", "m.png" + kEsc},
      {"> make", kEnter},
      {"> m.png", kEnter},
      {"Write this key to config?", kEsc},
      {"> m.png", kEnter},
      {"Write this key to config?", "y"},
      {"Add another key?", kEnter},
  });
  EXPECT_TRUE(finish().success());
  // m.png does not exist in this test; a typed file name is written as given.
  EXPECT_EQ(read(cfgPath_), kOccupied + "  8:\n    icon: m.png\n    command: \"make\"\n");
  // One summary for each of the two times the write question came.
  EXPECT_EQ(count("    Command:  make"), 2);
}

TEST_F(DialogueEditE2E, EscDoesNothingAtTheSlotListAndAtAddAnotherKey) {
  touch("a.png");
  // An Esc before a control key is taken as the two keys: the key after it shows whether the
  // form was still there.
  const std::string ctrlN = "\x0e";
  start();
  ASSERT_OK(p_->waitForText("Pick a key slot"));
  EXPECT_EQ(helpLine().find("esc"), std::string::npos) << helpLine();
  // Ctrl+N moves the selection one row down. Had Esc closed or left the list, the selection would
  // not arrive on key 1.
  ASSERT_OK(p_->send(kEsc + ctrlN));
  ASSERT_OK(p_->waitForText("> 1    (free)"));
  ASSERT_OK(p_->send(kEnter));
  ASSERT_OK(p_->waitForText("What should this key do?"));
  EXPECT_THAT(helpLine(), testing::HasSubstr("esc back"));
  answer({{"What should this key do?", down(1) + kEnter},
          {"e.g. open -a Firefox", "ls" + kEnter},
          {"Pick an icon from", down(1) + kEnter},
          {"Write this key to config?", "y"}});
  ASSERT_OK(p_->waitForText("Add another key?"));
  EXPECT_EQ(helpLine().find("esc"), std::string::npos) << helpLine();
  // The question opens on No, so Left selects Yes.
  ASSERT_OK(p_->send(keyBytes(Key::Left)));
  ASSERT_OK(p_->waitForText("[ Yes ]"));
  // Esc, then Enter on the Yes: a second dialogue.
  ASSERT_OK(p_->send(kEsc + kEnter));
  ASSERT_OK(p_->waitForNoText("Add another key?"));
  ASSERT_OK(p_->waitForText("Pick a key slot"));
  ASSERT_OK(p_->send(keyBytes(Key::CtrlC)));
  ExitStatus st = finish();
  // Ctrl+C in the second dialogue ends the program with code 1, but the key written by the first
  // one stays in the file, as the checks below show.
  EXPECT_EQ(st.code, 1) << st.describe();
  EXPECT_EQ(count("  ✓ Key 1 added to config."), 1);
  EXPECT_THAT(read(cfgPath_), testing::HasSubstr("  1:\n    icon: a.png\n    command: \"ls\"\n"));
}

TEST_F(DialogueEditE2E, ALoneLessThanGoesBackInLineMode) {
  touch("a.png");
  touch("b.png");
  // Back from the icon list to the command, to the action type and to the slot list; the same
  // key again, forward on the kept answers (empty lines); back from the write question to the
  // icon list. ("<" at the slot list itself is refused: tests/wizard/dialogue_test.cc.)
  const std::string answers = "5\n2\nls\n<\n<\n<\n5\n\n\n2\n<\n3\ny\nn\n";
  auto run = runPiped(command(), answers);
  ASSERT_OK(run);
  EXPECT_TRUE(run->status.success()) << run->status.describe() << "\n" << run->err;
  EXPECT_EQ(read(cfgPath_), kHead + kKey3 + "  5:\n    icon: b.png\n    command: \"ls\"\n");
  // The command comes back as typed, the list on its last answer.
  EXPECT_THAT(run->err, testing::HasSubstr("Shell command [ls]: \n"));
  EXPECT_THAT(run->err, testing::HasSubstr("Choice [2]: \n"));
  // The summary before each write question, nothing else twice.
  EXPECT_EQ(run->out.find("Stream Deck XL"), run->out.rfind("Stream Deck XL"));
  // The summary stepped back from is marked as not written.
  EXPECT_THAT(run->out, testing::HasSubstr("    Icon:     a.png\n    Command:  ls\n\n"
                                           "  (not written: going back)\n\n  Summary:\n"));
  EXPECT_THAT(run->out, testing::HasSubstr("    Icon:     b.png\n    Command:  ls\n\n"
                                           "  ✓ Key 5 added to config.\n"));
}

// The accessible mode asks line by line on a terminal: "<" goes back there too, and the context
// comes before each question.
TEST_F(DialogueEditE2E, ALoneLessThanGoesBackInTheAccessibleMode) {
  std::vector<std::string> env = terminalEnv();
  env.push_back("ACCESSIBLE=1");
  auto started = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 100, .rows = 60});
  ASSERT_OK(started);
  p_ = std::move(*started);
  ASSERT_OK(p_->waitForText("Choice [0]:"));
  ASSERT_OK(p_->send("3" + kEnter));
  ASSERT_OK(p_->waitForText("  " + kKey3Now));
  // Key 3 runs a command: the action list opens on it.
  ASSERT_OK(p_->waitForText("Choice [2]:"));
  ASSERT_OK(p_->send("<" + kEnter));
  // The slot list again, on the key chosen.
  ASSERT_OK(p_->waitForText("Choice [3]:"));
  ASSERT_OK(p_->send("7" + kEnter));
  ASSERT_OK(p_->waitForText("  key 7"));
  ASSERT_OK(p_->send("2" + kEnter));
  ASSERT_OK(p_->waitForText("Shell command (e.g. open -a Firefox):"));
  ASSERT_OK(p_->send("ls" + kEnter));
  ASSERT_OK(p_->waitForText("Icon filename (e.g. myicon.png):"));
  ASSERT_OK(p_->send("x.png" + kEnter));
  ASSERT_OK(p_->waitForText("Write this key to config? [y/N]:"));
  ASSERT_OK(p_->send("y" + kEnter));
  ASSERT_OK(p_->waitForText("Add another key? [y/N]:"));
  ASSERT_OK(p_->send(kEnter));
  EXPECT_TRUE(finish().success()) << p_->describe();
  EXPECT_EQ(read(cfgPath_), kOccupied + "  7:\n    icon: x.png\n    command: \"ls\"\n");
}

TEST_F(DialogueEditE2E, AKeyThePadDoesNotHaveIsWarnedAboutBeforeTheGrid) {
  write(cfgPath_, kHead + kKey3 + "  40:\n    command: \"far away\"\n");
  auto run = runPiped(command(), "");
  // Input is empty, so only the text on standard error is checked, not how the run ended. Finding
  // the warning at position 0 means nothing was printed there before it.
  ASSERT_OK(run);
  EXPECT_EQ(run->err.find("warning: config.yaml line 8: key 40 is not shown: the pad has keys 0 "
                          "to 31\n"),
            0u)
      << run->err;
  // On a terminal, the line stands before the grid.
  start();
  ASSERT_OK(p_->waitForText("Pick a key slot"));
  const int warning = rowOf("warning: config.yaml line 8: key 40 is not shown");
  EXPECT_GE(warning, 0) << p_->describe();
  EXPECT_LT(warning, rowOf("Stream Deck XL")) << p_->describe();
  // The command of the key that is off the pad must not show up in the grid or the list either.
  EXPECT_EQ(rowOf("far away"), -1);
}

// What another program leaves in the file while the dialogue waits at its write question.
const std::string kTheirs10 = kOccupied + "  10:\n    command: \"theirs\"\n";
// Uses the same key number as the other program's entry, so writing it has to replace that entry
// and not merely add one.
const std::string kMine10 = "  10:\n    icon: a.png\n    command: \"mine\"\n";

TEST_F(DialogueEditE2E, AFileChangedMeanwhileIsAskedAboutOnATerminal) {
  touch("a.png");
  struct Case {
    std::string name;
    std::vector<std::string> answers;  // to each conflict question
    std::string file;                  // afterwards
    std::string result;                // on standard output
  };
  std::string brighter = kTheirs10;
  brighter.replace(brighter.find("brightness: 70"), 14, "brightness: 30");
  const std::vector<Case> cases = {
      {"no", {kEnter}, kTheirs10, "  Skipped."},
      {"yes", {"y"}, kOccupied + kMine10, "  ✓ Key 10 added to config."},
      // Changed once more while the question waited: asked again, about that change.
      {"yes twice",
       {"y", "y"},
       brighter.substr(0, brighter.find("  10:")) + kMine10,
       "  ✓ Key 10 added to config."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, kOccupied);
    last_.clear();
    start();
    answer({{"Pick a key slot", down(10) + kEnter},
            {"What should this key do?", down(1) + kEnter},
            {"e.g. open -a Firefox", "mine" + kEnter},
            {"Pick an icon from", down(1) + kEnter}});
    ASSERT_OK(p_->waitForText("Write this key to config?"));
    write(cfgPath_, kTheirs10);
    ASSERT_OK(p_->send("y"));
    ASSERT_OK(p_->waitForText("Write this key anyway?"));
    EXPECT_EQ(under("Write this key anyway?"), "  config.yaml changed while the dialogue ran:");
    EXPECT_THAT(p_->screenText(),
                testing::HasSubstr("  config.yaml changed while the dialogue ran:\n"
                                   "  key 10 was added: theirs\n"
                                   "    Yes    [ No ]"));
    EXPECT_EQ(helpLine().find("esc"), std::string::npos) << helpLine();
    if (c.answers.size() == 2) {
      write(cfgPath_, brighter);
      ASSERT_OK(p_->send(c.answers[0]));
      ASSERT_OK(p_->waitForText("\"brightness\" was changed: 30"));
      EXPECT_EQ(count("  key 10 was added: theirs"), 0) << p_->describe();
    }
    ASSERT_OK(p_->send(c.answers.back()));
    ASSERT_OK(p_->waitForText("Add another key?"));
    EXPECT_EQ(count(c.result), 1) << p_->describe();
    ASSERT_OK(p_->send(kEnter));
    ExitStatus st = finish();
    EXPECT_TRUE(st.success()) << st.describe();
    EXPECT_EQ(read(cfgPath_), c.file);
    EXPECT_EQ(rowOf("error:"), -1) << p_->describe();
  }
}

TEST_F(DialogueEditE2E, AFileChangedMeanwhileIsAskedAboutInLineMode) {
  touch("a.png");
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    write(cfgPath_, kOccupied);
    auto p = PipeProcess::start(command());
    ASSERT_OK(p);
    ASSERT_OK((*p)->write("10\n2\nmine\n2\n"));
    ASSERT_OK((*p)->waitForStderr("Write this key to config?"));
    write(cfgPath_, kTheirs10);
    ASSERT_OK((*p)->write(yes ? "y\ny\nn\n" : "y\n\nn\n"));
    auto st = (*p)->waitExit();
    ASSERT_OK(st);
    EXPECT_TRUE(st->success()) << st->describe() << "\n" << (*p)->err();
    EXPECT_THAT((*p)->err(), testing::HasSubstr("Write this key to config? [y/N]: y\n"
                                                "  config.yaml changed while the dialogue ran:\n"
                                                "  key 10 was added: theirs\n"
                                                "Write this key anyway? [y/N]: " +
                                                std::string(yes ? "y" : "") +
                                                "\n"
                                                "Add another key? [y/N]: n\n"));
    EXPECT_THAT((*p)->out(),
                testing::HasSubstr(yes ? "  ✓ Key 10 added to config.\n" : "  Skipped.\n"));
    EXPECT_EQ(read(cfgPath_), yes ? kOccupied + kMine10 : kTheirs10);
  }
}

// Editing an occupied key as it is: what its questions open on, and what going elsewhere
// leaves behind.
const std::string kLoop3 =
    "  3:\n    command: \"for i in 1 2; do echo $i; done\"\n    icon: orange.jpeg\n";

bool anyBackup(const std::string& home) {
  const std::string folder = home + "/.local/state/keyloom/backups";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return false;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    return true;
  }
  return false;
}

// Key 4's answers, given and gone back from with Esc, do not reach key 3: its questions open
// on what it holds, and Enter through them writes nothing.
TEST_F(DialogueEditE2E, AnswersForOneKeyDoNotReachAnother) {
  touch("bluecircle.png");
  touch("orange.jpeg");
  write(cfgPath_, kHead + kLoop3);
  const std::string before = read(cfgPath_);
  start();
  answer({{"Pick a key slot", down(4) + kEnter},
          {"What should this key do?", kEnd + kEnter},
          {"e.g. open -a Firefox", "echo hello" + kEnter}});
  // Each Esc once the screen shows the question it goes back from.
  for (const auto& [shown, keys] : std::vector<std::pair<std::string, std::string>>{
           {"> [ Type a custom filename ]", down(1)},
           {"> bluecircle.png", kEsc},
           {"> echo hello", kEsc},
           {"> Shell command", kEsc},
           {"> 4    (free)", std::string(keyBytes(Key::Up)) + kEnter}}) {
    ASSERT_OK(p_->waitForText(shown));
    ASSERT_OK(p_->send(keys));
  }
  // Key 3's own answers at every question.
  ASSERT_OK(p_->waitForText("key 3, now: for i in 1 2; do echo $i; done, icon orange.jpeg"));
  ASSERT_OK(p_->waitForText("> Shell command"));
  ASSERT_OK(p_->send(kEnter));
  ASSERT_OK(p_->waitForText("> for i in 1 2; do echo $i; done"));
  EXPECT_EQ(rowOf("echo hello"), -1) << p_->describe();
  ASSERT_OK(p_->send(kEnter));
  ASSERT_OK(p_->waitForText("> orange.jpeg"));
  ASSERT_OK(p_->send(kEnter));
  ASSERT_OK(p_->waitForText("  Key 3 is unchanged."));
  ASSERT_OK(p_->waitForText("Add another key?"));
  EXPECT_EQ(rowOf("Write this key to config?"), -1) << p_->describe();
  ASSERT_OK(p_->send(kEnter));
  EXPECT_TRUE(finish().success());
  EXPECT_EQ(read(cfgPath_), before);
  EXPECT_FALSE(anyBackup(home_));
  // The summary of key 4 stepped back from is marked; key 3's shows the key as it is.
  EXPECT_EQ(count("    Command:  for i in 1 2; do echo $i; done"), 1) << p_->describe();
  EXPECT_EQ(rowOf("echo hello"), -1) << p_->describe();
}

// The same answered from a file: key 4's answers, gone back from, do not reach key 3, which
// empty lines leave as it is.
TEST_F(DialogueEditE2E, AnswersForOneKeyDoNotReachAnotherInLineMode) {
  touch("bluecircle.png");
  touch("orange.jpeg");
  write(cfgPath_, kHead + kLoop3);
  const std::string before = read(cfgPath_);
  auto run = runPiped(command(), "4\n2\necho hello\n2\n<\n<\n<\n<\n3\n\n\n\nn\n");
  ASSERT_OK(run);
  EXPECT_TRUE(run->status.success()) << run->status.describe() << "\n" << run->err;
  const std::string key3 = run->err.substr(run->err.rfind("Choice [4]: 3\n"));
  EXPECT_THAT(key3, testing::HasSubstr("Shell command [for i in 1 2; do echo $i; done]: \n"));
  EXPECT_EQ(key3.find("echo hello"), std::string::npos) << key3;
  EXPECT_THAT(run->out,
              testing::HasSubstr("    Icon:     bluecircle.png\n    Command:  echo hello\n"
                                 "\n  (not written: going back)\n"));
  EXPECT_THAT(run->out, testing::HasSubstr("    Icon:     orange.jpeg\n"
                                           "    Command:  for i in 1 2; do echo $i; done\n\n"
                                           "  Key 3 is unchanged.\n✓ Done"));
  EXPECT_EQ(read(cfgPath_), before);
  EXPECT_FALSE(anyBackup(home_));
}

// Each question of an occupied key opens on what the key holds: a module key's lists on its
// function and its inputs on its values (the registry's default for one it does not set), a
// command key's input on its command; an icon the folder does not list is in the file-name
// field reached through the marker.
TEST_F(DialogueEditE2E, AnOccupiedKeysQuestionsOpenOnWhatItHolds) {
  touch("a.png");
  write(cfgPath_, kHead + kKey3 +
                      "  5:\n    icon: a.png\n    module: slack\n    function: set_status\n"
                      "    params:\n      emoji: \":coffee:\"\n      text: \"Lunch\"\n");
  start();
  answer({{"Pick a key slot", down(5) + kEnter}});
  ASSERT_OK(p_->waitForText("> Module function (Slack, etc.)"));
  answer({{"What should this key do?", kEnter}, {"> slack", kEnter}});
  ASSERT_OK(p_->waitForText("> set_status"));
  answer({{"Pick a function from slack", kEnter}});
  ASSERT_OK(p_->waitForText("> :coffee:"));
  auto shown = p_->screenLines();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "  30m"), shown.end()) << p_->describe();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "  Lunch"), shown.end()) << p_->describe();
  answer({{"> :coffee:", kEnter + kEnter + kEnter}});
  ASSERT_OK(p_->waitForText("> a.png"));
  // Back to the key slot list and to key 3, a command key with an icon the folder lacks.
  answer({{"> a.png", kEsc},
          {"values for slack.set_status", kEsc},
          {"> set_status", kEsc},
          {"> slack", kEsc},
          {"> Module function (Slack, etc.)", kEsc},
          {"> 5    (occupied",
           std::string(keyBytes(Key::Up)) + std::string(keyBytes(Key::Up)) + kEnter}});
  ASSERT_OK(p_->waitForText(kKey3Now));
  ASSERT_OK(p_->waitForText("> Shell command"));
  answer({{"> Shell command", kEnter}, {"> echo hi", kEnter}});
  ASSERT_OK(p_->waitForText("> [ Type a custom filename ]"));
  answer({{"> [ Type a custom filename ]", kEnter}});
  ASSERT_OK(p_->waitForText("> mic.png"));
  answer({{"> mic.png", kEnter}});
  ASSERT_OK(p_->waitForText("Key 3 is unchanged."));
  answer({{"Add another key?", kEnter}});
  EXPECT_TRUE(finish().success());
  // Key 5 was gone back from at its icon: its summary was never printed.
  EXPECT_EQ(count("    Key:      5"), 0) << p_->describe();
  EXPECT_FALSE(anyBackup(home_));
}

// A configuration the write could not replace is refused before the grid: nobody answers
// questions for a write that cannot happen. A listing of the keys is no write.
TEST_F(DialogueEditE2E, AConfigThatCannotBeWrittenIsRefusedBeforeAnyQuestion) {
  struct Case {
    std::string name;
    mode_t mode;
    bool nobody;  // run as nobody (where the tests run as root): neither file nor folder writable
    std::string error;
  };
  const std::vector<Case> cases = {
      {"read-only for its owner", 0444, false,
       "error: write config: write " + cfgPath_ +
           ": the file is read-only (mode 0444); give its owner write permission to change it"},
      {"another's file in a folder that refuses new files", 0644, true,
       "error: write config: create temporary file in " + cfgDir_ + ": permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.nobody && ::geteuid() != 0) continue;  // only root makes another's file here
    write(cfgPath_, kOccupied);
    ASSERT_EQ(::chmod(cfgPath_.c_str(), c.mode), 0);
    for (bool terminal : {true, false}) {
      if (terminal) {
        PtyOptions o;
        o.cmd =
            wizard(c.nobody ? asNobody() : std::vector<std::string>{}, KEYLOOM_BIN, terminalEnv());
        o.cols = 200;  // the error on one row
        auto p = PtyProcess::start(std::move(o));
        ASSERT_OK(p);
        p_ = std::move(*p);
        ASSERT_OK(p_->waitForText(c.error));
        ExitStatus st = finish();
        EXPECT_EQ(st.code, 1) << st.describe();
        EXPECT_EQ(rowOf("Pick a key slot"), -1) << p_->describe();
        EXPECT_EQ(rowOf("╭"), -1) << p_->describe();
      } else {
        auto run = runPiped(
            wizard(c.nobody ? asNobody() : std::vector<std::string>{}, KEYLOOM_BIN, terminalEnv()),
            "3\n");
        ASSERT_OK(run);
        EXPECT_EQ(run->status.code, 1) << run->status.describe();
        EXPECT_EQ(run->err, c.error + "\n");
        EXPECT_EQ(run->out, "");
      }
    }
    EXPECT_EQ(read(cfgPath_), kOccupied);
    ASSERT_EQ(::chmod(cfgPath_.c_str(), 0644), 0);
  }
}

// Going back from the write question leaves the printed summary marked, so that what follows
// never stands under a summary of other answers.
TEST_F(DialogueEditE2E, ASummaryGoneBackFromIsMarkedOnATerminal) {
  touch("zoom.png");
  start();
  answer({{"Pick a key slot", down(3) + kEnter},
          {"What should this key do?", kEnter},
          {"> echo hi", kCtrlU + "zoom" + kEnter},
          {"Pick an icon from", down(1) + kEnter},
          {"Write this key to config?", kEsc},
          {"> zoom.png", kEsc},
          {"> zoom", kEsc},
          {"> Shell command", kEsc},
          {"> 3    (occupied", "d"},
          {"Remove key 3 from config?", "y"},
          {"Add another key?", kEnter}});
  EXPECT_TRUE(finish().success());
  const int marked = rowOf("  (not written: going back)");
  ASSERT_GE(marked, 0) << p_->describe();
  EXPECT_EQ(rowOf("    Icon:     zoom.png"), marked - 3) << p_->describe();
  EXPECT_EQ(rowOf("  ✓ Key 3 removed from config."), marked + 1) << p_->describe();
}

}  // namespace
}  // namespace keyloom::e2e
