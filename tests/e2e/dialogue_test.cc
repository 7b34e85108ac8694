// The key dialogue driven through the real binary: keys in, screen, standard output, files
// and exit status out.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "expect_ok.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "steps.h"
#include "wizard/grid.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

// Moves the highlight n options down from where a list opens. Lists open on their first option, so
// down(5) + kEnter picks slot 5, counting from slot 0, and down(0) sends nothing.
std::string down(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += keyBytes(Key::Down);
  return s;
}
const std::string kEnter(keyBytes(Key::Enter));
const std::string kCtrlC(keyBytes(Key::CtrlC));
// Empties an input that opens on a default. Without it the typed text would join the default, so
// "1h" typed over "30m" would not come out as plain "1h".
const std::string kCtrlU(keyBytes(Key::CtrlU));

// Texts that only a running form puts on the screen.
const std::vector<std::string> kFormTexts = {
    "Pick a key slot",      "What should this key do?",
    "Pick a module",        "Pick a function from",
    "e.g. open -a Firefox", "Pick an icon from",
    "e.g. myicon.png",      "Write this key to config?",
    "Add another key?",     "[ Type a custom filename ]",
};

const std::string kClosing = "✓ Done — the daemon will auto-reload your config.";
// The tests compare the whole config file, so the two settings and the blank line also prove that
// a write leaves everything above "keys:" as it was. The first key written turns "keys: {}" into a
// block.
const std::string kInitialConfig = "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n";
// Modules, functions and parameters stand here out of name order on purpose for the checks: the
// dialogue lists them sorted. One Down therefore reaches slack (git, slack) and then set_status
// (clear_status, set_status), and the inputs run emoji, expiry, text.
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

