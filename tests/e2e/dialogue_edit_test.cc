// A dialogue that edits a key it can see: the context under each question, the replacement
// line, the key's current values at one key, and going back a question, driven through the
// real binary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
const std::string kKey5 =
    "  5:\n    module: slack\n    function: set_status\n    params:\n"
    "      emoji: \":coffee:\"\n      text: \"Lunch\"\n";
const std::string kOccupied = kHead + kKey3 + kKey5;

const std::string kKey5Now = "key 5, now: slack.set_status (emoji: :coffee:, text: Lunch)";
const std::string kKey3Now = "key 3, now: echo hi, icon mic.png";

class DialogueEditE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, kOccupied);
    write(cfgDir_ + "/modules.yaml", kRegistry);
  }

  void touch(const std::string& name) { write(iconsDir_ + "/" + name, "x"); }

  Command command(std::vector<std::string> env = {}) const {
    std::vector<std::string> all = terminalEnv();
    all.insert(all.end(), env.begin(), env.end());
    return wizard({}, KEYLOOM_BIN, std::move(all));
  }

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
      if (!last_.empty() && last_ != s.waitFor) {
        ASSERT_OK(p_->waitForNoText(last_));
      }
      ASSERT_OK(p_->send(s.keys));
      last_ = s.waitFor;
    }
  }

  ExitStatus finish() {
    auto st = p_->waitExit();
    EXPECT_OK(st);
    return st ? *st : ExitStatus{};
  }

  std::vector<std::string> lines() const { return p_->screen().allLines(); }
  int rowOf(std::string_view text) const {
    auto all = lines();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }
  int count(std::string_view line) const {
    auto all = lines();
    return static_cast<int>(std::count(all.begin(), all.end(), std::string(line)));
  }
  // The row under the title, as the form draws it now.
  std::string under(std::string_view title) const {
    auto now = p_->screenLines();
    for (size_t i = 0; i + 1 < now.size(); ++i) {
      if (now[i] == title) return now[i + 1];
    }
    return "<no row " + std::string(title) + ">";
  }
  std::string helpLine() const {
    auto now = p_->screenLines();
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
      if (it->find("ctrl+c quit") != std::string::npos) return *it;
    }
    return "<no help line>";
  }

  std::unique_ptr<PtyProcess> p_;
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
      answer({{"What should this key do?", kEnter}, {"Pick a module", kEnter}});
      ASSERT_OK(p_->waitForText("Pick a function from git"));
      EXPECT_EQ(under("Pick a function from git"), "  " + c.context) << p_->describe();
      answer({{"Pick a function from git", kEnter}});
    } else {
      answer({{"What should this key do?", down(1) + kEnter}});
      ASSERT_OK(p_->waitForText("e.g. open -a Firefox"));
      EXPECT_EQ(under("Shell command"), "  " + c.context) << p_->describe();
      answer({{"e.g. open -a Firefox", "ls" + kEnter}});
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
  answer({{"Pick a key slot", down(5) + kEnter},
          {"What should this key do?", kEnter},
          {"Pick a module", down(1) + kEnter},
          {"Pick a function from slack", down(1) + kEnter}});
  ASSERT_OK(p_->waitForText("values for slack.set_status"));
  auto now = p_->screenLines();
  auto emoji = std::find(now.begin(), now.end(), "emoji");
  ASSERT_NE(emoji, now.end()) << p_->describe();
  ASSERT_GE(now.end() - emoji, 3);
  EXPECT_EQ(emoji[1], "  " + kKey5Now);
  EXPECT_EQ(emoji[2], "  values for slack.set_status");
  EXPECT_EQ(emoji[3], "> :speech_balloon:");
}

TEST_F(DialogueEditE2E, ALongBindingIsWrappedNotCut) {
  write(cfgPath_, kHead +
                      "  2:\n    command: \"notify-send 'the build of the whole project has "
                      "finished' && paplay /usr/share/sounds/complete.oga\"\n");
  start(40);
  answer({{"Pick a key slot", down(2) + kEnter}});
  ASSERT_OK(p_->waitForText("What should this key do?"));
  ASSERT_OK(p_->waitForText("complete.oga"));
  std::string shown;
  auto now = p_->screenLines();
  auto title = std::find(now.begin(), now.end(), "What should this key do?");
  ASSERT_NE(title, now.end()) << p_->describe();
  for (auto it = title + 1; it != now.end() && it->starts_with("  ") && !it->starts_with("  M") &&
                            !it->starts_with("> ");
       ++it) {
    EXPECT_EQ(it->find("…"), std::string::npos) << *it;
    EXPECT_LE(it->size(), 40u);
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
    answer({{"Pick a key slot", down(c.slot) + kEnter},
            {"What should this key do?", down(1) + kEnter}});
    // The input opens as it always did: empty, with its placeholder.
    ASSERT_OK(p_->waitForText("> e.g. open -a Firefox"));
    EXPECT_EQ(helpLine().find("ctrl+r current") != std::string::npos, c.offered) << helpLine();
    ASSERT_OK(p_->send(kCtrlR));
    if (c.offered) {
      ASSERT_OK(p_->waitForText("> echo hi"));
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
          {"Pick a module", down(1) + kEnter},
          {"Pick a function from slack", down(1) + kEnter}});
  // Opened on the registry's defaults, as before.
  ASSERT_OK(p_->waitForText("> :speech_balloon:"));
  EXPECT_THAT(helpLine(), testing::HasSubstr("ctrl+r current"));
  ASSERT_OK(p_->send(kCtrlR));
  ASSERT_OK(p_->waitForText("> :coffee:"));
  ASSERT_OK(p_->send(kTab));
  // The key has no expiry: nothing to take there, and the help line says nothing of it.
  ASSERT_OK(p_->waitForText("> 30m"));
  EXPECT_EQ(helpLine().find("ctrl+r"), std::string::npos) << helpLine();
  ASSERT_OK(p_->send(kTab + kCtrlR));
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
  EXPECT_EQ(read(cfgPath_), kOccupied +
                                "  9:\n    icon: b.png\n    module: slack\n    function: "
                                "set_status\n    params:\n      emoji: \":x:\"\n"
                                "      expiry: \"1h\"\n      text: \"In a meeting\"\n");
  // Nothing was loaded or printed again but the summary, once for each time the write
  // question came.
  EXPECT_EQ(count("  Stream Deck XL — 8×4 grid"), 1) << p_->describe();
  EXPECT_EQ(count("  Summary:"), 2) << p_->describe();
  EXPECT_EQ(count("    Icon:     typed.png"), 1);
  EXPECT_EQ(count("    Icon:     b.png"), 1);
  EXPECT_LT(rowOf("    Icon:     typed.png"), rowOf("    Icon:     b.png"));
  EXPECT_EQ(count("  ✓ Key 9 added to config."), 1);
}

