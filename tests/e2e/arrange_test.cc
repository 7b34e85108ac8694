// Moving, swapping and copying keys: every result of the table changes, for the daemon's own
// reader (tests/e2e/judge), only the keys named; the slot list's m and c keys and line mode's
// "m 5 12" write them through the same checked write as every other change.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "support/arrangements.h"
#include "wizard/arrange.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

class ArrangeE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override { ASSERT_OK(makeHome()); }

  Command command() const { return wizard({}, KEYLOOM_BIN, terminalEnv()); }

  // What the daemon reads in `text`, each "N=M" of `keys` reading key M as key N ("N=": none).
  std::string daemonReads(const std::string& text, const std::vector<std::string>& keys = {}) {
    const std::string file = root_ + "/judged.yaml";
    write(file, text);
    Command c;
    c.argv = {PROGRAMS_DIR "/daemon_read"};
    for (const std::string& k : keys) c.argv.insert(c.argv.end(), {"-key", k});
    c.argv.push_back(file);
    auto r = runPiped(c, "");
    EXPECT_OK(r);
    if (!r) return {};
    EXPECT_TRUE(r->status.success()) << "the daemon cannot read:\n" << text << "\n" << r->err;
    return r->out;
  }

  Command undoCommand() const {
    Command c = command();
    c.argv.push_back("-undo");
    return c;
  }

  // The -key flags under which the file before must read as the file after.
  static std::vector<std::string> renumbering(const config::KeyArrangement& a) {
    const std::string from = std::to_string(a.from), to = std::to_string(a.to);
    switch (a.kind) {
      case config::Arrangement::Move:
        return {to + "=" + from, from + "="};
      case config::Arrangement::Swap:
        return {to + "=" + from, from + "=" + to};
      case config::Arrangement::Copy:
        break;
    }
    return {to + "=" + from};
  }
};

TEST_F(ArrangeE2E, EveryResultReadsForTheDaemonAsBeforeButForTheKeysNamed) {
  for (const test::Arranged& c : test::arrangements()) {
    SCOPED_TRACE(c.name);
    const std::string after = daemonReads(c.after);
    EXPECT_EQ(after, daemonReads(c.before, renumbering(c.arrangement)));
    // The judge itself tells the keys apart: the file before reads otherwise.
    EXPECT_NE(after, daemonReads(c.before));
  }
}

// Files of many shapes, every kind of arrangement between their keys and a free one: each is
// refused, or reads for the daemon as the renumbering says.
TEST_F(ArrangeE2E, EveryArrangementOfFilesOfManyShapesIsRefusedOrReadsRight) {
  const std::string files[] = {
      // Comments, four-space indentation, a section after keys, carriage returns.
      "keys:\r\n    # one\r\n    1:   # mail\r\n        icon: m.png  # its icon\r\n"
      "        command: \"a # b\"\r\n    # three\r\n    3:\r\n        icon: x\r\n"
      "brightness: 5\r\n",
      // Braces over several lines, with comments inside.
      "keys: {1: {icon: a, command: \"x, y\"},  # first\n  3: {icon: b,\n    command: z},\n"
      "  4: {icon: c}}\nnotes: hi\n",
      // Anchors, aliases and merges.
      "base: &b {icon: base.png, command: base}\nkeys:\n  1:\n    <<: *b\n    icon: own.png\n"
      "  2: &two\n    icon: &i two.png\n    icon_true: *i\n  3: *b\n  4:\n    <<: [*two, *b]\n"
      "later: *two\n",
      // Spellings of numbers, an explicit key.
      "keys:\n  0x01:\n    icon: a\n  03: {icon: b}\n  ? 0X4\n  : icon: c\n  +2: {icon: d}\n",
      // Block scalars, one ending the file without a line break.
      "keys:\n  1:\n    command: |+\n      keep\n\n  2:\n    command: >-\n      folded\n"
      "      text\n  3:\n    command: |\n      last",
      // Parameters, a poll, settings the program does not know, another document after.
      "keys:\n  1:\n    module: slack\n    function: set\n    params:\n      text: \"hi\"\n"
      "      emoji: ':x:'\n    poll: {command: check, interval: 5s}\n    color: [1, 2]\n"
      "  2:\n    icon: \"quoted # not a comment\"\n    command: 'single ''quoted'''\n"
      "---\nkeys: {9: {icon: other}}\n",
  };
  using config::Arrangement;
  int made = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    for (std::int64_t from : {1, 2, 3, 4}) {
      for (std::int64_t to : {1, 2, 3, 4, 6}) {
        for (Arrangement kind : {Arrangement::Move, Arrangement::Swap, Arrangement::Copy}) {
          for (bool replace : {false, true}) {
            const config::KeyArrangement a{kind, from, to, replace};
            auto out = config::arrangeKeyEntries(file, a, "/a/config.yaml");
            if (!out) continue;
            ++made;
            SCOPED_TRACE(fmt::format("{} {} {}{}", config::arrangedWord(kind), from, to,
                                     replace ? " replacing" : ""));
            EXPECT_EQ(daemonReads(*out), daemonReads(file, renumbering(a))) << *out;
          }
        }
      }
    }
  }
  EXPECT_GT(made, 100);
}

