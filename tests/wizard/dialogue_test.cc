#include "wizard/dialogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "support/temp_dir.h"
#include "tui/forms/form.h"
#include "wizard/grid.h"

namespace keyloom::wizard {
namespace {

// One run of the real dialogue with its questions asked line by line: the answers go in
// through a pipe, the questions, the program's lines and its errors come out through three
// more, all read back by the test.
class Answered {
 public:
  Answered() {
    EXPECT_EQ(pipe2(in_, O_CLOEXEC), 0);
    // Only the test's ends never wait: the dialogue writes as it would to a terminal.
    for (int* p : {forms_, out_, err_}) {
      EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
      // The two ends of a pipe have separate status flags, so this leaves the write end blocking.
      // The reading end must not wait, because drain() takes an empty pipe as its sign to stop.
      fcntl(p[0], F_SETFL, O_NONBLOCK);
    }
    session_.emplace(in_[0], forms_[1], tui::Mode::Lines, tui::ColorDepth::None);
  }
  ~Answered() {
    // A test that leaves early through ASSERT may have the dialogue still waiting for an answer.
    // Ending the input aborts that question so that join() can return; destroying a thread that is
    // still joinable would terminate the program.
    if (thread_.joinable()) {
      endInput();
      thread_.join();
    }
    for (int* p : {in_, forms_, out_, err_}) {
      for (int i : {0, 1}) {
        // endInput() sets its descriptor to -1 after closing it, which keeps that number from
        // being closed twice.
        if (p[i] >= 0) close(p[i]);
      }
    }
  }

  DialogueIO io() {
    return DialogueIO{
        .forms = *session_, .out = out_[1], .err = err_[1], .refusalEndsRun = refusalEndsRun_};
  }
  // As on a terminal: a refused answer asks its question again.
  void keepAskingAfterRefusals() { refusalEndsRun_ = false; }

  void type(const std::string& text) {
    ASSERT_EQ(write(in_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // End of input: the next question is aborted.
  void endInput() {
    if (in_[1] >= 0) close(in_[1]);
    in_[1] = -1;
  }
  // The next read of an answer fails as a broken terminal would: the input becomes a folder.
  void breakInput(const std::string& folder) {
    // The folder takes over the descriptor number the session already reads from, and reading a
    // folder fails with "is a directory". The swap has to come before endInput(): with the pipe
    // closed first, the waiting question could see an end of input and count as aborted.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(dup3(dir, in_[0], O_CLOEXEC), in_[0]);
    close(dir);
    endInput();  // wakes a read already waiting on the pipe
  }

  // All answers at once, then end of input.
  Status once(const std::string& cfgPath, const std::string& answers,
              const GivenAnswers& given = {}) {
    type(answers);
    endInput();
    return runOnce(cfgPath, io(), given);
  }
  int dialogues(const std::string& cfgPath, const std::string& answers,
                const GivenAnswers& given = {}) {
    type(answers);
    endInput();
    return runDialogues(cfgPath, io(), given);
  }
  // The dialogue in a thread, for a test that acts while it waits for an answer.
  void start(std::function<void(const DialogueIO&)> body) {
    thread_ = std::thread([this, body = std::move(body)] { body(io()); });
  }
  void join() { thread_.join(); }

  // Reads the questions until one starting with `title` is asked after those waited for before
  // (five seconds at most). Only a question starts a line with its title.
  bool waitFor(const std::string& title) {
    // A fixed deadline on the steady clock: output that doesn't hold the title can't extend the
    // wait, nor can a change of the system time.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto find = [&] {
      // The first step drains the pipe through forms(); the later ones search the text already
      // read. The scan restarts at seen_ each time, so a title that arrived in two pieces is still
      // found.
      for (std::size_t at = forms().find(title, seen_); at != std::string::npos;
           at = forms_text_.find(title, at + 1)) {
        // A title in the middle of a line, for example inside an option or a context line, is
        // passed over.
        if (at == 0 || forms_text_[at - 1] == '\n') return at;
      }
      return std::string::npos;
    };
    std::size_t at;
    while ((at = find()) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      end - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) return false;
      struct pollfd p {
        forms_[0], POLLIN, 0
      };
      // The result isn't needed: after new text, a timeout or an interruption the loop searches
      // again and works out the time left.
      poll(&p, 1, static_cast<int>(left));
    }
    // Moves past this title, so waiting for the same one again needs a newer question. After a
    // timeout seen_ stays where it was.
    seen_ = at + title.size();
    return true;
  }

  // These return the whole text since the start of the run, not just what is new. The reference is
  // to the member itself, so a later call may change what it shows.
  const std::string& forms() { return drain(forms_[0], forms_text_); }
  const std::string& out() { return drain(out_[0], out_text_); }
  const std::string& err() { return drain(err_[0], err_text_); }

  // The titles of the questions asked, in order: in line mode each starts a line of its own,
  // and only option and hint lines start with a blank.
  std::vector<std::string> asked() {
    std::vector<std::string> titles;
    std::istringstream lines(forms());
    for (std::string line; std::getline(lines, line);) {
      // Drops option, hint and context lines, which start with a blank, and the "Choice" prompt
      // under a list.
      if (line.empty() || line[0] == ' ' || line.starts_with("Choice")) continue;
      std::size_t end = line.size();
      // Cuts at whichever separator comes first. "Shell command (e.g. open -a Firefox): " ends at
      // " (" and gives "Shell command". A separator that is missing yields npos, which min()
      // ignores.
      for (const char* sep : {" [", " (", ": "}) end = std::min(end, line.find(sep));
      titles.push_back(line.substr(0, end));
    }
    return titles;
  }

 private:
  static const std::string& drain(int fd, std::string& into) {
    char buf[4096];
    // Stops at 0, the end of the pipe, and at -1, which on these non-blocking ends normally means
    // nothing is there yet.
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) into.append(buf, n);
    return into;
  }