TEST_F(DialogueEditE2E, EscFromTheFileNameFieldWithoutIconsGoesBackToTheAction) {
  // No icons: the file-name field follows the last action question directly.
  start();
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
  EXPECT_EQ(read(cfgPath_), kOccupied + "  8:\n    icon: m.png\n    command: \"make\"\n");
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
  ASSERT_OK(p_->send(keyBytes(Key::Left)));
  ASSERT_OK(p_->waitForText("[ Yes ]"));
  // Esc, then Enter on the Yes: a second dialogue.
  ASSERT_OK(p_->send(kEsc + kEnter));
  ASSERT_OK(p_->waitForNoText("Add another key?"));
  ASSERT_OK(p_->waitForText("Pick a key slot"));
  ASSERT_OK(p_->send(keyBytes(Key::CtrlC)));
  ExitStatus st = finish();
  EXPECT_EQ(st.code, 1) << st.describe();
  EXPECT_EQ(count("  ✓ Key 1 added to config."), 1);
  EXPECT_THAT(read(cfgPath_), testing::HasSubstr("  1:\n    icon: a.png\n    command: \"ls\"\n"));
}

TEST_F(DialogueEditE2E, ALoneLessThanGoesBackInLineMode) {
  touch("a.png");
  touch("b.png");
  // Back from the icon list to the command, to the action type and to the slot list; forward
  // again on the kept answers (empty lines); back from the write question to the icon list.
  const std::string answers = "5\n2\nls\n<\n<\n<\n6\n\n\n2\n<\n3\ny\nn\n";
  auto run = runPiped(command(), answers);
  ASSERT_OK(run);
  EXPECT_TRUE(run->status.success()) << run->status.describe() << "\n" << run->err;
  EXPECT_EQ(read(cfgPath_), kOccupied + "  6:\n    icon: b.png\n    command: \"ls\"\n");
  // The command comes back as typed, the list on its last answer.
  EXPECT_THAT(run->err, testing::HasSubstr("Shell command [ls]: \n"));
  EXPECT_THAT(run->err, testing::HasSubstr("Choice [2]: \n"));
  // The summary before each write question, nothing else twice.
  EXPECT_EQ(run->out.find("Stream Deck XL"), run->out.rfind("Stream Deck XL"));
  EXPECT_THAT(run->out, testing::HasSubstr("    Icon:     a.png\n    Command:  ls\n"));
  EXPECT_THAT(run->out, testing::HasSubstr("    Icon:     b.png\n    Command:  ls\n\n"
                                           "  ✓ Key 6 added to config.\n"));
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
  ASSERT_OK(p_->waitForText("Choice [1]:"));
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
  EXPECT_EQ(rowOf("far away"), -1);
}

// What another program leaves in the file while the dialogue waits at its write question.
const std::string kTheirs10 = kOccupied + "  10:\n    command: \"theirs\"\n";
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
                                   "  key 10 was added\n"
                                   "    Yes    [ No ]"));
    EXPECT_EQ(helpLine().find("esc"), std::string::npos) << helpLine();
    if (c.answers.size() == 2) {
      write(cfgPath_, brighter);
      ASSERT_OK(p_->send(c.answers[0]));
      ASSERT_OK(p_->waitForText("\"brightness\" was changed"));
      EXPECT_EQ(count("  key 10 was added"), 0) << p_->describe();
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
                                                "  key 10 was added\n"
                                                "Write this key anyway? [y/N]: " +
                                                std::string(yes ? "y" : "") +
                                                "\n"
                                                "Add another key? [y/N]: n\n"));
    EXPECT_THAT((*p)->out(),
                testing::HasSubstr(yes ? "  ✓ Key 10 added to config.\n" : "  Skipped.\n"));
    EXPECT_EQ(read(cfgPath_), yes ? kOccupied + kMine10 : kTheirs10);
  }
}

}  // namespace
}  // namespace keyloom::e2e