const std::string& kThree = test::kArrangeThreeKeys;

// The table's results on the same file, keyed by what the arrangement is.
std::string tableResult(config::Arrangement kind, std::int64_t from, std::int64_t to,
                        bool replace) {
  for (const test::Arranged& c : test::arrangements()) {
    const config::KeyArrangement& a = c.arrangement;
    if (c.before == kThree && a.kind == kind && a.from == from && a.to == to &&
        a.replace == replace) {
      return c.after;
    }
  }
  ADD_FAILURE() << "no such case in the table";
  return {};
}

// The answers that make an arrangement in line mode: "m 5 12" or "c 5 12", the choice for an
// occupied target, then yes; and no other key.
std::string lineAnswers(const config::KeyArrangement& a, bool occupied) {
  const bool copy = a.kind == config::Arrangement::Copy;
  std::string s = fmt::format("{} {} {}\n", copy ? "c" : "m", a.from, a.to);
  if (occupied) {
    // Move: 1) Swap 2) Replace; copy: 1) Replace.
    s += a.kind == config::Arrangement::Swap || copy ? "1\n" : "2\n";
  }
  return s + "y\nn\n";
}

TEST_F(ArrangeE2E, EveryResultOfTheTableInLineModeAndOneUndoGivesTheFileBack) {
  for (const test::Arranged& c : test::arrangements()) {
    SCOPED_TRACE(c.name);
    const config::KeyArrangement& a = c.arrangement;
    write(cfgPath_, c.before);
    auto r = runPiped(command(), lineAnswers(a, a.kind == config::Arrangement::Swap || a.replace));
    ASSERT_OK(r);
    EXPECT_TRUE(r->status.success()) << r->status.describe() << "\n" << r->err;
    EXPECT_NE(r->out.find(wizard::renderKeysArranged(a, tui::ColorDepth::None)), std::string::npos)
        << r->out;
    EXPECT_EQ(read(cfgPath_), c.after);
    auto u = runPiped(undoCommand(), "");
    ASSERT_OK(u);
    EXPECT_TRUE(u->status.success()) << u->err;
    EXPECT_EQ(read(cfgPath_), c.before);
  }
}