  int in_[2] = {-1, -1};
  int forms_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  int err_[2] = {-1, -1};
  std::optional<tui::Session> session_;
  std::thread thread_;
  std::string forms_text_, out_text_, err_text_;
  std::size_t seen_ = 0;
  bool refusalEndsRun_ = true;
};

class Dialogue : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A failed ASSERT in the base SetUp() returns from that function alone, so without this check
    // the lines below would run without a folder.
    if (HasFatalFailure()) return;
    cfgPath_ = dir_ + "/config.yaml";
    // The other settings and the blank line are there so that the tests can see them survive a
    // write unchanged.
    write(cfgPath_, "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n");
    ASSERT_EQ(::mkdir((dir_ + "/icons").c_str(), 0755), 0);
    // An empty file is enough for the icon list, which goes by the name here.
    write(dir_ + "/icons/myicon.png", "");
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // A failed read comes back as text in angle brackets, so a comparison fails and shows the reason
  // instead of reading a missing value.
  std::string read(const std::string& path) {
    auto r = readFile(path);
    return r ? *r : "<" + r.error().message() + ">";
  }
  // The expected grid comes from the renderer itself, without colours. These tests therefore check
  // when the grid is printed and with which keys, not how it is drawn.
  static std::string grid(const config::KeyMap& keys) {
    return renderGrid(keys, GridLayout{.colors = tui::ColorDepth::None});
  }
  // The title holds the temporary folder's path, so it has to be built for each test.
  std::string iconList() const { return "Pick an icon from " + dir_ + "/icons"; }

  std::string cfgPath_;
};

// Key 5, a shell command, the listed icon.
const std::string kCommandAnswers = "5\nShell command\nopen -a Firefox\nmyicon.png\n";
// Matches the answers above. The icon stands before the command although it is asked for after it.
const std::string kSummary5 =
    "\n  Summary:\n    Key:      5\n    Icon:     myicon.png\n    Command:  open -a Firefox\n\n";

// What the file holds for key 5 after those answers were written, used to build the grid expected
// from a second dialogue.
config::KeyMap commandAt5() {
  config::KeyMap keys;
  keys[5].Icon = "myicon.png";
  keys[5].Command = "open -a Firefox";
  return keys;
}

TEST_F(Dialogue, CommandKeyWrittenAfterYes) {
  Answered run;
  auto st = run.once(cfgPath_, kCommandAnswers + "y\n");
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(run.asked(),
            (std::vector<std::string>{"Pick a key slot", "What should this key do?",
                                      "Shell command", iconList(), "Write this key to config?"}));
  // The whole output is compared, so an extra line or a second grid would fail as well.
  EXPECT_EQ(run.out(), grid({}) + kSummary5 + "  ✓ Key 5 added to config.\n");
  // The empty "keys: {}" becomes a block with the new entry, while the lines above it keep their
  // bytes. The command is quoted and the plain icon name is not.
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\nbrightness: 70\n\nkeys:\n  5:\n    icon: myicon.png\n"
            "    command: \"open -a Firefox\"\n");
  EXPECT_EQ(run.err(), "");
}

// The questions the command line answers are skipped, going back included: a lone "<" lands on
// the question before that was asked, or on the same one again.
TEST_F(Dialogue, GivenAnswersAreNotAsked) {
  GivenAnswers key5;
  key5.key = 5;
  key5.terminal = false;
  Answered run;
  auto st = run.once(cfgPath_, "<\nShell command\nopen -a Firefox\nmyicon.png\ny\n", key5);
  ASSERT_TRUE(st.has_value()) << st.error().message() << run.forms();
  EXPECT_EQ(run.asked(),
            (std::vector<std::string>{"What should this key do?", "What should this key do?",
                                      "Shell command", iconList(), "Write this key to config?"}));
  EXPECT_EQ(run.out(), grid({}) + kSummary5 + "  ✓ Key 5 added to config.\n");

  GivenAnswers all = key5;
  all.command = "open -a Firefox";
  all.icon = "myicon.png";
  write(cfgPath_, "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n");
  Answered back;
  st = back.once(cfgPath_, "<\nn\n", all);
  ASSERT_TRUE(st.has_value()) << st.error().message() << back.forms();
  EXPECT_EQ(back.asked(),
            (std::vector<std::string>{"Write this key to config?", "Write this key to config?"}));
  EXPECT_TRUE(back.out().ends_with(kSummary5 + "  (not written: going back)\n" + kSummary5 +
                                   "  Skipped.\n"))
      << back.out();
}

