// Removing a key from the slot list: the entry's own lines go and nothing else, as the daemon's
// own reader (tests/e2e/judge) sees the rest of the file before and after; what the rest of the
// file refers to is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "steps.h"
#include "support/default_config.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

// The terminal test waits for this line before it waits for the exit, so a run that stops early
// fails on a missing text.
const std::string kClosing = "✓ Done — the daemon will auto-reload your config.";

// Keys 0 and 2 are free, which the line mode and slot list tests rely on. Comments stand above an
// entry, on a key line, between entries and after the last one, the places where a removal could
// take too much or too little.
const std::string kThreeKeys =
    "icons_dir: icons\n"
    "keys:\n"
    "  # the mail key\n"
    "  1:\n"
    "    icon: mail.png\n"
    "    command: \"thunderbird\"\n"
    "  5:  # the browser\n"
    "    icon: web.png\n"
    "    command: \"firefox\"\n"
    "  # status\n"
    "  12:\n"
    "    icon: busy.png\n"
    "    module: slack\n"
    "    function: set_status\n"
    "    params:\n"
    "      text: \"In a meeting\"\n"
    "\n"
    "# how bright the pad is\n"
    "brightness: 40\n"
    "notes: [a, {b: c}]\n";

// gtest makes a new object for each test, so no test sees another's files. Tests that loop over
// cases share one home and must write the config again for each case.
class RemovalE2E : public ::testing::Test, protected WizardHome {
 protected:
  // A fatal failure here keeps gtest from running the test body, so no test goes on without its
  // home.
  void SetUp() override { ASSERT_OK(makeHome()); }

  Command command() const { return wizard({}, KEYLOOM_BIN, terminalEnv()); }

  // What the daemon reads in `text`, key `without` left out (-1: none).
  std::string daemonReads(const std::string& text, int without = -1) {
    // The text is judged from a file of its own, so the config under test is never touched.
    const std::string file = root_ + "/judged.yaml";
    write(file, text);
    Command c;
    c.argv = {PROGRAMS_DIR "/daemon_read"};
    // Leaving the key out on the reader's side lets the untouched old text be compared with the
    // new one. For key 5, the old file read without 5 must give the same output as the file from
    // which 5 was removed.
    if (without >= 0) c.argv.insert(c.argv.end(), {"-without", std::to_string(without)});
    c.argv.push_back(file);
    auto r = runPiped(c, "");
    EXPECT_OK(r);
    // The ASSERT macros cannot be used in a function that returns a value, and EXPECT_OK does not
    // stop it, so this return keeps r from being used without a result.
    if (!r) return {};
    EXPECT_TRUE(r->status.success()) << "the daemon cannot read:\n" << text << "\n" << r->err;
    return r->out;
  }

  // Removes `key` in line mode: "d N", then yes, then no other key.
  PipeRun removeInLines(int key) {
    // For key 5 the whole input is "d 5", "y", "n", which answer the slot list, the removal
    // question and "Add another key?". All of it is passed at once, so a test that must act
    // between two answers cannot use this.
    auto r = runPiped(command(), "d " + std::to_string(key) + "\ny\nn\n");
    EXPECT_OK(r);
    // An empty run lets the caller's checks go on. The test has already been marked as failed.
    return r ? *r : PipeRun{};
  }
};