// Runs the wizard in a fresh home on a pseudo-terminal. A test sets cols_, extraEnv_ and any files
// first, then calls start(), answer() one or more times, and finish(). The screen stays readable
// through p_ after the exit, until the next start() replaces it.
class DialogueE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, kInitialConfig);
    write(cfgDir_ + "/modules.yaml", kRegistry);
  }
  // One test takes every permission off the icons folder. The mode is put back here, because an
  // ordinary user cannot empty a folder that may not be read or searched.
  void TearDown() override {
    p_.reset();
    ::chmod(iconsDir_.c_str(), 0755);
  }

  // The content does not matter to these tests: the icon list goes by file name and by being a
  // file rather than a folder.
  void touch(const std::string& name) { write(iconsDir_ + "/" + name, "x"); }

  // Builds the command line for both ways of running, start() on a terminal and runPiped() on
  // pipes, so both get the same environment. The prefix goes in front of the binary, as asNobody()
  // does to change the user.
  Command command(std::vector<std::string> prefix = {}) const {
    std::vector<std::string> env = terminalEnv();
    env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
    return wizard(std::move(prefix), KEYLOOM_BIN, std::move(env));
  }

  // Call it after the config, icons, cols_ and extraEnv_ are set, since the process starts here.
  // It can be called again in a loop: the new process takes the place of the old one in p_.
  void start(std::string stdoutPath = {}, std::vector<std::string> prefix = {}) {
    PtyOptions o;
    o.cmd = command(std::move(prefix));
    o.cols = cols_;
    o.rows = 60;
    // An empty path leaves standard output on the terminal, where most tests look for the grid and
    // the summary.
    o.stdoutPath = std::move(stdoutPath);
    auto p = PtyProcess::start(std::move(o));
    ASSERT_OK(p);
    p_ = std::move(*p);
  }

  // Answers each step in turn. Before answering a step, the form of the step before it must
  // have left the screen.
  void answer(const std::vector<Step>& steps) {
    std::string previous;
    for (const Step& s : steps) {
      // The new form must be visible before its keys go out, and the old one gone, so that
      // keystrokes meant for one form cannot land in the one before it.
      ASSERT_OK(p_->waitForText(s.waitFor));
      // A step that waits for the same text as the step before it skips this wait, because the
      // text belongs to the form now on screen and would not go away.
      if (!previous.empty() && previous != s.waitFor) {
        ASSERT_OK(p_->waitForNoText(previous));
      }
      ASSERT_OK(p_->send(s.keys));
      previous = s.waitFor;
    }
    // The last form must close as well. An answer that the dialogue refuses leaves its question
    // up, so tests of refusals send those keys with p_->send() instead of using answer().
    if (!previous.empty()) {
      ASSERT_OK(p_->waitForNoText(previous));
    }
  }

  // Waits for the process to end. It returns a value, which rules out the ASSERT macros, so a
  // failed wait is recorded with EXPECT and a default status is returned.
  ExitStatus finish() {
    auto st = p_->waitExit();
    EXPECT_OK(st);
    return st ? *st : ExitStatus{};
  }

  std::vector<std::string> allLines() const { return p_->screen().allLines(); }
  // Looks for the text anywhere within a row; text broken over two rows is not found.
  bool screenHas(std::string_view text) const {
    for (const std::string& l : allLines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Rows where each text first appears, in screen order (scrollback included).
  int rowOf(std::string_view text) const {
    auto lines = allLines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    // Missing text gives -1, which sorts before every real row. A caller that uses the result as
    // an index has to rule that out first.
    return -1;
  }
  // Forms must erase themselves when they close. Scrollback is searched too, so a form that
  // scrolled away instead of being cleared is also reported.
  void expectNoFormLeft() const {
    for (const std::string& t : kFormTexts) {
      EXPECT_FALSE(screenHas(t)) << "still on screen: " << t << "\n" << p_->describe();
    }
  }
  // Compares whole rows, not parts of them. Other rows may lie between the wanted ones, but the
  // order must hold.
  void expectLinesInOrder(const std::vector<std::string>& want) const {
    auto lines = allLines();
    auto at = lines.begin();
    for (const std::string& w : want) {
      auto found = std::find(at, lines.end(), w);
      ASSERT_NE(found, lines.end()) << "missing line after the previous one: [" << w << "]\n"
                                    << p_->describe();
      // The search goes on below the match, so a line wanted twice has to be on screen twice.
      at = found + 1;
    }
  }

  // Terminal width for the next start(); changing it later does not affect a running process.
  int cols_ = 100;
  // Added after the standard terminal environment. It keeps its value between runs in one test, so
  // a loop that varies it must set it in each pass.
  std::vector<std::string> extraEnv_;
  // Null until start() succeeds; the answering, screen and exit helpers all go through it.
  std::unique_ptr<PtyProcess> p_;
};

// The answers that make key 5 run "open -a Firefox" with the typed icon myicon.png.
std::vector<Step> commandKeySteps(const std::string& writeAnswer) {
  // Fits a home with no images in the icons folder: there the dialogue goes straight to the
  // filename input, while with images the icon list would come first. The write answer is raw
  // keys: "y" acts without Enter, and kEnter alone takes the default, which is no.
  return {
      {"Pick a key slot", down(5) + kEnter},
      {"What should this key do?", down(1) + kEnter},
      {"e.g. open -a Firefox", "open -a Firefox" + kEnter},
      {"e.g. myicon.png", "myicon.png" + kEnter},
      {"Write this key to config?", writeAnswer},
  };
}

// The exact block a write adds under "keys:". The command is quoted and the plain icon name is
// not.
const std::string kCommandKey5 = "  5:\n    icon: myicon.png\n    command: \"open -a Firefox\"\n";

TEST_F(DialogueE2E, CommandKeyFromStartToEnd) {
  // The full grid, and the common 80 columns where the grid narrows.
  for (int cols : {100, 80}) {
    SCOPED_TRACE(cols);
    cols_ = cols;
    // The pass before wrote key 5. Starting again from an empty key map keeps the slot free and
    // the expected file the same for both widths.
    write(cfgPath_, kInitialConfig);
    start();
    answer(commandKeySteps("y"));
    answer({{"Add another key?", kEnter}});
    ExitStatus st = finish();
    EXPECT_TRUE(st.success()) << st.describe();
    expectLinesInOrder({"  Summary:", "    Key:      5", "    Icon:     myicon.png",
                        "    Command:  open -a Firefox", "  ✓ Key 5 added to config.", kClosing});
    // A command key has no module, so the summary must leave that line out rather than show it
    // empty.
    EXPECT_FALSE(screenHas("    Module:"));
    EXPECT_EQ(read(cfgPath_), "icons_dir: icons\nbrightness: 70\n\nkeys:\n" + kCommandKey5);
    expectNoFormLeft();
    // The forms switch the terminal to raw input and hide the cursor; both must be undone by the
    // time the program exits, or the user's shell would be left unusable.
    EXPECT_OK(p_->checkTermiosRestored());
    EXPECT_TRUE(p_->cursorVisible());
  }
}

TEST_F(DialogueE2E, HeadingAndCheckMarksFollowTheColourPolicy) {
  for (bool color : {true, false}) {
    SCOPED_TRACE(color);
    // The first pass runs without the variable and the second with it. Everything else is the
    // same, so any difference in the cells comes from NO_COLOR.
    extraEnv_ = color ? std::vector<std::string>{} : std::vector<std::string>{"NO_COLOR=1"};
    write(cfgPath_, kInitialConfig);
    start();
    answer(commandKeySteps("y"));
    answer({{"Add another key?", kEnter}});
    ASSERT_TRUE(finish().success());
    // The row numbers found here are passed to cell(), so they are taken from the visible screen
    // and not from allLines(), which also counts scrollback.
    auto lines = p_->screenLines();
    auto rowOfLine = [&](std::string_view prefix) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(prefix)) return static_cast<int>(i);
      }
      ADD_FAILURE() << "no line " << prefix << "\n" << p_->describe();
      // The failure is already recorded; row 0 just gives the caller a valid row to go on with.
      return 0;
    };
    struct Want {
      std::string line;
      int col;
      bool styled;
      int fg;
    };
    // Columns count screen cells, not bytes. In "  ✓ Key 5" the mark is at column 2 and the K at
    // column 4, although the mark takes three bytes. The pairs show that styling stops after the
    // mark or heading: the text behind it is plain, with -1 for no colour.
    const std::vector<Want> wants = {
        {"  Summary:", 2, true, 12}, {"    Key:      5", 14, false, -1},
        {"  ✓ Key 5", 2, true, 10},  {"  ✓ Key 5", 4, false, -1},
        {"✓ Done", 0, true, 10},     {"✓ Done", 2, false, -1},
    };
    for (const Want& w : wants) {
      Cell c = p_->screen().cell(rowOfLine(w.line), w.col);
      // NO_COLOR takes the colour away, not the bold.
      EXPECT_EQ(c.bold, w.styled) << w.line << " col " << w.col;
      // Reads as (styled and colour on) ? fg : -1. For "  Summary:" that gives 12 in the first
      // pass and -1 under NO_COLOR, while bold is expected in both.
      EXPECT_EQ(c.fg, w.styled && color ? w.fg : -1) << w.line << " col " << w.col;
    }
  }
}