TEST_F(Dialogue, WithGivenAnswersTheRunIsOneDialogue) {
  GivenAnswers given;
  given.key = 5;
  given.command = "open -a Firefox";
  given.icon = "myicon.png";
  given.yes = true;
  given.terminal = false;
  Answered run;
  EXPECT_EQ(run.dialogues(cfgPath_, "y\n", given), 0);
  EXPECT_TRUE(run.asked().empty()) << run.forms();
  EXPECT_EQ(run.out(), grid({}) + kSummary5 + "  ✓ Key 5 added to config.\n" +
                           "✓ Done — the daemon will auto-reload your config.\n");
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\nbrightness: 70\n\nkeys:\n  5:\n    icon: myicon.png\n"
            "    command: \"open -a Firefox\"\n");

  // A free key's action with -yes and no one to ask.
  GivenAnswers free;
  free.key = 6;
  free.yes = true;
  free.terminal = false;
  Answered none;
  auto st = none.once(cfgPath_, "", free);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "key 6 is free: -yes needs -command or -function when standard input is not a "
            "terminal");

  // -remove of a free key.
  GivenAnswers remove;
  remove.remove = 6;
  remove.yes = true;
  Answered removal;
  st = removal.once(cfgPath_, "", remove);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "key 6 is free: nothing to remove");
}

TEST_F(Dialogue, NoLeavesTheFileAlone) {
  const std::string before = read(cfgPath_);
  Answered run;
  auto st = run.once(cfgPath_, kCommandAnswers + "\n");  // Enter: the No it starts on
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(run.out(), grid({}) + kSummary5 + "  Skipped.\n");
  EXPECT_EQ(read(cfgPath_), before);
}

TEST_F(Dialogue, ModuleAnswerTakesTheModuleChainWithTheRegistry) {
  // The registry lies beside the config file; runOnce() is given just the config's path and finds
  // it from there.
  write(dir_ + "/modules.yaml",
        "modules:\n  slack:\n    set_status:\n      exec: x\n      params:\n        emoji: ''\n"
        "        text: ''\n  git:\n    pull:\n      exec: y\n");
  Answered run;
  auto st = run.once(cfgPath_,
                     "5\nModule function (Slack, etc.)\nslack\nset_status\n:x:\nhi\n"
                     "myicon.png\ny\n");
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(run.asked(),
            (std::vector<std::string>{"Pick a key slot", "What should this key do?",
                                      "Pick a module", "Pick a function from slack", "emoji",
                                      "text", iconList(), "Write this key to config?"}));
  // Both modules of the registry are offered.
  EXPECT_NE(run.forms().find(") git\n"), std::string::npos) << run.forms();
  EXPECT_NE(run.forms().find(") slack\n"), std::string::npos) << run.forms();
  EXPECT_EQ(run.out(),
            grid({}) +
                "\n  Summary:\n    Key:      5\n    Icon:     myicon.png\n    Module:   slack\n"
                "    Function: set_status\n    Params:\n      emoji: :x:\n      text: hi\n\n"
                "  ✓ Key 5 added to config.\n");
  // The parameter values are quoted, which YAML needs for ":x:" to be read as plain text.
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\nbrightness: 70\n\nkeys:\n  5:\n    icon: myicon.png\n"
            "    module: slack\n    function: set_status\n    params:\n      emoji: \":x:\"\n"
            "      text: \"hi\"\n");
}

// Checked when "Module function" is chosen, before any module list is shown.
TEST_F(Dialogue, EmptyRegistryFailsBeforeAnyModuleQuestion) {
  for (const std::string registry : {"", "modules: {}\n", "modules:\n"}) {
    SCOPED_TRACE(registry);
    ::unlink((dir_ + "/modules.yaml").c_str());
    if (!registry.empty()) write(dir_ + "/modules.yaml", registry);
    Answered run;
    auto st = run.once(cfgPath_, "5\n1\nslack\n");
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "no modules defined in modules.yaml");
    EXPECT_EQ(run.asked(),
              (std::vector<std::string>{"Pick a key slot", "What should this key do?"}));
  }
}

TEST_F(Dialogue, EmptyIconIsKept) {
  Answered run;
  // Enter on the custom-name option, then nothing typed; an empty command too.
  ASSERT_TRUE(run.once(cfgPath_, "5\n2\n\n\n\n\n").has_value());
  // An empty name and an empty command still reach the summary as blank values; neither is refused
  // or asked for again. The last of the empty lines is the No at the write question.
  EXPECT_NE(run.out().find("    Icon:     \n    Command:  \n"), std::string::npos) << run.out();
}

