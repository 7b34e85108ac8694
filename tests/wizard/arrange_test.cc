/*
 * Checks the sentence printed after a key is moved, swapped or copied, then the whole command-line
 * path that changes a config file without asking. The fixture gives a test its own folder with a
 * config file, a pipe that catches the result line, and /dev/null for the dialogue and the error
 * stream. A test calls arrange() and compares the pipe's text and the file's content with what it
 * expects; a refusal has to leave both as they were.
 */
#include "wizard/arrange.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/file.h"
#include "support/arrangements.h"
#include "support/temp_dir.h"

namespace keyloom::wizard {
namespace {

using config::Arrangement;

TEST(RenderKeysArranged, OneLineEachKind) {
  struct Case {
    config::KeyArrangement a;
    const char* want;
  };
  // The second row differs from the first only in the fourth member of the arrangement and expects
  // the same sentence, so that member must not change the text for a move.
  const Case cases[] = {
      {{Arrangement::Move, 5, 12}, "  ✓ Key 5 moved to key 12.\n"},
      {{Arrangement::Move, 5, 12, true}, "  ✓ Key 5 moved to key 12.\n"},
      {{Arrangement::Swap, 5, 12}, "  ✓ Key 5 swapped with key 12.\n"},
      {{Arrangement::Copy, 0, 31}, "  ✓ Key 0 copied to key 31.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renderKeysArranged(c.a, tui::ColorDepth::None), c.want);
  }
}

// arrangeKeys, as the command line calls it: no question asked, the result line printed.
class ArrangeKeys : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    // Non-blocking because the fixture itself keeps the write end open: a blocking read() in out()
    // would wait forever on an empty pipe instead of reporting its end.
    ASSERT_EQ(pipe2(out_, O_CLOEXEC | O_NONBLOCK), 0);
    null_ = open("/dev/null", O_RDWR | O_CLOEXEC);
    session_.emplace(null_, null_, tui::Mode::Lines, tui::ColorDepth::None);
    path_ = write("config.yaml", test::kArrangeThreeKeys);
    // The backups go to the test's own folder.
    if (const char* old = getenv("XDG_STATE_HOME")) oldState_ = old;
    // The variable belongs to the whole process, so the old value is copied beforehand and
    // TearDown puts it back; otherwise later tests would inherit this test's folder.
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
  }
  void TearDown() override {
    for (int fd : {out_[0], out_[1], null_}) close(fd);
    if (oldState_) {
      setenv("XDG_STATE_HOME", oldState_->c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    test::TempDirTest::TearDown();
  }

  Status arrange(Arrangement kind, std::int64_t from, std::int64_t to, TargetChoice choice) {
    return arrangeKeys(path_, kind, from, to, choice,
                       DialogueIO{.forms = *session_, .out = out_[1], .err = null_});
  }
  // Drains the pipe into out_text_ and returns everything since SetUp, so a second call repeats
  // the earlier lines.
  std::string out() {
    char buf[4096];
    for (ssize_t n; (n = read(out_[0], buf, sizeof buf)) > 0;) out_text_.append(buf, n);
    return out_text_;
  }
  // A read failure comes back as its message in angle brackets, so the comparison fails with the
  // reason visible.
  std::string now() const {
    auto text = readFile(path_);
    return text ? *text : "<" + text.error().message() + ">";
  }

  int out_[2] = {-1, -1};
  int null_ = -1;
  std::optional<tui::Session> session_;
  std::string path_, out_text_;
  // Empty when the variable was not set at all, which TearDown must tell apart from a variable set
  // to an empty string.
  std::optional<std::string> oldState_;
};

TEST_F(ArrangeKeys, WritesWithoutAskingAndSaysWhat) {
  // The request is a Move, but the Swap choice turns it into a swap, and the printed line names
  // what was done.
  ASSERT_TRUE(arrange(Arrangement::Move, 1, 12, TargetChoice::Swap));
  EXPECT_EQ(out(), "  ✓ Key 1 swapped with key 12.\n");
  // The expected file comes from the shared table, from the row with the same starting text and a
  // swap.
  for (const test::Arranged& c : test::arrangements()) {
    if (c.before == test::kArrangeThreeKeys && c.arrangement.kind == Arrangement::Swap) {
      EXPECT_EQ(now(), c.after);
    }
  }
  ASSERT_TRUE(arrange(Arrangement::Copy, 1, 5, TargetChoice::Replace));
  EXPECT_EQ(out(), "  ✓ Key 1 swapped with key 12.\n  ✓ Key 1 copied to key 5.\n");
}

TEST_F(ArrangeKeys, AnOccupiedTargetNeedsAChoice) {
  auto st = arrange(Arrangement::Move, 1, 5, TargetChoice::None);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "write config: key 1 not moved, the file was left unchanged: key 5 is occupied");
  EXPECT_TRUE(st.error().hasTag(config::kArrangementRefused));
  st = arrange(Arrangement::Move, 1, 32, TargetChoice::None);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "key 32 is not on the pad, which has keys 0 to 31");
  st = arrange(Arrangement::Copy, 1, 5, TargetChoice::Swap);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "key 1 cannot be copied by swapping");
  // Checked once after all three refusals: an occupied target without a choice, a key past 31, and
  // a copy asked to swap.
  EXPECT_EQ(now(), test::kArrangeThreeKeys);
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace keyloom::wizard