TEST_F(DialogueE2E, ModuleKeyWithParametersAndAnIconFromTheList) {
  touch("myicon.png");
  touch("alert.svg");
  start();
  // The three parameter inputs are answered in one burst because they share one form: Enter keeps
  // the emoji, Ctrl+U and "1h" replace "30m", and Ctrl+U followed by the same words shows that a
  // retyped default is stored like any other value.
  answer({
      {"Pick a key slot", down(12) + kEnter},
      {"What should this key do?", kEnter},              // module function is first
      {"Pick a module", down(1) + kEnter},               // git, slack
      {"Pick a function from slack", down(1) + kEnter},  // clear_status, set_status
      // One form, the inputs in name order, each opened on its default.
      {"expiry", kEnter + kCtrlU + "1h" + kEnter + kCtrlU + "In a meeting" + kEnter},
      {"Pick an icon from " + iconsDir_, down(2) + kEnter},  // marker, alert.svg, myicon.png
      {"Write this key to config?", "y"},
      {"Add another key?", "n"},
  });
  ExitStatus st = finish();
  EXPECT_TRUE(st.success()) << st.describe();
  expectLinesInOrder({"  Summary:", "    Key:      12", "    Icon:     myicon.png",
                      "    Module:   slack", "    Function: set_status", "    Params:"});
  // Parameter lines follow "    Params:" in no promised order.
  for (const char* line :
       {"      emoji: :speech_balloon:", "      expiry: 1h", "      text: In a meeting"}) {
    // A missing parameter line has row -1 and fails this check, so presence needs no check of its
    // own.
    EXPECT_GT(rowOf(line), rowOf("    Params:")) << line;
    EXPECT_LT(rowOf(line), rowOf("  ✓ Key 12 added to config.")) << line;
  }
  EXPECT_FALSE(screenHas("    Command:"));
  expectLinesInOrder({"  ✓ Key 12 added to config.", kClosing});
  // In the file the order is fixed, by name, unlike on the screen, and the parameter values are
  // quoted strings.
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\nbrightness: 70\n\nkeys:\n"
            "  12:\n    icon: myicon.png\n    module: slack\n    function: set_status\n"
            "    params:\n      emoji: \":speech_balloon:\"\n      expiry: \"1h\"\n"
            "      text: \"In a meeting\"\n");
  expectNoFormLeft();
}

TEST_F(DialogueE2E, ParameterInputsOpenOnTheirDefaultsInNameOrder) {
  start();
  answer({
      {"Pick a key slot", kEnter},
      {"What should this key do?", kEnter},
      {"Pick a module", down(1) + kEnter},
      {"Pick a function from slack", down(1) + kEnter},
  });
  // answer() returns once the function list is gone, which may be before the next form is drawn.
  // Waiting for the last default means the inputs above it can be measured.
  ASSERT_OK(p_->waitForText("In a meeting"));
  int emoji = rowOf(":speech_balloon:"), expiry = rowOf("30m"), text = rowOf("In a meeting");
  EXPECT_LT(emoji, expiry) << p_->describe();
  EXPECT_LT(expiry, text) << p_->describe();
  EXPECT_LT(rowOf("emoji"), rowOf("expiry"));
  ASSERT_OK(p_->send(kCtrlC));
  ExitStatus st = finish();
  EXPECT_TRUE(st.exited && st.code == 1) << st.describe();
  EXPECT_TRUE(screenHas("error: user aborted"));
}