// Each result is checked twice: byte for byte against the expected text, and by what the daemon's
// reader makes of it.
TEST_F(RemovalE2E, TakesOutOnlyTheEntryAndTheDaemonReadsTheRestAsBefore) {
  struct Case {
    const char* name;
    std::string before;
    int key;
    std::string after;
  };
  const std::string head = test::defaultConfigHead("icons");
  // A comment line above an entry stays even when that entry goes, so "# the mail key" ends up
  // above key 5. Removing the only entry must leave "keys: {}", since a bare "keys:" is null in
  // YAML and not an empty mapping. In flow style the comma after the entry goes with it.
  const Case cases[] = {
      {"first entry", kThreeKeys, 1,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  5:  # the browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # status\n"
       "  12:\n"
       "    icon: busy.png\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params:\n"
       "      text: \"In a meeting\"\n"
       "\n"
       "# how bright the pad is\n"
       "brightness: 40\n"
       "notes: [a, {b: c}]\n"},
      {"middle entry, the comment on its key line going with it", kThreeKeys, 5,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  # status\n"
       "  12:\n"
       "    icon: busy.png\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params:\n"
       "      text: \"In a meeting\"\n"
       "\n"
       "# how bright the pad is\n"
       "brightness: 40\n"
       "notes: [a, {b: c}]\n"},
      {"last entry, the next section's comment kept", kThreeKeys, 12,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  5:  # the browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # status\n"
       "\n"
       "# how bright the pad is\n"
       "brightness: 40\n"
       "notes: [a, {b: c}]\n"},
      {"the only entry", head + "keys:\n  5:\n    icon: web.png\n    command: \"firefox\"\n", 5,
       head + "keys: {}\n"},
      {"flow style", "icons_dir: icons\nkeys: {3: {icon: a.png, command: x}, 4: {icon: b.png}}\n",
       3, "icons_dir: icons\nkeys: {4: {icon: b.png}}\n"},
      {"the only entry in flow style", "icons_dir: icons\nkeys: {3: {icon: a.png, command: x}}\n",
       3, "icons_dir: icons\nkeys: {}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, c.before);
    PipeRun r = removeInLines(c.key);
    EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
    // The report is expected on standard output, while the questions of line mode go to standard
    // error.
    EXPECT_NE(r.out.find("  ✓ Key " + std::to_string(c.key) + " removed from config.\n"),
              std::string::npos)
        << r.out;
    const std::string now = read(cfgPath_);
    EXPECT_EQ(now, c.after);
    EXPECT_EQ(daemonReads(now), daemonReads(c.before, c.key));
    // The colon matters: "key 1:" does not match inside "key 12:", which stays when key 1 is
    // removed.
    EXPECT_EQ(daemonReads(now).find("key " + std::to_string(c.key) + ":"), std::string::npos);
  }
}

TEST_F(RemovalE2E, WhatTheRestOfTheFileRefersToIsRefusedAndNothingWritten) {
  struct Case {
    const char* name;
    std::string text;
    int key;
    std::string why;
  };
  const Case cases[] = {
      {"an anchored entry used by another key",
       "icons_dir: icons\nkeys:\n  5: &web\n    icon: web.png\n    command: firefox\n"
       "  6:\n    <<: *web\n    icon: other.png\n",
       5, "key 5's entry defines the anchor \"web\" that line 7 uses"},
      {"a key merged into keys",
       "icons_dir: icons\nshared: &s\n  3: {icon: a.png}\nkeys:\n  <<: *s\n  4: {icon: b.png}\n", 3,
       "key 3 comes from the mapping merged into keys on line 5; remove it there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, c.text);
    PipeRun r = removeInLines(c.key);
    EXPECT_EQ(r.status.code, 1) << r.status.describe();
    // The questions come before the error on the same stream, so the text is taken from the last
    // "error: " on. Comparing up to the end also shows that nothing follows the reason.
    EXPECT_EQ(r.err.substr(r.err.rfind("error: ")),
              "error: write config: key " + std::to_string(c.key) +
                  " not removed, the file was left unchanged: " + c.why + "\n");
    EXPECT_EQ(read(cfgPath_), c.text);
  }
}

// On a terminal, and in the accessible mode, a refused removal says why under the slot list,
// which stays: another key can be removed, and the run ends as usual.
TEST_F(RemovalE2E, ARefusedRemovalReturnsToTheSlotList) {
  const std::string text =
      "icons_dir: icons\nkeys:\n  5: &web\n    icon: web.png\n    command: firefox\n"
      "  6:\n    <<: *web\n    icon: other.png\n";
  // The same reason as in line mode, but without "error: write config: ", because here the run
  // goes on.
  const std::string why =
      "key 5 not removed, the file was left unchanged: key 5's entry defines the anchor \"web\" "
      "that line 7 uses";
  for (bool accessible : {false, true}) {
    SCOPED_TRACE(accessible ? "accessible" : "drawn");
    // Key 6 is removed at the end of each round, so the second mode needs the file written anew.
    write(cfgPath_, text);
    std::vector<std::string> env = terminalEnv();
    if (accessible) env.push_back("ACCESSIBLE=1");
    // The reason with its indent is longer than 100 columns. At 200 it stays on one row, which the
    // comparison of whole rows below needs.
    auto p = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 200, .rows = 60});
    ASSERT_OK(p);
    if (accessible) {
      ASSERT_OK((*p)->waitForText("Choice [0]:"));
      ASSERT_OK((*p)->send("d 5\r"));
    } else {
      ASSERT_OK((*p)->waitForText("Pick a key slot"));
      // In the drawn list the digit moves to key 5 and d asks to remove it, with no Enter. The
      // accessible mode reads whole lines and so needs the "\r".
      ASSERT_OK((*p)->send("5d"));
    }
    ASSERT_OK((*p)->waitForText("Remove key 5 from config?"));
    ASSERT_OK((*p)->send(accessible ? "y\r" : "y"));
    ASSERT_OK((*p)->waitForText("  " + why));
    if (accessible) {
      // The first prompt offered 0, so "[5]" can only come from the list asked again, which now
      // offers the refused key.
      ASSERT_OK((*p)->waitForText("Choice [5]:"));
      ASSERT_OK((*p)->send("d 6\r"));
    } else {
      // Under the list, which is asked again on the same key.
      ASSERT_OK((*p)->waitForText("> 5    (occupied"));
      const auto lines = (*p)->screenLines();
      // Both start at -1, and a later match replaces an earlier one. A missing title would let any
      // found reason pass the first check, hence the second one on list.
      int reason = -1, list = -1;
      for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (lines[i] == "  " + why) reason = i;
        if (lines[i] == "Pick a key slot") list = i;
      }
      EXPECT_GT(reason, list) << (*p)->describe();
      EXPECT_GE(list, 0) << (*p)->describe();
      // The list is back on key 5, so one Down reaches key 6.
      ASSERT_OK((*p)->send(std::string(keyBytes(Key::Down)) + "d"));
    }
    ASSERT_OK((*p)->waitForText("Remove key 6 from config?"));
    ASSERT_OK((*p)->send(accessible ? "y\r" : "y"));
    ASSERT_OK((*p)->waitForText("Key 6 removed from config."));
    ASSERT_OK((*p)->waitForText("Add another key?"));
    // An empty answer means no here, which ends the dialogue.
    ASSERT_OK((*p)->send(accessible ? "\r" : std::string(keyBytes(Key::Enter))));
    auto st = (*p)->waitExit();
    ASSERT_OK(st);
    EXPECT_TRUE(st->success()) << st->describe() << "\n" << (*p)->describe();
    // A refusal that the user could act on must not be reported as an error of the whole run.
    EXPECT_EQ((*p)->screenText().find("error:"), std::string::npos) << (*p)->describe();
    // Key 6 can go because it only uses the anchor. The anchor on key 5 stays, though nothing uses
    // it any more.
    EXPECT_EQ(read(cfgPath_),
              "icons_dir: icons\nkeys:\n  5: &web\n    icon: web.png\n"
              "    command: firefox\n");
  }
}

