#include "wizard/conflict_question.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tui/forms/form.h"

namespace keyloom::wizard {
namespace {

// A line-mode session whose answers are given up front; what it asks is read back.
class Answers {
 public:
  // The whole text must fit in the pipe's buffer, because nothing reads from it until the session
  // exists. The checks are EXPECT because ASSERT returns from the function, which a constructor
  // does not allow.
  explicit Answers(const std::string& text) {
    EXPECT_EQ(pipe2(in_, O_CLOEXEC), 0);
    // Non-blocking, so that asked() stops once the pipe is drained: out_[1] is still open then,
    // and a blocking read would wait forever instead of reporting an end.
    EXPECT_EQ(pipe2(out_, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_EQ(write(in_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // With the write end closed, a question asked after the last answer meets the end of the input
    // instead of hanging the test.
    close(in_[1]);
    session_.emplace(in_[0], out_[1], tui::Mode::Lines, tui::ColorDepth::None);
  }
  ~Answers() {
    // in_[1] is missing here because the constructor has already closed it.
    for (int fd : {in_[0], out_[0], out_[1]}) close(fd);
  }
  tui::Session& session() { return *session_; }
  // Reading empties the pipe, so a second call returns only what was asked since the first.
  std::string asked() {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(out_[0], buf, sizeof buf)) > 0;) s.append(buf, n);
    return s;
  }

 private:
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  // Optional because the session needs descriptors that exist only once the constructor's body has
  // opened the pipes.
  std::optional<tui::Session> session_;
};

config::Change change(std::string text, std::optional<std::int64_t> key = std::nullopt,
                      std::string now = {}) {
  return config::Change{std::move(text), key, std::move(now)};
}

// One change, plus the file's text as it stands now, which becomes the baseline of the next write
// if the user says yes.
config::Conflict conflict(std::string text, std::string now) {
  return config::Conflict{{change(std::move(text))}, config::Baseline{std::move(now)}};
}

TEST(ConflictQuestion, ListsEveryChangeUnderTheFilesName) {
  config::Conflict c{{change("key 5 was added"), change("\"brightness\" was changed")}, {}};
  EXPECT_EQ(describeConflict("/home/u/.config/keyloom/config.yaml", c),
            "config.yaml changed while the dialogue ran:\nkey 5 was added\n"
            "\"brightness\" was changed");
  // A path without a slash is its own file name; 11 characters are the ten of "other.yaml" and the
  // space after it.
  EXPECT_EQ(describeConflict("other.yaml", c).substr(0, 11), "other.yaml ");
}

// Under each change, what the file holds there now: a key's binding as the details show it, a
// setting's new value.
TEST(ConflictQuestion, EachChangeSaysWhatIsThereNow) {
  // Key 9 is spelled 0x9 here while its change carries the number 9, so the binding has to be
  // found by value and not by spelling. Its text parameter holds a real line break, which must
  // come out as a visible \n to keep the change on one line.
  const std::string now =
      "brightness: 80\ndevice: {vendor_id: 0x1}\nkeys:\n  7:\n    command: \"echo theirs\"\n"
      "    icon: t.png\n  0x9:\n    module: slack\n    function: set_status\n"
      "    params: {text: \"a\\nb\"}\n";
  struct Case {
    config::Change change;
    std::string line;
  };
  const std::vector<Case> cases = {
      {change("key 7 was added", 7), "key 7 was added: echo theirs, icon t.png"},
      {change("key 0x9 was changed", 9), "key 0x9 was changed: slack.set_status (text: a\\nb)"},
      {change("key 3 was removed"), "key 3 was removed"},
      {change("\"brightness\" was changed", std::nullopt, "80"), "\"brightness\" was changed: 80"},
      {change("\"device\" was changed", std::nullopt, "{vendor_id: 0x1}"),
       "\"device\" was changed: {vendor_id: 0x1}"},
      {change("\"notes\" was changed", std::nullopt, "a\nb"), "\"notes\" was changed: a\\nb"},
      // A key the file no longer reads is named alone.
      {change("key 12 was changed", 12), "key 12 was changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    config::Conflict conflict{{c.change}, config::Baseline{now}};
    EXPECT_EQ(describeConflict("config.yaml", conflict),
              "config.yaml changed while the dialogue ran:\n" + c.line);
  }
}

// Each write is told the text the user was last shown, and a conflict asks again.
TEST(ConflictQuestion, YesWritesAgainAgainstWhatWasShownNoGivesUp) {
  struct Case {
    std::string name;
    std::string answers;
    int conflicts;  // before the write goes through
    bool written;
    std::vector<std::string> seen;  // the baselines the writes were given
  };
  // Each yes leads to one more write, so seen is always one longer than the number of yes answers.
  const std::vector<Case> cases = {
      {"written at once", "", 0, true, {"loaded"}},
      {"no", "n\n", 1, false, {"loaded"}},
      {"empty line: the No it starts on", "\n", 1, false, {"loaded"}},
      {"yes", "y\n", 1, true, {"loaded", "now 1"}},
      {"yes, then changed again: asked again", "y\ny\n", 2, true, {"loaded", "now 1", "now 2"}},
      {"yes, then no", "y\nn\n", 2, false, {"loaded", "now 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers in(c.answers);
    std::vector<std::string> seen;
    auto written = writeAskingOnConflict(
        in.session(), "config.yaml", config::Baseline{"loaded"}, false,
        [&](const config::Baseline& b) -> Result<std::optional<config::Conflict>> {
          seen.push_back(b.text);
          // The current call is already counted in seen. With conflicts at 1, the first call
          // compares 1 > 1 and reports a conflict holding "now 1"; the second compares 2 > 1 and
          // succeeds.
          if (static_cast<int>(seen.size()) > c.conflicts) return std::nullopt;
          return conflict("key 5 was changed", "now " + std::to_string(seen.size()));
        });
    // Giving up is not an error: the result then holds false.
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, c.written);
    EXPECT_EQ(seen, c.seen);
    const std::string asked = in.asked();
    // A write that succeeds asks nothing, so it is taken off the expected count: "y, y" makes
    // three writes, the last goes through, and two questions remain.
    std::size_t questions = 0;
    for (std::size_t at = asked.find("Write this key anyway? [y/N]: "); at != std::string::npos;
         at = asked.find("Write this key anyway?", at + 1)) {
      ++questions;
    }
    // One question for each write that met a change.
    EXPECT_EQ(questions, c.seen.size() - (c.written ? 1 : 0)) << asked;
    // Position 0 means the description comes first, with each of its lines indented by two blanks
    // and the question directly below.
    if (c.conflicts > 0) {
      EXPECT_EQ(asked.find("  config.yaml changed while the dialogue ran:\n  key 5 was changed\n"
                           "Write this key anyway? [y/N]: "),
                0u)
          << asked;
    }
  }
}

// With -yes nobody has seen the changes: nothing is asked, nothing written again.
TEST(ConflictQuestion, WithYesAConflictIsAnError) {
  // A yes is waiting in the pipe, so if a question were asked after all, it would be answered and
  // the write count would reach 2.
  Answers in("y\n");
  int writes = 0;
  auto st = writeAskingOnConflict(
      in.session(), "/a/config.yaml", {}, true,
      [&](const config::Baseline&) -> Result<std::optional<config::Conflict>> {
        ++writes;
        config::Conflict c;
        c.changes = {change("key 1 was removed"), change("\"brightness\" was changed")};
        return c;
      });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(writes, 1);
  // Only the file's name is kept from the path, and the changes are indented beneath the error's
  // first line.
  EXPECT_EQ(st.error().message(),
            "nothing was written: config.yaml changed while the dialogue ran:\n"
            "  key 1 was removed\n"
            "  \"brightness\" was changed");
}

TEST(ConflictQuestion, FailuresPassThrough) {
  Answers aborted("");  // the end of the input at the question: an abort
  auto st =
      writeAskingOnConflict(aborted.session(), "config.yaml", {}, false,
                            [](const config::Baseline&) -> Result<std::optional<config::Conflict>> {
                              return conflict("key 1 was removed", "");
                            });
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(tui::isAbort(st.error()));

  // A fresh session, so that the question asked in the aborted case cannot show up in the check
  // that nothing was asked.
  Answers none("");
  st =
      writeAskingOnConflict(none.session(), "config.yaml", {}, false,
                            [](const config::Baseline&) -> Result<std::optional<config::Conflict>> {
                              return fail("write config: disk full");
                            });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "write config: disk full");
  EXPECT_EQ(none.asked(), "");
}

}  // namespace
}  // namespace keyloom::wizard