TEST_F(DialogueE2E, EnterAtTheWriteQuestionSkips) {
  // Taken before the run, so the comparison at the end shows that a skipped key leaves the file
  // byte for byte the same.
  const std::string before = read(cfgPath_);
  start();
  answer(commandKeySteps(kEnter));
  // "  Skipped." is printed before this question, so once the question shows, the line can be
  // checked without a wait of its own.
  ASSERT_OK(p_->waitForText("Add another key?"));
  EXPECT_TRUE(screenHas("  Skipped.")) << p_->describe();
  answer({{"Add another key?", kEnter}});
  ExitStatus st = finish();
  EXPECT_TRUE(st.success()) << st.describe();
  expectLinesInOrder({"    Command:  open -a Firefox", "  Skipped.", kClosing});
  EXPECT_FALSE(screenHas("added to config"));
  EXPECT_EQ(read(cfgPath_), before);
}

TEST_F(DialogueE2E, CtrlCInsideADialogueEndsWithUserAborted) {
  // One image is enough for the icon list to appear. The list is then the marker followed by
  // a.png, so Enter leads to typing a name and one Down picks the file.
  touch("a.png");
  const std::string before = read(cfgPath_);
  struct Case {
    std::string name;
    std::vector<Step> steps;  // the last one sends Ctrl+C
  };
  const std::vector<Case> cases = {
      {"slot list", {{"Pick a key slot", kCtrlC}}},
      {"parameter input",
       {{"Pick a key slot", kEnter},
        {"What should this key do?", kEnter},
        {"Pick a module", down(1) + kEnter},
        {"Pick a function from slack", down(1) + kEnter},
        {"expiry", kEnter + "typed" + kCtrlC}}},
      {"icon list",
       {{"Pick a key slot", kEnter},
        {"What should this key do?", down(1) + kEnter},
        {"e.g. open -a Firefox", "ls" + kEnter},
        {"Pick an icon from", kCtrlC}}},
      {"icon name",
       {{"Pick a key slot", kEnter},
        {"What should this key do?", down(1) + kEnter},
        {"e.g. open -a Firefox", "ls" + kEnter},
        {"Pick an icon from", kEnter},
        {"e.g. myicon.png", "x.png" + kCtrlC}}},
      {"write question",
       {{"Pick a key slot", kEnter},
        {"What should this key do?", down(1) + kEnter},
        {"e.g. open -a Firefox", "ls" + kEnter},
        {"Pick an icon from", down(1) + kEnter},
        {"Write this key to config?", kCtrlC}}},
  };
  // No case gets as far as writing, so the config needs no reset between runs and must equal the
  // first copy after each one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    answer(c.steps);
    ExitStatus st = finish();
    EXPECT_TRUE(st.exited && st.code == 1) << st.describe();
    EXPECT_TRUE(screenHas("error: user aborted")) << p_->describe();
    // The prefix must be added once, even though the abort passes up from inside a form.
    EXPECT_FALSE(screenHas("error: error:"));
    EXPECT_FALSE(screenHas("Done")) << p_->describe();
    EXPECT_EQ(read(cfgPath_), before);
    expectNoFormLeft();
    EXPECT_OK(p_->checkTermiosRestored());
    EXPECT_TRUE(p_->cursorVisible());
  }
}

// Asked line by line on a terminal, Ctrl+C is echoed as "^C" after the question; the error
// follows on a line of its own.
TEST_F(DialogueE2E, CtrlCInLineModeReportsOnALineOfItsOwn) {
  // With a dumb terminal the dialogue asks by printed question and typed line instead of drawing
  // forms.
  extraEnv_ = {"TERM=dumb"};
  start();
  ASSERT_OK(p_->waitForText("Choice [0]:"));
  ASSERT_OK(p_->send(kCtrlC));
  ExitStatus st = finish();
  EXPECT_EQ(st.code, 1) << st.describe();
  const int error = rowOf("error: user aborted");
  // Rules out both a missing message (-1) and one on the very first row, so that lines[error - 1]
  // below is a valid row.
  ASSERT_GE(error, 1) << p_->describe();
  const std::vector<std::string> lines = allLines();
  EXPECT_EQ(lines[error], "error: user aborted") << p_->describe();
  EXPECT_THAT(lines[error - 1], ::testing::StartsWith("Choice [0]:")) << p_->describe();
}