TEST_F(RemovalE2E, ALinkedPrivateFileStaysALinkAndPrivate) {
  const std::string target = cfgDir_ + "/real.yaml";
  write(target, kThreeKeys);
  ::chmod(target.c_str(), 0600);
  // A home without a config file yet is fine, but any other failure would make the symlink call
  // fail.
  ASSERT_EQ(::unlink(cfgPath_.c_str()) == 0 || errno == ENOENT, true);
  // A relative target is resolved from the directory of the link, not from the working directory.
  ASSERT_EQ(::symlink("real.yaml", cfgPath_.c_str()), 0);
  PipeRun r = removeInLines(5);
  EXPECT_TRUE(r.status.success()) << r.err;
  struct stat st {};
  // lstat looks at the link itself. A new file renamed over the config's path would show up here
  // as a regular file.
  ASSERT_EQ(::lstat(cfgPath_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits, so a rewritten target that became
  // readable to others fails.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(read(target).find("firefox"), std::string::npos);
  EXPECT_EQ(daemonReads(read(target)), daemonReads(kThreeKeys, 5));
}

TEST_F(RemovalE2E, LineModeShowsTheBindingAndNoKeepsTheKey) {
  write(cfgPath_, kThreeKeys);
  // The empty line answers the removal question with its default, no, and "n" then declines
  // another key.
  auto r = runPiped(command(), "d 12\n\nn\n");
  ASSERT_OK(r);
  EXPECT_TRUE(r->status.success()) << r->err;
  EXPECT_NE(r->err.find("  (d and a key's number removes that key, e.g. d 5)\n"), std::string::npos)
      << r->err;
  // The whole binding, then the question.
  EXPECT_NE(r->err.find("  function: slack.set_status (text: In a meeting)\n"
                        "  icon: busy.png\n"
                        "Remove key 12 from config? [y/N]: "),
            std::string::npos)
      << r->err;
  EXPECT_NE(r->out.find("  Skipped.\n"), std::string::npos) << r->out;
  EXPECT_EQ(read(cfgPath_), kThreeKeys);
}

TEST_F(RemovalE2E, AFreeKeyCannotBeRemovedInLineMode) {
  write(cfgPath_, kThreeKeys);
  // "d 2" names a free key: from a pipe nobody can answer again, so the run ends.
  auto r = runPiped(command(), "d 2\nd 1\ny\nn\n");
  ASSERT_OK(r);
  EXPECT_EQ(r->status.code, 1) << r->status.describe();
  EXPECT_TRUE(r->err.ends_with(
      "error: answer \"d 2\" to \"Pick a key slot\": key 2 is free: nothing to remove\n"))
      << r->err;
  EXPECT_EQ(read(cfgPath_), kThreeKeys);
}

TEST_F(RemovalE2E, DeleteInTheSlotListAsksWithTheBindingThenRemoves) {
  write(cfgPath_, kThreeKeys);
  PtyOptions o;
  o.cmd = command();
  o.cols = 100;
  o.rows = 60;
  auto p = PtyProcess::start(std::move(o));
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("Pick a key slot"));
  // On a free key the help line offers no removal, and Delete does nothing.
  ASSERT_OK((*p)->waitForText("> 0    (free)"));
  // The cursor is on free key 0, so "remove" must not appear anywhere on the screen.
  EXPECT_EQ((*p)->screenText().find("remove"), std::string::npos) << (*p)->describe();
  ASSERT_OK((*p)->send(keyBytes(Key::Down)));
  // Waiting for the help line makes sure that the cursor has reached occupied key 1 before Delete
  // is pressed.
  ASSERT_OK((*p)->waitForText("del/d remove"));
  ASSERT_OK((*p)->press(Key::Delete));
  ASSERT_OK((*p)->waitForText("Remove key 1 from config?"));
  ASSERT_OK((*p)->waitForText("  command: thunderbird"));
  ASSERT_OK((*p)->waitForText("  icon: mail.png"));
  ASSERT_OK((*p)->send("y"));
  ASSERT_OK((*p)->waitForText("✓ Key 1 removed from config."));
  ASSERT_OK((*p)->waitForText("Add another key?"));
  // The next dialogue shows key 1 free; d removes key 5.
  ASSERT_OK((*p)->send("y"));
  // Key 1 was occupied in the first list, so this text can only come from the new one.
  ASSERT_OK((*p)->waitForText("1    (free)"));
  ASSERT_OK((*p)->send("5d"));
  ASSERT_OK((*p)->waitForText("Remove key 5 from config?"));
  // Enter at once keeps it.
  ASSERT_OK((*p)->send(keyBytes(Key::Enter)));
  ASSERT_OK((*p)->waitForText("Skipped."));
  ASSERT_OK((*p)->waitForText("Add another key?"));
  ASSERT_OK((*p)->send(keyBytes(Key::Enter)));
  ASSERT_OK((*p)->waitForText(kClosing));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << st->describe();
  const std::string now = read(cfgPath_);
  EXPECT_EQ(now.find("thunderbird"), std::string::npos) << now;
  EXPECT_NE(now.find("firefox"), std::string::npos) << now;
  // Only key 1 is left out of the comparison, so key 5, whose removal was declined, must still
  // read as before.
  EXPECT_EQ(daemonReads(now), daemonReads(kThreeKeys, 1));
}

}  // namespace
}  // namespace keyloom::e2e