TEST_F(Dialogue, FailuresOfEachStagePassUnchangedAndWriteNothing) {
  const std::string before = read(cfgPath_);
  struct Case {
    std::string stage;    // the question that fails
    std::string answers;  // to the questions before it
    size_t asked;         // questions asked, the failing one included
  };
  // Each row's answers stop just short of the stage that is to fail. In the menu 1 is the module
  // and 2 the command. The module row also needs a registry with an entry, as otherwise it would
  // end with "no modules defined" before "Pick a module" is asked.
  const std::vector<Case> cases = {
      {"Pick a key slot", "", 1},
      {"What should this key do?", "5\n", 2},
      {"Shell command", "5\n2\n", 3},
      {"Pick a module", "5\n1\n", 3},
      {"Pick an icon from", "5\n2\nls\n", 4},
      {"Write this key to config?", kCommandAnswers, 5},
  };
  // Ctrl+C in line mode is the end of input; a terminal that breaks fails the read.
  write(dir_ + "/modules.yaml", "modules:\n  m:\n    f:\n      exec: x\n");
  for (const bool broken : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.stage + (broken ? " (broken)" : " (aborted)"));
      Answered run;
      Status st;
      run.type(c.answers);
      // The input can be broken only once the earlier answers have been read from it, so this half
      // needs the second thread and waits for the failing question. An end of input can simply be
      // queued behind the answers.
      if (broken) {
        run.start([&](const DialogueIO& io) { st = runOnce(cfgPath_, io); });
        ASSERT_TRUE(run.waitFor(c.stage)) << run.forms();
        run.breakInput(dir_);
        run.join();
      } else {
        run.endInput();
        st = runOnce(cfgPath_, run.io());
      }
      ASSERT_FALSE(st.has_value());
      if (broken) {
        // The text carries no prefix naming the stage, so the same message is expected from each
        // of the six questions.
        EXPECT_EQ(st.error().message(), "read input: is a directory");
      } else {
        EXPECT_EQ(st.error().message(), "user aborted");
      }
      // An end of input counts as the user's abort; a failed read is an error of its own.
      EXPECT_EQ(tui::isAbort(st.error()), !broken);
      // The failing question is printed before its answer is read, so it is counted: 5 for the
      // write question.
      EXPECT_EQ(run.asked().size(), c.asked) << run.forms();
      EXPECT_EQ(run.out().find("Skipped"), std::string::npos);
      EXPECT_EQ(run.out().find("added"), std::string::npos);
      EXPECT_EQ(read(cfgPath_), before);
    }
  }
}

TEST_F(Dialogue, LoadFailuresComeBeforeTheGrid) {
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing config", [&] { ::unlink(cfgPath_.c_str()); },
       "load config: read config \"" + cfgPath_ + "\": open " + cfgPath_ +
           ": no such file or directory"},
      {"registry is a folder",
       [&] { ASSERT_EQ(::mkdir((dir_ + "/modules.yaml").c_str(), 0755), 0); },
       "load modules: read modules \"" + dir_ + "/modules.yaml\": read " + dir_ +
           "/modules.yaml: is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the config that the first case deletes, so that the second gets past it to the
    // registry.
    write(cfgPath_, "keys: {}\n");
    c.setup();
    Answered run;
    // A full set of answers is ready, so an empty asked() means that the failure came first, not
    // that the input ran out.
    auto st = run.once(cfgPath_, kCommandAnswers + "y\n");
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_TRUE(run.asked().empty());
    EXPECT_EQ(run.out(), "");
  }
}

TEST_F(Dialogue, ParseFailureIsPrefixed) {
  write(cfgPath_, "keys: [\n");
  auto st = Answered().once(cfgPath_, "");
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().message().starts_with("load config: parse config: "))
      << st.error().message();
  // With the config readable again the error moves on to the registry, which is loaded after it.
  write(cfgPath_, "keys: {}\n");
  write(dir_ + "/modules.yaml", "modules: [\n");
  st = Answered().once(cfgPath_, "");
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().message().starts_with("load modules: parse modules \"" + dir_ +
                                               "/modules.yaml\": "))
      << st.error().message();
}

TEST_F(Dialogue, WriteFailureIsPrefixedAndKeepsItsCause) {
  Answered run;
  Status st;
  // The answers stop before the icon, so the dialogue has loaded the file and is held at that
  // question while the file is removed.
  run.type("5\n2\nls\n");
  run.start([&](const DialogueIO& io) { st = runOnce(cfgPath_, io); });
  // Gone while the icon is asked for.
  ASSERT_TRUE(run.waitFor(iconList()));
  ::unlink(cfgPath_.c_str());
  run.type("myicon.png\ny\n");
  run.join();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().message().starts_with("write config: ")) << st.error().message();
  // The prefix is added to the message without losing the kind of error, so a caller can still
  // tell a missing file from other failures.
  EXPECT_TRUE(st.error().notExist());
  EXPECT_EQ(run.out().find("added"), std::string::npos);
}

TEST_F(Dialogue, TwoKeysInOneRunTheSecondSeesTheFirst) {
  Answered run;
  // write, again, then key 6, write, no more
  EXPECT_EQ(
      run.dialogues(cfgPath_, kCommandAnswers + "y\ny\n6\n2\nopen -a Firefox\nmyicon.png\ny\nn\n"),
      0);
  // One complete dialogue with its closing question. Two of them in a row must give this list
  // twice, so nothing is skipped the second time.
  const std::vector<std::string> one = {
      "Pick a key slot", "What should this key do?",  "Shell command",
      iconList(),        "Write this key to config?", "Add another key?"};
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(run.asked(), both);
  // The second slot list and grid show key 5 as the first dialogue wrote it.
  EXPECT_NE(run.forms().find("5    (occupied — myicon)"), std::string::npos) << run.forms();
  EXPECT_EQ(run.out().find(grid({})), 0u) << run.out();
  // The grid with key 5 can appear only if the second dialogue loads the file again after the
  // first one's write.
  EXPECT_NE(run.out().find(grid(commandAt5())), std::string::npos) << run.out();
  // The closing line is printed once the last "Add another key?" is declined, after the result of
  // the second key.
  EXPECT_TRUE(
      run.out().ends_with("  ✓ Key 6 added to config.\n"
                          "✓ Done — the daemon will auto-reload your config.\n"))
      << run.out();
  EXPECT_EQ(run.err(), "");
}