// Key 5 is already saved when this question comes, so Ctrl+C here counts as "no": exit status 0,
// the closing line and no error, unlike Ctrl+C at the earlier questions.
TEST_F(DialogueE2E, CtrlCAtAddAnotherKeyStillCloses) {
  start();
  answer(commandKeySteps("y"));
  answer({{"Add another key?", kCtrlC}});
  ExitStatus st = finish();
  EXPECT_TRUE(st.success()) << st.describe();
  expectLinesInOrder({"  ✓ Key 5 added to config.", kClosing});
  EXPECT_FALSE(screenHas("error:"));
  EXPECT_EQ(read(cfgPath_), "icons_dir: icons\nbrightness: 70\n\nkeys:\n" + kCommandKey5);
}

TEST_F(DialogueE2E, TwoKeysInOneRunTheSecondSeesTheFirst) {
  start();
  answer(commandKeySteps("y"));
  answer({{"Add another key?", "y"}});
  ASSERT_OK(p_->waitForText("Pick a key slot"));
  // The slot list and the second grid know key 5 now.
  ASSERT_OK(p_->waitForText("5    (occupied — "));
  EXPECT_TRUE(screenHas("6    (free)"));
  // The label comes from the program's own keyLabel(), so the test checks where the label shows up
  // without fixing its wording.
  config::KeyConfig written;
  written.Icon = "myicon.png";
  written.Command = "open -a Firefox";
  const std::string label = wizard::keyLabel(written);
  auto lines = allLines();
  // Everything above this line belongs to the first round. Starting here makes sure the match
  // comes from the second grid and list.
  auto firstEnd = std::find(lines.begin(), lines.end(), "  ✓ Key 5 added to config.");
  ASSERT_NE(firstEnd, lines.end());
  bool inGrid = false, inList = false;
  for (auto it = firstEnd; it != lines.end(); ++it) {
    // Grid rows are told from list rows by the vertical border, so a label in the slot list cannot
    // pass for one in the grid.
    inGrid |= it->find("│") != std::string::npos && it->find(label) != std::string::npos;
    inList |= it->find("5    (occupied — " + label + ")") != std::string::npos;
  }
  EXPECT_TRUE(inGrid) << "second grid shows key 5 as " << label << "\n" << p_->describe();
  EXPECT_TRUE(inList) << p_->describe();
  answer({
      {"Pick a key slot", down(6) + kEnter},
      {"What should this key do?", down(1) + kEnter},
      {"e.g. open -a Firefox", "echo two" + kEnter},
      {"e.g. myicon.png", kEnter},
      {"Write this key to config?", "y"},
      {"Add another key?", kEnter},
  });
  ExitStatus st = finish();
  EXPECT_TRUE(st.success()) << st.describe();
  expectLinesInOrder({"  ✓ Key 5 added to config.", "    Key:      6", "    Icon:",
                      "    Command:  echo two", "  ✓ Key 6 added to config.", kClosing});
  // Enter on the empty filename input is accepted. The key is still written, with "icon: " and
  // nothing after the space.
  EXPECT_EQ(read(cfgPath_), "icons_dir: icons\nbrightness: 70\n\nkeys:\n" + kCommandKey5 +
                                "  6:\n    icon: \n    command: \"echo two\"\n");
}

// On a terminal the refusal shows under the action question, which stays: a shell command can
// still be chosen.
TEST_F(DialogueE2E, ModuleWithoutARegistryStaysAtTheActionQuestion) {
  // End jumps to the last option, the shell command, wherever the highlight was left by the
  // refused answer.
  const std::string end(keyBytes(Key::End));
  // An empty file and an empty modules map must lead to the same refusal.
  for (const std::string& registry : {std::string(""), std::string("modules: {}\n")}) {
    SCOPED_TRACE(registry);
    write(cfgDir_ + "/modules.yaml", registry);
    write(cfgPath_, kInitialConfig);
    start();
    answer({{"Pick a key slot", kEnter}});
    ASSERT_OK(p_->waitForText("What should this key do?"));
    // Sent directly, because answer() would wait for the question to disappear and here it has to
    // stay.
    ASSERT_OK(p_->send(kEnter));
    ASSERT_OK(p_->waitForText("  no modules defined in modules.yaml"));
    // Under the options, while the question is still asked.
    EXPECT_TRUE(screenHas("What should this key do?"));
    EXPECT_GT(rowOf("  no modules defined in modules.yaml"), rowOf("Shell command"))
        << p_->describe();
    EXPECT_FALSE(screenHas("Pick a module"));
    answer({{"What should this key do?", end + kEnter},
            {"e.g. open -a Firefox", "ls" + kEnter},
            {"e.g. myicon.png", "a.png" + kEnter},
            {"Write this key to config?", "y"},
            {"Add another key?", kEnter}});
    ExitStatus st = finish();
    EXPECT_TRUE(st.success()) << st.describe();
    EXPECT_FALSE(screenHas("error:")) << p_->describe();
    EXPECT_EQ(read(cfgPath_),
              "icons_dir: icons\nbrightness: 70\n\nkeys:\n"
              "  0:\n    icon: a.png\n    command: \"ls\"\n");
  }
}