namespace keyloom::e2e {
namespace {

// The file changes while the removal question waits: asked about, as a write is.
TEST_F(RemovalE2E, AFileChangedMeanwhileIsAskedAbout) {
  const std::string edited = kThreeKeys + "extra: [added by hand]\n";
  // Only the command of key 1 differs, and 11 is the length of "thunderbird".
  const std::string keyChanged = [] {
    std::string t = kThreeKeys;
    t.replace(t.find("thunderbird"), 11, "evolution");
    return t;
  }();
  struct Case {
    const char* name;
    std::string outside;  // written while the question waits
    std::string anyway;   // the answer to "Remove key 1 anyway?"; empty: not asked
    std::string change;   // the line that names the change
  };
  const Case cases[] = {
      {"a section added is no conflict", edited, "", ""},
      {"the key changed, removed anyway", keyChanged, "y", "key 1 was changed"},
      {"the key changed, kept", keyChanged, "n", "key 1 was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, kThreeKeys);
    // The input goes in piece by piece, because the file has to change between the question and
    // its answer.
    auto p = PipeProcess::start(command());
    ASSERT_OK(p);
    ASSERT_OK((*p)->write("d 1\n"));
    // Once the question shows, the dialogue has already read the old entry. Writing the file
    // sooner could let it load the new text, and there would be no change to ask about.
    ASSERT_OK((*p)->waitForStderr("Remove key 1 from config? [y/N]: "));
    write(cfgPath_, c.outside);
    ASSERT_OK((*p)->write("y\n"));
    if (!c.anyway.empty()) {
      ASSERT_OK((*p)->waitForStderr("Remove key 1 anyway? [y/N]: "));
      // The reason must have been printed by the time the second question shows, so it is checked
      // without another wait.
      EXPECT_NE((*p)->err().find("  config.yaml changed while the dialogue ran:\n  " + c.change),
                std::string::npos)
          << (*p)->err();
      ASSERT_OK((*p)->write(c.anyway + "\n"));
    }
    ASSERT_OK((*p)->write("n\n"));
    (*p)->closeStdin();
    auto st = (*p)->waitExit();
    ASSERT_OK(st);
    EXPECT_TRUE(st->success()) << (*p)->err();
    const std::string now = read(cfgPath_);
    if (c.anyway == "n") {
      // Keeping the key must leave the outside edit as it is, not bring back the text that the
      // dialogue first loaded.
      EXPECT_EQ(now, c.outside);
      EXPECT_NE((*p)->out().find("  Skipped.\n"), std::string::npos) << (*p)->out();
    } else {
      EXPECT_NE((*p)->out().find("  ✓ Key 1 removed from config.\n"), std::string::npos)
          << (*p)->out();
      // The comparison is with the file as edited outside, so the added section must survive the
      // removal.
      EXPECT_EQ(daemonReads(now), daemonReads(c.outside, 1));
    }
  }
}

}  // namespace
}  // namespace keyloom::e2e