TEST_F(Dialogue, HandEditsBetweenDialoguesCount) {
  Answered run;
  // Starts at a value that is neither 0 nor 1, so the check below fails if the thread did not set
  // it.
  int status = -1;
  // The first dialogue ends with No and writes nothing. With no more input but the pipe still
  // open, the run then waits at "Add another key?".
  run.type("1\n2\nls\nmyicon.png\nn\n");
  run.start([&](const DialogueIO& io) { status = runDialogues(cfgPath_, io); });
  ASSERT_TRUE(run.waitFor("Add another key?"));
  // Key 9 must be free in the first list, or finding it occupied later would prove nothing.
  EXPECT_EQ(run.forms().find("9    (occupied"), std::string::npos);
  // Written while the run waits, so the second dialogue can show key 9 only by reading the file
  // anew.
  write(cfgPath_, "keys:\n  9:\n    command: \"by hand\"\n");
  run.type("y\n1\n2\nls\nmyicon.png\nn\nn\n");
  run.join();
  EXPECT_EQ(status, 0);
  EXPECT_NE(run.forms().find("9    (occupied — by hand)"), std::string::npos) << run.forms();
}

TEST_F(Dialogue, AddAnotherEndsTheRunCleanly) {
  // Declined, aborted, or the terminal failing: the closing line and status 0.
  for (const std::string how : {"no", "abort", "fail"}) {
    SCOPED_TRACE(how);
    Answered run;
    int status = -1;
    // The first dialogue is declined, which leads to "Add another key?". Just the "no" case has an
    // answer for it; the other two meet an end of input or a broken read there.
    run.type(kCommandAnswers + "n\n" + (how == "no" ? "n\n" : ""));
    if (how == "fail") {
      run.start([&](const DialogueIO& io) { status = runDialogues(cfgPath_, io); });
      ASSERT_TRUE(run.waitFor("Add another key?"));
      run.breakInput(dir_);
      run.join();
    } else {
      // The answers are already in the pipe, so this adds none and only ends the input.
      status = run.dialogues(cfgPath_, "");
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(
        run.out().ends_with("  Skipped.\n✓ Done — the daemon will auto-reload your config.\n"))
        << run.out();
    EXPECT_EQ(run.err(), "");
  }
}

TEST_F(Dialogue, AFailedDialogueEndsTheRunWithStatusOne) {
  struct Case {
    std::string name;
    std::string answers;
    std::string err;
  };
  // No modules.yaml exists in this test. That is no error when the dialogue loads, but picking
  // option 1, the module, then fails. The abort at the write question shows that a finished
  // summary does not count as success.
  const std::vector<Case> cases = {
      {"abort at the slot", "", "error: user aborted\n"},
      {"abort at the write", kCommandAnswers, "error: user aborted\n"},
      {"no modules", "5\n1\n", "error: no modules defined in modules.yaml\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answered run;
    EXPECT_EQ(run.dialogues(cfgPath_, c.answers), 1);
    EXPECT_EQ(run.err(), c.err);
    EXPECT_EQ(run.out().find("Done"), std::string::npos);
    // A failure ends the loop at once, without the offer to add another key, whereas a failure at
    // that offer itself still gives status 0.
    EXPECT_EQ(run.forms().find("Add another key?"), std::string::npos);
  }
  ::unlink(cfgPath_.c_str());
  // A config that can't be loaded ends the run in the same way, before the first question.
  Answered run;
  EXPECT_EQ(run.dialogues(cfgPath_, ""), 1);
  EXPECT_TRUE(run.err().starts_with("error: load config: read config \"")) << run.err();
}

// A lone "<" goes back one question; the answers given so far are offered again, so an empty
// line keeps each of them.
TEST_F(Dialogue, ALoneLessThanGoesBackOneQuestion) {
  write(dir_ + "/modules.yaml",
        "modules:\n  slack:\n    set_status:\n      exec: x\n      params:\n        emoji: ''\n"
        "        text: ''\n  git:\n    pull:\n      exec: y\n");
  const std::string slot = "Pick a key slot", action = "What should this key do?",
                    command = "Shell command", modules = "Pick a module",
                    functions = "Pick a function from slack", name = "Icon filename",
                    confirm = "Write this key to config?";
  const std::string head = "icons_dir: icons\nbrightness: 70\n\nkeys:\n";
  // The text parameter is left empty in the row that uses this, and is written as "" rather than
  // left out.
  const std::string params =
      "    module: slack\n    function: set_status\n    params:\n"
      "      emoji: \":x:\"\n      text: \"\"\n";
  struct Case {
    std::string name;
    std::string answers;
    std::vector<std::string> asked;
    // How often the write question is reached, since the summary is printed again before each one.
    int summaries;
    std::string entry;
  };
  // In the third row "<" at "text" leads to the function list, not to "emoji": the parameters
  // count as one step. Enter then keeps set_status and :x:. In the last row "<" at the write
  // question goes to the question that supplied the icon: the list after myicon.png was picked,
  // but the file-name field after name.png was typed there. That row reaches the write question
  // three times, hence its 3 summaries.
  const std::vector<Case> cases = {
      {"action to slot, which keeps its number",
       "5\n<\n\n2\nls\nmyicon.png\ny\n",
       {slot, action, slot, action, command, iconList(), confirm},
       1,
       "  5:\n    icon: myicon.png\n    command: \"ls\"\n"},
      {"command to action, icon to command",
       "5\n2\n<\n\nls\n<\n\nmyicon.png\ny\n",
       {slot, action, command, action, command, iconList(), command, iconList(), confirm},
       1,
       "  5:\n    icon: myicon.png\n    command: \"ls\"\n"},
      {"module to action, function to module, parameters to function, icon to parameters",
       "5\n1\n<\n1\nslack\n<\nslack\nset_status\n:x:\n<\n\n\n\n<\n\n\nmyicon.png\ny\n",
       {slot, action, modules, action, modules, functions, modules, functions, "emoji", "text",
        functions, "emoji", "text", iconList(), "emoji", "text", iconList(), confirm},
       1,
       "  5:\n    icon: myicon.png\n" + params},
      {"file-name field to icon list, write question to icon",
       "5\n2\nls\n1\n<\nmyicon.png\n<\n1\nname.png\n<\n\ny\n",
       {slot, action, command, iconList(), name, iconList(), confirm, iconList(), name, confirm,
        name, confirm},
       3,
       "  5:\n    icon: name.png\n    command: \"ls\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before has written key 5, so each one starts again from a file without keys.
    write(cfgPath_, "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n");
    Answered run;
    auto st = run.once(cfgPath_, c.answers);
    ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
    EXPECT_EQ(run.asked(), c.asked) << run.forms();
    std::size_t summaries = 0;
    for (std::size_t at = run.out().find("  Summary:"); at != std::string::npos;
         at = run.out().find("  Summary:", at + 1)) {
      ++summaries;
    }
    EXPECT_EQ(summaries, static_cast<std::size_t>(c.summaries)) << run.out();
    // The grid once: nothing is loaded or printed again.
    EXPECT_EQ(run.out().find(grid({})), 0u);
    // Searching from position 1 skips the grid at the start and would find a second one.
    EXPECT_EQ(run.out().find(grid({}), 1), std::string::npos);
    EXPECT_EQ(read(cfgPath_), head + c.entry);
  }
}

// Back at the slot list, an occupied key can still be removed instead.
TEST_F(Dialogue, BackAtTheSlotListAKeyCanBeRemoved) {
  write(cfgPath_, "icons_dir: icons\nkeys:\n  3:\n    command: \"echo hi\"\n");
  Answered run;
  // Picks key 3, goes back from the action question, then enters "d 3" to remove the key and
  // confirms with y.
  auto st = run.once(cfgPath_, "3\n<\nd 3\ny\n");
  ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
  EXPECT_TRUE(run.out().ends_with("  ✓ Key 3 removed from config.\n")) << run.out();
  // Removing the last key leaves "keys: {}" rather than a bare "keys:", and the line above it
  // stays.
  EXPECT_EQ(read(cfgPath_), "icons_dir: icons\nkeys: {}\n");
}

// There is no question before the slot list: from a file, "<" there is an answer it refuses.
TEST_F(Dialogue, AnAnswerOfLessThanAtTheSlotListIsRefused) {
  Answered run;
  auto st = run.once(cfgPath_, "<\n" + kCommandAnswers + "\n");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "answer \"<\" to \"Pick a key slot\": not an option: answer with a number shown or "
            "a label");
  EXPECT_EQ(run.out(), grid({}));
}

TEST_F(Dialogue, ContextLinesComeBeforeEachQuestionInLineMode) {
  write(cfgPath_, "icons_dir: icons\nkeys:\n  5:\n    command: \"echo hi\"\n    icon: mic.png\n");
  Answered run;
  ASSERT_TRUE(run.once(cfgPath_, kCommandAnswers + "n\n").has_value());
  const std::string now = "  key 5, now: echo hi, icon mic.png\n";
  // Each question opens on what the key holds now.
  for (const char* question :
       {"What should this key do?\n", "Shell command [echo hi]: ", "Pick an icon from "}) {
    EXPECT_NE(run.forms().find(now + question), std::string::npos) << question << run.forms();
  }
  EXPECT_NE(run.forms().find("  Replaces key 5: echo hi\nWrite this key to config? [y/N]: "),
            std::string::npos)
      << run.forms();
  // The key's own lines on standard output are those of any key.
  EXPECT_EQ(run.out().find("now:"), std::string::npos);
  EXPECT_EQ(run.out().find("Replaces"), std::string::npos);
}

// Editing keys: what the questions of an occupied key start on, what the answers keep, and what
// they do not carry to another key.
class EditDialogue : public Dialogue {
 protected:
  void SetUp() override {
    Dialogue::SetUp();
    if (HasFatalFailure()) return;
    write(dir_ + "/icons/orange.jpeg", "");
    write(dir_ + "/modules.yaml", kRegistry);
  }
  static constexpr const char* kRegistry =
      "modules:\n  git:\n    pull:\n      exec: g\n  slack:\n    set_status:\n      exec: s\n"
      "      params:\n        emoji: ':speech_balloon:'\n        expiry: 30m\n"
      "        text: In a meeting\n";
  const std::string kHead = "icons_dir: icons\nkeys:\n";
  const std::string kLoop =
      "  3:\n    command: \"for i in 1 2; do echo $i; done\"\n    icon: orange.jpeg\n";
  const std::string kStatus =
      "  5:\n    module: slack\n    function: set_status\n    params:\n      emoji: \":coffee:\"\n"
      "      text: \"Lunch\"\n";

  struct stat fileStat() {
    struct stat st {};
    EXPECT_EQ(::stat(cfgPath_.c_str(), &st), 0);
    return st;
  }
};

// Key 4's answers (a command, an icon from the list) given and gone back from: key 3 then
// opens on what key 3 holds, and Enter through it changes nothing.
TEST_F(EditDialogue, AnswersDoNotCarryOverToAnotherKey) {
  write(cfgPath_, kHead + kLoop);
  const std::string before = read(cfgPath_);
  const struct stat was = fileStat();
  Answered run;
  auto st = run.once(cfgPath_, "4\n2\necho hello\n2\n<\n<\n<\n<\n3\n\n\n\n");
  ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
  const std::string forms = run.forms();
  const std::size_t key3 = forms.rfind("Choice [4]: 3\n");
  ASSERT_NE(key3, std::string::npos) << forms;
  const std::string asked3 = forms.substr(key3);
  EXPECT_NE(asked3.find("Choice [2]: \n"), std::string::npos) << asked3;
  EXPECT_NE(asked3.find("Shell command [for i in 1 2; do echo $i; done]: \n"), std::string::npos)
      << asked3;
  // The list of [custom], myicon.png, orange.jpeg opens on key 3's icon.
  EXPECT_NE(asked3.find("Choice [3]: \n"), std::string::npos) << asked3;
  EXPECT_EQ(asked3.find("echo hello"), std::string::npos) << asked3;
  EXPECT_EQ(asked3.find("Write this key to config?"), std::string::npos) << asked3;
  EXPECT_TRUE(
      run.out().ends_with("\n  Summary:\n    Key:      3\n    Icon:     orange.jpeg\n"
                          "    Command:  for i in 1 2; do echo $i; done\n\n"
                          "  Key 3 is unchanged.\n"))
      << run.out();
  // Nothing written, not even the same text again.
  EXPECT_EQ(read(cfgPath_), before);
  const struct stat now = fileStat();
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}

// Going back to the slot list and choosing the same key again keeps its answers.
TEST_F(EditDialogue, TheSameKeyAgainKeepsItsAnswers) {
  write(cfgPath_, kHead + kLoop);
  Answered run;
  auto st = run.once(cfgPath_, "3\n\nls\n<\n<\n<\n3\n\n\n\ny\n");
  ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
  EXPECT_NE(run.forms().find("Shell command [ls]: "), std::string::npos) << run.forms();
}

TEST_F(EditDialogue, AModuleKeyStartsOnItsFunctionAndValues) {
  struct Case {
    std::string name;
    std::string key;
    std::vector<std::string> shown;  // what the questions open on, in order
    bool unchanged;                  // Enter through writes nothing
  };
  const std::vector<Case> cases = {
      // git, slack: slack is option 2; its one function; emoji and text as the key gives them,
      // expiry the registry's default; no icon: the list opens on the marker.
      {"a parameter it does not set",
       kStatus,
       {"Choice [1]: ", "Choice [2]: ", "Choice [1]: ", "emoji [:coffee:]: ", "expiry [30m]: ",
        "text [Lunch]: ", "Choice [1]: ", "Icon filename (e.g. myicon.png): "},
       false},
      {"every parameter set",
       "  5:\n    module: slack\n    function: set_status\n    icon: myicon.png\n    params:\n"
       "      emoji: \":coffee:\"\n      expiry: \"1h\"\n      text: \"Lunch\"\n",
       {"Choice [1]: ", "Choice [2]: ", "Choice [1]: ", "emoji [:coffee:]: ", "expiry [1h]: ",
        "text [Lunch]: ", "Choice [2]: "},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, kHead + c.key);
    const std::string before = read(cfgPath_);
    Answered run;
    auto st = run.once(cfgPath_, "5\n\n\n\n\n\n\n\n\n\n");
    ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
    std::size_t at = run.forms().find("Choice [0]: 5\n");
    for (const std::string& shown : c.shown) {
      at = run.forms().find(shown, at);
      ASSERT_NE(at, std::string::npos) << shown << "\n" << run.forms();
      ++at;
    }
    EXPECT_EQ(run.out().ends_with("  Key 5 is unchanged.\n"), c.unchanged) << run.out();
    EXPECT_EQ(run.forms().find("Write this key to config?") == std::string::npos, c.unchanged);
    EXPECT_EQ(read(cfgPath_), before);  // no at the write question, or unchanged
  }
}

// What no question asks stays in the written entry: icon_true, icon_false, the poll section,
// a parameter the registry no longer lists.
TEST_F(EditDialogue, WhatNoQuestionAsksIsKept) {
  write(cfgPath_, kHead +
                      "  5:\n    module: slack\n    function: set_status\n    params:\n"
                      "      emoji: \":coffee:\"\n      expiry: \"1h\"\n      text: \"Lunch\"\n"
                      "      old: \"kept\"\n    icon_true: on.png\n    icon_false: off.png\n"
                      "    poll:\n      command: \"check\"\n      interval: 5s\n");
  Answered run;
  // Everything as it is but the icon, taken from the list.
  auto st = run.once(cfgPath_, "5\n\n\n\n\n\n\n3\ny\n");
  ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
  EXPECT_NE(run.out().find("    Params:\n      emoji: :coffee:\n      expiry: 1h\n"
                           "      old: kept\n      text: Lunch\n"
                           "    Kept:\n      icon_true: on.png\n      icon_false: off.png\n"
                           "      poll: check\n        interval: 5s\n\n"),
            std::string::npos)
      << run.out();
  EXPECT_EQ(read(cfgPath_),
            kHead +
                "  5:\n    icon: orange.jpeg\n    module: slack\n    function: set_status\n"
                "    params:\n      emoji: \":coffee:\"\n      expiry: \"1h\"\n"
                "      old: \"kept\"\n      text: \"Lunch\"\n    icon_true: \"on.png\"\n"
                "    icon_false: \"off.png\"\n    poll:\n      command: \"check\"\n"
                "      interval: \"5s\"\n");
}

TEST_F(EditDialogue, AFunctionGoneFromTheRegistryStartsTheListsOnTheirFirstOption) {
  write(cfgPath_, kHead + "  5:\n    module: slack\n    function: away\n");
  Answered run;
  auto st = run.once(cfgPath_, "5\n\n\n\n\n\n\n\n");
  ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
  EXPECT_NE(run.forms().find("  slack.away is no longer in modules.yaml\nPick a module\n"),
            std::string::npos)
      << run.forms();
  EXPECT_NE(run.forms().find("Pick a function from git\n"), std::string::npos) << run.forms();
}

// A command held on several lines shows on one; taken as shown, it is the command as it was.
TEST_F(EditDialogue, ACommandOnSeveralLinesTakenAsShownIsUnchanged) {
  write(cfgPath_, kHead + "  3:\n    command: |-\n      echo a\n      echo b\n");
  Answered run;
  auto st = run.once(cfgPath_, "3\n\n\n\n\n\n");
  ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
  EXPECT_NE(run.forms().find("Shell command [echo a echo b]: "), std::string::npos) << run.forms();
  EXPECT_TRUE(run.out().ends_with("  Key 3 is unchanged.\n")) << run.out();
}

TEST_F(EditDialogue, AFileThatCannotBeWrittenIsRefusedBeforeAnyQuestion) {
  write(cfgPath_, kHead + kLoop);
  ASSERT_EQ(::chmod(cfgPath_.c_str(), 0444), 0);
  Answered run;
  auto st = run.once(cfgPath_, "3\n");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "write config: write " + cfgPath_ +
                ": the file is read-only (mode 0444); give its owner write permission to change "
                "it");
  EXPECT_TRUE(run.asked().empty()) << run.forms();
  EXPECT_EQ(run.out(), "");
}

// Where the answers could be given again, a refused one shows under its question, which stays.
TEST_F(EditDialogue, RefusalsReturnToTheirQuestion) {
  struct Case {
    std::string name;
    std::string file;
    std::string registry;
    std::string answers;
    std::string shown;  // the refusal, then the question asked again
  };
  const std::vector<Case> cases = {
      {"no modules", kHead + kLoop, "", "0\n1\n2\nls\n\n\n\n",
       "  no modules defined in modules.yaml\n  key 0\nWhat should this key do?\n"},
      {"a module without functions", kHead + kLoop, "modules:\n  empty: {}\n  git:\n    pull: {}\n",
       "0\n1\n1\n2\n\n\n\n\n",
       "  module \"empty\" has no functions in modules.yaml\n  key 0\nPick a module\n"},
      {"a removal the file refuses",
       kHead + "  5: &web\n    command: firefox\n  6:\n    <<: *web\n    icon: other.png\n",
       kRegistry, "d 5\ny\n0\n2\nls\n\n\n\n",
       "  key 5 not removed, the file was left unchanged: key 5's entry defines the anchor "
       "\"web\" that line 6 uses\nPick a key slot\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, c.file);
    write(dir_ + "/modules.yaml", c.registry);
    Answered run;
    run.keepAskingAfterRefusals();
    auto st = run.once(cfgPath_, c.answers);
    ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
    EXPECT_NE(run.forms().find(c.shown), std::string::npos) << run.forms();
    EXPECT_TRUE(run.out().ends_with("  Skipped.\n")) << run.out();
    EXPECT_EQ(read(cfgPath_), c.file);
  }
}

// Back from the write question, the summary already printed is marked, so the next outcome
// never stands under a summary of other answers.
TEST_F(EditDialogue, ASteppedBackSummaryIsMarked) {
  write(cfgPath_, kHead + kLoop);
  Answered run;
  auto st = run.once(cfgPath_, "3\n\nls\n\n<\n<\n<\n<\nd 3\ny\n");
  ASSERT_TRUE(st.has_value()) << st.error().message() << "\n" << run.forms();
  EXPECT_TRUE(
      run.out().ends_with("    Command:  ls\n\n  (not written: going back)\n"
                          "  ✓ Key 3 removed from config.\n"))
      << run.out();
}

}  // namespace
}  // namespace keyloom::wizard