// Answers from a file: nobody could answer the question again, so the refusal ends the run.
TEST_F(DialogueE2E, ModuleWithoutARegistryEndsARunAnsweredFromAFile) {
  write(cfgDir_ + "/modules.yaml", "");
  // Slot 0, then option 1, the module function, which is refused. The remaining "2" and "ls" would
  // make a valid command key if the question were asked again, so the unchanged config shows that
  // they were not used.
  auto run = runPiped(command(), "0\n1\n2\nls\n");
  ASSERT_OK(run);
  EXPECT_EQ(run->status.code, 1) << run->status.describe();
  EXPECT_THAT(run->err, testing::EndsWith("error: no modules defined in modules.yaml\n"));
  EXPECT_EQ(read(cfgPath_), kInitialConfig);
}

TEST_F(DialogueE2E, ModuleWithoutFunctionsStaysAtTheModuleQuestionNamingIt) {
  // Two ways to have no functions: a module with no value at all and one with an empty map.
  write(cfgDir_ + "/modules.yaml", "modules:\n  empty:\n  spare: {}\n");
  start();
  answer({{"Pick a key slot", kEnter}, {"What should this key do?", kEnter}});
  for (const std::string name : {"empty", "spare"}) {
    ASSERT_OK(p_->waitForText("Pick a module"));
    // The first pass refuses "empty" on the first row. The list stays open with the highlight
    // there, so one Down reaches "spare".
    ASSERT_OK(p_->send((name == "spare" ? down(1) : "") + kEnter));
    ASSERT_OK(p_->waitForText("  module \"" + name + "\" has no functions in modules.yaml"));
    EXPECT_TRUE(screenHas("Pick a module"));
    EXPECT_FALSE(screenHas("Pick a function from"));
  }
  // The notice is for the answer just refused only.
  EXPECT_FALSE(screenHas("module \"empty\" has no functions")) << p_->describe();
  ASSERT_OK(p_->send(keyBytes(Key::CtrlC)));
  ExitStatus st = finish();
  EXPECT_EQ(st.code, 1) << st.describe();
  EXPECT_TRUE(screenHas("error: user aborted")) << p_->describe();
  EXPECT_EQ(read(cfgPath_), kInitialConfig);
}

TEST_F(DialogueE2E, IconListShowsImagesByteOrderedAfterTheMarker) {
  // Covers each rule of the list: mixed-case endings and hidden files count, while other endings,
  // an image ending in the middle of the name, and folders do not.
  for (const char* f : {"icon2.png", "Zebra.png", "apple.png", "icon10.png", "notes.txt",
                        "backup.png.old", "photo.JpEg", ".hidden.svg"}) {
    touch(f);
  }
  ASSERT_EQ(::mkdir((iconsDir_ + "/folder.png").c_str(), 0755), 0);
  start();
  answer({{"Pick a key slot", kEnter},
          {"What should this key do?", down(1) + kEnter},
          {"e.g. open -a Firefox", "ls" + kEnter}});
  ASSERT_OK(p_->waitForText("Pick an icon from " + iconsDir_));
  ASSERT_OK(p_->waitForText("photo.JpEg"));
  // Plain byte order: "." comes before capitals, capitals before small letters, and icon10 before
  // icon2 because "1" is less than "2". The marker stays on top although "[" would sort between
  // "Zebra" and "apple".
  const std::vector<std::string> order = {"[ Type a custom filename ]",
                                          ".hidden.svg",
                                          "Zebra.png",
                                          "apple.png",
                                          "icon10.png",
                                          "icon2.png",
                                          "photo.JpEg"};
  for (size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(rowOf(order[i - 1]), rowOf(order[i])) << order[i] << "\n" << p_->describe();
  }
  for (const char* absent : {"notes.txt", "backup.png.old", "folder.png"}) {
    EXPECT_FALSE(screenHas(absent)) << absent;
  }
  // The custom-name path: the marker, then a typed name that need not exist.
  answer({{"Pick an icon from", kEnter},
          {"e.g. myicon.png", "not-there.bmp" + kEnter},
          {"Write this key to config?", "y"},
          {"Add another key?", kEnter}});
  ExitStatus st = finish();
  EXPECT_TRUE(st.success()) << st.describe();
  expectLinesInOrder({"    Icon:     not-there.bmp", "  ✓ Key 0 added to config."});
  // A typed name is stored as it is, with no check of its ending or of whether the file exists.
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\nbrightness: 70\n\nkeys:\n"
            "  0:\n    icon: not-there.bmp\n    command: \"ls\"\n");
}