TEST_F(ArrangeE2E, LineModeMovesSwapsAndCopiesAndOneUndoTakesEachBack) {
  using config::Arrangement;
  struct Case {
    const char* answers;
    const char* line;
    Arrangement kind;
    std::int64_t from, to;
    bool replace;
  };
  const Case cases[] = {
      {"m 5 7\ny\nn\n", "  ✓ Key 5 moved to key 7.\n", Arrangement::Move, 5, 7, false},
      {"m 1 12\n1\ny\nn\n", "  ✓ Key 1 swapped with key 12.\n", Arrangement::Swap, 1, 12, false},
      {"m 5 12\n2\ny\nn\n", "  ✓ Key 5 moved to key 12.\n", Arrangement::Move, 5, 12, true},
      {"c 5 7\ny\nn\n", "  ✓ Key 5 copied to key 7.\n", Arrangement::Copy, 5, 7, false},
      {"c1 5\n1\ny\nn\n", "  ✓ Key 1 copied to key 5.\n", Arrangement::Copy, 1, 5, true},
      // Without the target: the list of the other keys asks for it.
      {"m 5\n7\ny\nn\n", "  ✓ Key 5 moved to key 7.\n", Arrangement::Move, 5, 7, false},
      // Cancel at "Key 12 is occupied" goes back to the target list.
      {"m 5 12\n3\n7\ny\nn\n", "  ✓ Key 5 moved to key 7.\n", Arrangement::Move, 5, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    write(cfgPath_, kThree);
    auto r = runPiped(command(), c.answers);
    ASSERT_OK(r);
    EXPECT_TRUE(r->status.success()) << r->status.describe() << "\n" << r->err;
    EXPECT_NE(r->out.find(c.line), std::string::npos) << r->out;
    EXPECT_EQ(read(cfgPath_), tableResult(c.kind, c.from, c.to, c.replace));
    auto u = runPiped(undoCommand(), "");
    ASSERT_OK(u);
    EXPECT_TRUE(u->status.success()) << u->err;
    EXPECT_EQ(read(cfgPath_), kThree);
  }
}

TEST_F(ArrangeE2E, LineModeNamesTheAnswersAndAsksAboutAnOccupiedTarget) {
  write(cfgPath_, kThree);
  // A key onto itself and a free key's number are refused; from a pipe that ends the run.
  const std::pair<std::string, std::string> refused[] = {
      {"m 5 5", "not an option: answer with a number shown or a label"},
      {"m 2 7", "key 2 is free: nothing to move"},
      {"c 2 7", "key 2 is free: nothing to copy"},
  };
  for (const auto& [answer, why] : refused) {
    auto r = runPiped(command(), answer + "\nc 5 12\n");
    ASSERT_OK(r);
    EXPECT_EQ(r->status.code, 1) << r->err;
    EXPECT_TRUE(
        r->err.ends_with("error: answer \"" + answer + "\" to \"Pick a key slot\": " + why + "\n"))
        << r->err;
  }
  auto r = runPiped(command(), "c 5 12\n\n");
  ASSERT_OK(r);
  EXPECT_EQ(r->status.code, 1) << r->err;  // the end of the input at the next question
  EXPECT_NE(r->err.find("  (m and a key's number moves that key, c copies it, e.g. m 5 12 or "
                        "c 5 12)\n"),
            std::string::npos)
      << r->err;
  EXPECT_NE(r->err.find("  function: slack.set_status (text: busy)\n"), std::string::npos)
      << r->err;
  EXPECT_NE(r->err.find("Key 12 is occupied\n"
                        "  1) Replace\n"
                        "  2) Cancel\n"
                        "Choice [2]: "),
            std::string::npos)
      << r->err;
  EXPECT_EQ(read(cfgPath_), kThree);
}

TEST_F(ArrangeE2E, NoAtTheConfirmationAndARefusalLeaveTheFileAsItWas) {
  write(cfgPath_, kThree);
  auto r = runPiped(command(), "m 5 7\n\nn\n");
  ASSERT_OK(r);
  EXPECT_TRUE(r->status.success()) << r->err;
  EXPECT_NE(r->err.find("Move key 5 to key 7? [y/N]: "), std::string::npos) << r->err;
  EXPECT_NE(r->out.find("  Skipped.\n"), std::string::npos) << r->out;
  EXPECT_EQ(read(cfgPath_), kThree);

  for (const test::RefusedArrangement& c : test::refusedArrangements()) {
    if (c.arrangement.kind != config::Arrangement::Move || !c.arrangement.replace) continue;
    SCOPED_TRACE(c.name);
    write(cfgPath_, c.before);
    const std::string answers = "m " + std::to_string(c.arrangement.from) + " " +
                                std::to_string(c.arrangement.to) + "\n2\ny\nn\n";
    auto refused = runPiped(command(), answers);
    ASSERT_OK(refused);
    EXPECT_EQ(refused->status.code, 1);
    EXPECT_EQ(refused->err.substr(refused->err.rfind("error: ")),
              "error: write config: " + c.message + "\n");
    EXPECT_EQ(read(cfgPath_), c.before);
  }
}

// The file changes while the confirmation waits: asked about, as a write is.
TEST_F(ArrangeE2E, AFileChangedMeanwhileIsAskedAbout) {
  const std::string edited = kThree + "extra: [added by hand]\n";
  struct Case {
    const char* name;
    std::string outside;  // written while the question waits
    std::string anyway;   // the answer to "Move key 5 anyway?"; empty: not asked
    std::string change;   // the line that names the change
  };
  std::string keyChanged = kThree;
  keyChanged.replace(keyChanged.find("firefox"), 7, "chromium");
  std::string sevenAdded = kThree;
  sevenAdded.insert(sevenAdded.find("  # about twelve"), "  7: {icon: theirs.png}\n");
  const Case cases[] = {
      {"a section added is no conflict", edited, "", ""},
      {"the key changed, moved anyway", keyChanged, "y", "key 5 was changed"},
      {"the target added, kept", sevenAdded, "n", "key 7 was added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, kThree);
    auto p = PipeProcess::start(command());
    ASSERT_OK(p);
    ASSERT_OK((*p)->write("m 5 7\n"));
    ASSERT_OK((*p)->waitForStderr("Move key 5 to key 7? [y/N]: "));
    write(cfgPath_, c.outside);
    ASSERT_OK((*p)->write("y\n"));
    if (!c.anyway.empty()) {
      ASSERT_OK((*p)->waitForStderr("Move key 5 anyway? [y/N]: "));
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
      EXPECT_EQ(now, c.outside);
      EXPECT_NE((*p)->out().find("  Skipped.\n"), std::string::npos) << (*p)->out();
    } else {
      EXPECT_NE((*p)->out().find("  ✓ Key 5 moved to key 7.\n"), std::string::npos) << (*p)->out();
      EXPECT_EQ(daemonReads(now), daemonReads(c.outside, {"7=5", "5="}));
    }
  }
}

TEST_F(ArrangeE2E, TheSlotListsKeysAskForTheTargetAndGoBackOneStep) {
  write(cfgPath_, kThree);
  PtyOptions o;
  o.cmd = command();
  o.cols = 100;
  o.rows = 60;
  auto p = PtyProcess::start(std::move(o));
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("> 0    (free)"));
  // Only an occupied key offers them.
  EXPECT_EQ((*p)->screenText().find("m move"), std::string::npos) << (*p)->describe();
  ASSERT_OK((*p)->send(keyBytes(Key::Down)));
  ASSERT_OK((*p)->waitForText("m move · c copy"));
  ASSERT_OK((*p)->send("m"));
  ASSERT_OK((*p)->waitForText("Move key 1 to"));
  // The target list holds the other keys, with the details beside it.
  ASSERT_OK((*p)->waitForText("Free: nothing is bound to this key."));
  ASSERT_OK((*p)->send("12"));
  ASSERT_OK((*p)->waitForText("> 12   (occupied — set_stat)"));
  ASSERT_OK((*p)->send(keyBytes(Key::Enter)));
  ASSERT_OK((*p)->waitForText("Key 12 is occupied"));
  ASSERT_OK((*p)->waitForText("function: slack.set_status (text: busy)"));
  ASSERT_OK((*p)->waitForText("> Cancel"));
  EXPECT_NE((*p)->screenText().find("Swap"), std::string::npos) << (*p)->describe();
  // Esc goes back to the target list, and from there to the slot list.
  ASSERT_OK((*p)->press(Key::Esc));
  ASSERT_OK((*p)->waitForText("Move key 1 to"));
  ASSERT_OK((*p)->press(Key::Esc));
  ASSERT_OK((*p)->waitForText("Pick a key slot"));
  ASSERT_OK((*p)->send("5"));
  ASSERT_OK((*p)->waitForText("> 5    (occupied — web)"));
  ASSERT_OK((*p)->send("c"));
  ASSERT_OK((*p)->waitForText("Copy key 5 to"));
  ASSERT_OK((*p)->send("1"));
  ASSERT_OK((*p)->waitForText("> 1    (occupied — mail)"));
  ASSERT_OK((*p)->send(keyBytes(Key::Enter)));
  ASSERT_OK((*p)->waitForText("Key 1 is occupied"));
  EXPECT_EQ((*p)->screenText().find("Swap"), std::string::npos) << (*p)->describe();
  ASSERT_OK((*p)->send(keyBytes(Key::Up)));
  ASSERT_OK((*p)->waitForText("> Replace"));
  ASSERT_OK((*p)->send(keyBytes(Key::Enter)));
  ASSERT_OK((*p)->waitForText("Copy key 5 to key 1?"));
  ASSERT_OK((*p)->waitForText("(replaces key 1)"));
  ASSERT_OK((*p)->send("y"));
  ASSERT_OK((*p)->waitForText("✓ Key 5 copied to key 1."));
  ASSERT_OK((*p)->waitForText("Add another key?"));
  ASSERT_OK((*p)->send("n"));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << st->describe();
  const std::string now = read(cfgPath_);
  EXPECT_EQ(daemonReads(now), daemonReads(kThree, {"1=5"}));
}

TEST_F(ArrangeE2E, ARefusalShowsUnderTheSlotListWhichStays) {
  const std::string text = "icons_dir: icons\nkeys:\n  5: {icon: a}\n  6: &x {icon: b}\n  7: *x\n";
  write(cfgPath_, text);
  PtyOptions o;
  o.cmd = command();
  o.cols = 120;
  o.rows = 60;
  auto p = PtyProcess::start(std::move(o));
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("Pick a key slot"));
  ASSERT_OK((*p)->send("5"));
  ASSERT_OK((*p)->waitForText("> 5    (occupied"));
  ASSERT_OK((*p)->send("m"));
  ASSERT_OK((*p)->waitForText("Move key 5 to"));
  ASSERT_OK((*p)->send("6"));
  ASSERT_OK((*p)->waitForText("> 6    (occupied"));
  ASSERT_OK((*p)->send(keyBytes(Key::Enter)));
  ASSERT_OK((*p)->waitForText("Key 6 is occupied"));
  ASSERT_OK((*p)->send(keyBytes(Key::Up)));
  ASSERT_OK((*p)->waitForText("> Replace"));
  ASSERT_OK((*p)->send(keyBytes(Key::Enter)));
  ASSERT_OK((*p)->waitForText("(replaces key 6)"));
  ASSERT_OK((*p)->send("y"));
  ASSERT_OK((*p)->waitForText("Pick a key slot"));
  ASSERT_OK((*p)->waitForText(
      "key 5 not moved, the file was left unchanged: key 6's entry cannot be taken out"));
  EXPECT_EQ(read(cfgPath_), text);
  // The slot list goes on: a move that the file allows.
  ASSERT_OK((*p)->send("5"));
  ASSERT_OK((*p)->waitForText("> 5    (occupied"));
  ASSERT_OK((*p)->send("m"));
  ASSERT_OK((*p)->waitForText("Move key 5 to"));
  ASSERT_OK((*p)->send("9"));
  ASSERT_OK((*p)->waitForText("> 9    (free)"));
  ASSERT_OK((*p)->send(keyBytes(Key::Enter)));
  ASSERT_OK((*p)->waitForText("Move key 5 to key 9?"));
  ASSERT_OK((*p)->send("y"));
  ASSERT_OK((*p)->waitForText("✓ Key 5 moved to key 9."));
  ASSERT_OK((*p)->waitForText("Add another key?"));
  ASSERT_OK((*p)->send("n"));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << st->describe();
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\nkeys:\n  9: {icon: a}\n  6: &x {icon: b}\n  7: *x\n");
}

