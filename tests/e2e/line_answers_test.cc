// Answers read line by line: from a file or a pipe a wrong answer ends the run at once (nobody
// is there to answer again), on a terminal in the accessible mode it is asked again; labels
// are taken in any case and by their start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "support/default_config.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

using testing::HasSubstr;

class LineAnswersE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, kConfig);
  }
  Command command() const { return wizard({}, KEYLOOM_BIN, terminalEnv()); }

  const std::string kConfig =
      test::defaultConfigHead("icons") + "keys:\n  2:\n    command: status\n";
};

// `yes | keyloom-init`: an endless stream of answers the slot list does not take.
TEST_F(LineAnswersE2E, AnEndlessStreamOfWrongAnswersEndsAtOnce) {
  auto started = PipeProcess::start(command());
  ASSERT_OK(started);
  PipeProcess& p = **started;
  std::string yes;
  for (int i = 0; i < 50000; ++i) yes += "y\n";
  // Once the program has ended, the rest is dropped.
  ASSERT_OK(p.write(yes));
  auto st = p.waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 1) << st->describe();
  EXPECT_TRUE(
      p.err().ends_with("Choice [0]: y\nerror: answer \"y\" to \"Pick a key slot\": not an "
                        "option: answer with a number shown or a label\n"))
      << p.err();
  // One slot list and one answer: nothing is asked twice.
  EXPECT_EQ(p.err().find("Pick a key slot\n"), p.err().rfind("Pick a key slot\n"));
  EXPECT_EQ(read(cfgPath_), kConfig);
}

TEST_F(LineAnswersE2E, AWrongAnswerFromAFileEndsTheRunAtEveryQuestion) {
  struct Case {
    std::string answers;
    std::string error;
    bool written;
  };
  const std::vector<Case> cases = {
      {"5\nneither\n", "answer \"neither\" to \"What should this key do?\": not an option", false},
      {"5\n2\nls\n\nmaybe\n",
       "answer \"maybe\" to \"Write this key to config?\": please answer y or n", false},
      {"d 6\ny\n", "answer \"d 6\" to \"Pick a key slot\": key 6 is free: nothing to remove",
       false},
      // The key is written; the answer to the last question is still wrong.
      {"5\n2\nls\n\ny\nperhaps\n",
       "answer \"perhaps\" to \"Add another key?\": please answer y or n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    write(cfgPath_, kConfig);
    auto r = runPiped(command(), c.answers);
    ASSERT_OK(r);
    EXPECT_EQ(r->status.code, 1) << r->status.describe();
    EXPECT_THAT(r->err, HasSubstr("\nerror: " + c.error));
    EXPECT_TRUE(r->err.ends_with("\n")) << r->err;
    EXPECT_THAT(r->out, testing::Not(HasSubstr("Done")));
    if (c.written) {
      EXPECT_EQ(read(cfgPath_), kConfig + "  5:\n    icon: \n    command: \"ls\"\n");
    } else {
      EXPECT_EQ(read(cfgPath_), kConfig);
    }
  }
}

TEST_F(LineAnswersE2E, LabelsInAnyCaseAndByTheirStart) {
  for (const std::string action : {"Shell command", "shell command", "SHELL", "sh", "2"}) {
    SCOPED_TRACE(action);
    write(cfgPath_, kConfig);
    auto r = runPiped(command(), "5\n" + action + "\necho hi\nx.png\ny\nn\n");
    ASSERT_OK(r);
    EXPECT_TRUE(r->status.success()) << r->status.describe() << "\n" << r->err;
    EXPECT_EQ(read(cfgPath_), kConfig + "  5:\n    icon: x.png\n    command: \"echo hi\"\n");
  }
}

// On a terminal someone can answer again: the reason shows and the question stays.
TEST_F(LineAnswersE2E, OnATerminalAWrongAnswerIsAskedAgain) {
  std::vector<std::string> env = terminalEnv();
  env.push_back("ACCESSIBLE=1");
  auto started = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 100, .rows = 60});
  ASSERT_OK(started);
  PtyProcess& p = **started;
  const std::string enter(keyBytes(Key::Enter));
  ASSERT_OK(p.waitForText("Choice ["));
  ASSERT_OK(p.send("d 6" + enter));
  ASSERT_OK(p.waitForText("  key 6 is free: nothing to remove"));
  ASSERT_OK(p.send("y" + enter));
  ASSERT_OK(p.waitForText("  not an option: answer with a number shown or a label"));
  ASSERT_OK(p.send("d 2" + enter));
  ASSERT_OK(p.waitForText("Remove key 2 from config?"));
  ASSERT_OK(p.send("y" + enter));
  ASSERT_OK(p.waitForText("Add another key?"));
  ASSERT_OK(p.send("n" + enter));
  auto st = p.waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << st->describe() << "\n" << p.describe();
  EXPECT_EQ(read(cfgPath_), test::defaultConfigHead("icons") + "keys: {}\n");
}

}  // namespace
}  // namespace keyloom::e2e