TEST_F(DialogueE2E, IconsFolderThatCannotBeListedEndsTheDialogue) {
  // The relative icons_dir is resolved against the config's own folder, which is why the error
  // names the file by its full path under cfgDir_.
  write(cfgPath_, "icons_dir: plain-file\nkeys: {}\n");
  write(cfgDir_ + "/plain-file", "not a folder");
  start();
  answer({{"Pick a key slot", kEnter},
          {"What should this key do?", down(1) + kEnter},
          {"e.g. open -a Firefox", "ls" + kEnter}});
  // The folder is first read at the icon step, so the slot and the command are answered before the
  // error. Typing a filename is not offered as a way out.
  ExitStatus st = finish();
  EXPECT_TRUE(st.exited && st.code == 1) << st.describe();
  EXPECT_TRUE(screenHas("error: open " + cfgDir_ + "/plain-file: not a directory"))
      << p_->describe();
  EXPECT_FALSE(screenHas("Icon filename"));
  EXPECT_EQ(read(cfgPath_), "icons_dir: plain-file\nkeys: {}\n");
}

TEST_F(DialogueE2E, IconsFolderWithoutPermissionEndsTheDialogue) {
  // Root reads any folder: run the wizard as nobody so the permission counts.
  for (const std::string& f : {cfgPath_, cfgDir_ + "/modules.yaml"}) {
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
  }
  // A config that nobody may write would be refused before any question.
  ASSERT_EQ(::chmod(cfgPath_.c_str(), 0666), 0);
  // Mode 0 blocks listing for anyone but root; TearDown gives the folder its mode back.
  ASSERT_EQ(::chmod(iconsDir_.c_str(), 0), 0);
  start({}, asNobody());
  answer({{"Pick a key slot", kEnter},
          {"What should this key do?", down(1) + kEnter},
          {"e.g. open -a Firefox", "ls" + kEnter}});
  ExitStatus st = finish();
  EXPECT_TRUE(st.exited && st.code == 1) << st.describe();
  EXPECT_TRUE(screenHas("error: open " + iconsDir_ + ": permission denied")) << p_->describe();
  EXPECT_EQ(read(cfgPath_), kInitialConfig);
}

TEST_F(DialogueE2E, StdoutToAFileWhileTheFormsStayOnTheTerminal) {
  const std::string outPath = root_ + "/out.txt";
  start(outPath);
  answer(commandKeySteps("y"));
  answer({{"Add another key?", kEnter}});
  ExitStatus st = finish();
  EXPECT_TRUE(st.success()) << st.describe();
  // The program's own lines went to the file, plain; the terminal only had the forms.
  EXPECT_EQ(read(outPath), wizard::renderGrid(config::KeyMap{}, {.colors = tui::ColorDepth::None}) +
                               "\n  Summary:\n    Key:      5\n    Icon:     myicon.png\n"
                               "    Command:  open -a Firefox\n\n"
                               "  ✓ Key 5 added to config.\n" +
                               kClosing + "\n");
  EXPECT_FALSE(screenHas("Summary:"));
  EXPECT_FALSE(screenHas(kClosing));
  // The corner of the grid's frame, to show that the grid went to the file and not to the
  // terminal.
  EXPECT_FALSE(screenHas("╭"));
  EXPECT_EQ(read(cfgPath_), "icons_dir: icons\nbrightness: 70\n\nkeys:\n" + kCommandKey5);
}

TEST_F(DialogueE2E, ErrorsStayOnTheTerminalWhenStdoutIsAFile) {
  const std::string outPath = root_ + "/out.txt";
  start(outPath);
  answer({{"Pick a key slot", kCtrlC}});
  ExitStatus st = finish();
  EXPECT_TRUE(st.exited && st.code == 1) << st.describe();
  EXPECT_TRUE(screenHas("error: user aborted"));
  // The grid had been printed before the abort and nothing follows it: the error must not leak
  // into redirected output.
  EXPECT_EQ(read(outPath), wizard::renderGrid(config::KeyMap{}, {.colors = tui::ColorDepth::None}));
}