TEST_F(ArrangeE2E, TheAccessibleModeTakesTheSameAnswers) {
  write(cfgPath_, kThree);
  std::vector<std::string> env = terminalEnv();
  env.push_back("ACCESSIBLE=1");
  auto p = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 100, .rows = 60});
  ASSERT_OK(p);
  const std::string enter(keyBytes(Key::Enter));
  ASSERT_OK((*p)->waitForText("e.g. m 5 12 or c 5 12)"));
  ASSERT_OK((*p)->send("m 1 12" + enter));
  ASSERT_OK((*p)->waitForText("Key 12 is occupied"));
  ASSERT_OK((*p)->waitForText("Choice [3]:"));
  ASSERT_OK((*p)->send("1" + enter));
  ASSERT_OK((*p)->waitForText("Swap key 1 with key 12? [y/N]:"));
  ASSERT_OK((*p)->send("y" + enter));
  ASSERT_OK((*p)->waitForText("✓ Key 1 swapped with key 12."));
  ASSERT_OK((*p)->waitForText("Add another key? [y/N]:"));
  ASSERT_OK((*p)->send(enter));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 0) << (*p)->describe();
  EXPECT_EQ(read(cfgPath_), tableResult(config::Arrangement::Swap, 1, 12, false));
}

}  // namespace
}  // namespace keyloom::e2e