TEST_F(DialogueE2E, LoadFailuresEndBeforeTheGrid) {
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string err;
  };
  // Each expected error is a beginning; what comes after it is the detail from the parser or the
  // system.
  const std::vector<Case> cases = {
      {"config does not parse", [&] { write(cfgPath_, "keys: [\n"); },
       "error: load config: parse config: "},
      {"registry is a folder",
       [&] {
         ::unlink((cfgDir_ + "/modules.yaml").c_str());
         ::mkdir((cfgDir_ + "/modules.yaml").c_str(), 0755);
       },
       "error: load modules: read modules \"" + cfgDir_ + "/modules.yaml\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Repairs the config broken by the case before, so that the second run gets past it and fails
    // on the registry.
    write(cfgPath_, kInitialConfig);
    c.setup();
    auto run = runPiped(command(), "");
    ASSERT_OK(run);
    EXPECT_TRUE(run->status.exited && run->status.code == 1) << run->status.describe();
    EXPECT_TRUE(run->err.starts_with(c.err)) << run->err;
    EXPECT_TRUE(run->err.ends_with("\n"));
    EXPECT_EQ(run->out, "") << "no grid before a load failure";
  }
}

TEST_F(DialogueE2E, AnsweredFromAPipedFile) {
  touch("myicon.png");
  touch("alert.svg");
  struct Case {
    std::string name;
    std::string answers;
    int status;
    std::string outTail;  // what standard output ends with after the grid
    std::string file;
    std::string errHas;
  };
  // One grid serves all cases, since each starts from the config with no keys.
  const std::string grid = wizard::renderGrid(config::KeyMap{}, {.colors = tui::ColorDepth::None});
  // In the first case "3" picks myicon.png, after the marker and alert.svg. In the second, slack
  // and set_status are answered by name, the blank lines keep the emoji and the text, and "1" is
  // the marker, so logo.png is typed. The third runs out at the icon list.
  const std::vector<Case> cases = {
      // A key slot is answered by its number, other lists by the option's place from 1.
      {"command key", "5\n2\nopen -a Firefox\n3\ny\nn\n", 0,
       "\n  Summary:\n    Key:      5\n    Icon:     myicon.png\n    Command:  open -a Firefox\n\n"
       "  ✓ Key 5 added to config.\n" +
           kClosing + "\n",
       "icons_dir: icons\nbrightness: 70\n\nkeys:\n" + kCommandKey5, ""},
      // Empty lines keep defaults; the input ends at "Add another key?", which closes.
      {"module key", "12\n1\nslack\nset_status\n\n1h\n\n1\nlogo.png\ny\n", 0,
       "\n  Summary:\n    Key:      12\n    Icon:     logo.png\n    Module:   slack\n"
       "    Function: set_status\n    Params:\n      emoji: :speech_balloon:\n"
       "      expiry: 1h\n      text: In a meeting\n\n  ✓ Key 12 added to config.\n" +
           kClosing + "\n",
       "icons_dir: icons\nbrightness: 70\n\nkeys:\n  12:\n    icon: logo.png\n"
       "    module: slack\n    function: set_status\n    params:\n"
       "      emoji: \":speech_balloon:\"\n      expiry: \"1h\"\n      text: \"In a meeting\"\n",
       ""},
      {"input ends inside the dialogue", "1\n2\nls\n", 1, "", kInitialConfig,
       "error: user aborted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, kInitialConfig);
    auto run = runPiped(command(), c.answers);
    ASSERT_OK(run);
    EXPECT_TRUE(run->status.exited && run->status.code == c.status)
        << run->status.describe() << "\n"
        << run->err;
    // Compares the complete output. When the input ends early outTail is empty, so the grid alone
    // must have been printed.
    EXPECT_EQ(run->out, grid + c.outTail);
    EXPECT_EQ(read(cfgPath_), c.file);
    // An empty errHas marks the cases that must succeed; the prompts on standard error are checked
    // for those.
    if (c.errHas.empty()) {
      EXPECT_EQ(run->err.find("error:"), std::string::npos) << run->err;
      // Nobody echoes a piped answer: each is shown after its question, which ends its line
      // (the next question's context follows on a line of its own).
      const std::string slot = c.answers.substr(0, c.answers.find('\n'));
      // The slot number is the first answer line, so "5\n2\n..." must give "Choice [0]: 5", then "
      // key 5", then the next question.
      EXPECT_THAT(run->err, testing::HasSubstr("Choice [0]: " + slot + "\n  key " + slot +
                                               "\nWhat should this key do?\n"));
      EXPECT_THAT(run->err,
                  testing::HasSubstr("Write this key to config? [y/N]: y\nAdd another key?"));
    } else {
      EXPECT_TRUE(run->err.ends_with(c.errHas)) << run->err;
    }
  }
}

}  // namespace
}  // namespace keyloom::e2e
