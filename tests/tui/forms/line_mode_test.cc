/*
 * Runs whole forms in line mode, where questions are printed as plain text and answers are read a
 * line at a time, then compares the stored values, the printed text, the error and the unread
 * input. In most tests a pipe is filled with the answers and closed before the form starts, so a
 * form that asks more than expected meets end of input instead of waiting. Output goes to a
 * temporary file that is read back afterwards. Sessions on the same pipe follow one another, so
 * what one form leaves unread is the next one's input. A pseudo-terminal and a forked child cover
 * echo and SIGINT.
 */
#include "tui/forms/line_mode.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tui/field_lines.h"
#include "tui/forms/form.h"

namespace keyloom::tui {
namespace {

// Answers come from a pipe, prompts go to a file we read back.
class Plain {
 public:
  // Nothing reads the pipe yet when the answers are written, so they must fit in the pipe's buffer
  // or this write would block for good. Closing the write end afterwards is what lets a reader see
  // end of input after the last answer.
  explicit Plain(const std::string& answers) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    in_ = fds[0];
    EXPECT_EQ(write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    close(fds[1]);
    char name[] = "/tmp/line_mode_test.XXXXXX";
    out_ = mkstemp(name);
    // The file has no name from here on and lives as long as out_ is open, so nothing is left in
    // /tmp even when a test fails early.
    unlink(name);
  }
  ~Plain() {
    close(in_);
    close(out_);
  }
  // The session is new for each call but the descriptors are not: a second call goes on reading
  // where the first stopped and adds its prompts after the earlier ones.
  Status run(std::vector<std::unique_ptr<Field>> fields) {
    Session session(in_, out_, Mode::Lines);
    return Form(std::move(fields)).run(session);
  }
  std::string prompts() const {
    std::string s;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    // pread takes its own offset and leaves the descriptor's position alone, so prompts can be
    // read between two forms without moving the place where the next one writes.
    while ((n = pread(out_, buf, sizeof buf, at)) > 0) {
      s.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    return s;
  }
  int in() const { return in_; }
  int out() const { return out_; }
  // What is left unread in the answers.
  std::string rest() const {
    // Reading takes the bytes out of the pipe, so a second call gives an empty string. The loop
    // ends because the constructor closed the write end.
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(in_, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }

 private:
  int in_ = -1;
  int out_ = -1;
};

// Fields are held by unique_ptr, which cannot be copied out of an initializer list, so the vector
// is filled by a move.
std::vector<std::unique_ptr<Field>> one(std::unique_ptr<Field> f) {
  std::vector<std::unique_ptr<Field>> v;
  v.push_back(std::move(f));
  return v;
}

// One form in a session of its own.
Status runOn(Form form, int in, int out, Mode mode) {
  Session session(in, out, mode);
  return form.run(session);
}

// Labels and values differ, so a result of "b" shows that the option's value was stored and not
// the text typed. The capital in "Banana" serves the answers in another case.
const std::vector<Option<std::string>> kFruit = {{"apple", "a"}, {"Banana", "b"}, {"cherry", "c"}};

TEST(LineModeTest, SelectAnswers) {
  struct Case {
    std::string answers;
    std::string start;
    std::string want;
  };
  // With an empty start no option matches, and an empty answer gives the first one, "a"; with
  // start "c" the same answer keeps "c". "a" takes apple alone, because Banana only contains that
  // letter and does not start with it.
  const std::vector<Case> cases = {
      {"2\n", "", "b"},          {"3\n", "", "c"},      {"Banana\n", "", "b"},
      {"  cherry  \n", "", "c"}, {"banana\n", "", "b"},  // another case, only one fits
      {"\n", "", "a"},                                   // empty: the highlighted one
      {"\n", "c", "c"},          {"ch\n", "", "c"},      // the start of one label
      {"BAN\n", "", "b"},        {"a\n", "", "a"},       // the start, in any case
      {"2\r\n", "", "b"},        {"3", "", "c"},         // a last line without its line break
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answers));
    Plain p(c.answers);
    std::string v = c.start;
    ASSERT_TRUE(p.run(one(Select("Pick a fruit", kFruit, v))));
    EXPECT_EQ(v, c.want);
  }
}

// Answers no option takes, or more than one takes at the first step where any fits: from a
// file or a pipe the form ends at once with the refusal.
TEST(LineModeTest, SelectRefusesFromAPipe) {
  const std::vector<Option<std::string>> names = {
      {"Slack", "S"}, {"slack", "s"}, {"spotify", "p"}, {"2", "two"}};
  struct Case {
    std::string answer;
    std::string why;
  };
  // "SLACK" is no exact label but equals two labels when case is ignored, so the search stops
  // there with those two. "s" equals none in any case and goes on to the starts of labels, where
  // spotify fits as well.
  const std::vector<Case> cases = {
      {"pear", "not an option: answer with a number shown or a label"},
      {"9", "not an option: answer with a number shown or a label"},
      {"0", "not an option: answer with a number shown or a label"},
      {"SLACK", "fits more than one option: Slack, slack"},
      {"s", "fits more than one option: Slack, slack, spotify"},
      {"<", "not an option: answer with a number shown or a label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The second line would be a good answer. Finding it unread later proves both that the form
    // did not ask again and that it read no further than its own line.
    Plain p(c.answer + "\n1\n");
    std::string v;
    Status st = p.run(one(Select("Pick a module", names, v)));
    ASSERT_FALSE(st);
    EXPECT_TRUE(isRefused(st.error()));
    EXPECT_EQ(st.error().message(), "answer \"" + c.answer + "\" to \"Pick a module\": " + c.why);
    // Nothing more is read or shown.
    EXPECT_EQ(p.rest(), "1\n");
    EXPECT_TRUE(p.prompts().ends_with("Choice [1]: " + c.answer + "\n")) << p.prompts();
  }
  // The numbers come first, then the exact label, then the label in another case, then the
  // start of a label.
  const std::vector<std::pair<std::string, std::string>> taken = {
      {"4", "two"}, {"3", "p"}, {"slack", "s"}, {"Slack", "S"}, {"sp", "p"}};
  for (const auto& [answer, value] : taken) {
    SCOPED_TRACE(answer);
    Plain p(answer + "\n");
    std::string v;
    ASSERT_TRUE(p.run(one(Select("Pick a module", names, v))));
    EXPECT_EQ(v, value);
  }
}

// On a terminal (TERM=dumb, ACCESSIBLE) a person is there to answer again.
TEST(LineModeTest, OnATerminalAWrongAnswerIsAskedAgain) {
  std::string v;
  auto list = Select("Pick a fruit", kFruit, v);
  // Both answers are handed over at once: "pear" is refused with a message, and "ch", the start of
  // cherry alone, is taken on the second asking.
  AskedPlainly r = askPlainly(*list, "pear\nch\n", true);
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(v, "c");
  EXPECT_NE(r.shown.find("  not an option: answer with a number shown or a label\n"),
            std::string::npos)
      << r.shown;
  // Starting from false means that only the "y" can make it true, not a default left in place.
  bool yes = false;
  auto confirm = Confirm("Write this key to config?", yes);
  r = askPlainly(*confirm, "maybe\ny\n", true);
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_TRUE(yes);
  EXPECT_NE(r.shown.find("  please answer y or n\n"), std::string::npos) << r.shown;
}

// A list of numbers is answered by the number itself, not by its place in the list.
TEST(LineModeTest, NumberListIsAnsweredByItsNumbers) {
  // The values run from 0 to 9, so "2" must give 2; counted by place from one it would give 1. The
  // prompt's default [0] is likewise the number of the current value.
  Plain p("2\n");
  std::int64_t v = 0;
  std::vector<Option<std::int64_t>> opts;
  for (int i = 0; i < 10; ++i) opts.push_back({"slot " + std::to_string(i), i});
  ASSERT_TRUE(p.run(one(Select("Pick a key slot", opts, v))));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(p.prompts(),
            "Pick a key slot\n"
            "  0) slot 0\n  1) slot 1\n  2) slot 2\n  3) slot 3\n  4) slot 4\n"
            "  5) slot 5\n  6) slot 6\n  7) slot 7\n  8) slot 8\n  9) slot 9\n"
            "Choice [0]: 2\n");
}

TEST(LineModeTest, TextListIsNumberedFromOne) {
  Plain p("3\n");
  // The empty value belongs to no option, so the prompt offers the first one, [1], as its default.
  std::string v;
  std::vector<Option<std::string>> opts = {{"apple", "a"}, {"pear", "p"}, {"plum", "u"}};
  ASSERT_TRUE(p.run(one(Select("Pick a fruit", opts, v))));
  EXPECT_EQ(v, "u");
  EXPECT_EQ(p.prompts(), "Pick a fruit\n  1) apple\n  2) pear\n  3) plum\nChoice [1]: 3\n");
}

// Repeated numbers cannot stand for one option each: the places count then.
TEST(LineModeTest, NumberListWithRepeatsIsNumberedFromOne) {
  // "2" is neither 7 nor 9, so it could not be taken as a value; getting 7 shows that it chose the
  // second place. The first option also holds 7, which is why the default is [1].
  Plain p("2\n");
  std::int64_t v = 0;
  std::vector<Option<std::int64_t>> opts = {{"first", 7}, {"second", 7}, {"third", 9}};
  ASSERT_TRUE(p.run(one(Select("Pick", opts, v))));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(p.prompts(), "Pick\n  1) first\n  2) second\n  3) third\nChoice [1]: 2\n");
}

TEST(LineModeTest, InputAnswers) {
  struct Case {
    std::string answers;
    std::string start;
    std::string want;
  };
  // Blanks around a text answer are kept, unlike those around a list answer. A tab becomes one
  // blank, and a line break in the starting value does too, even when an empty answer keeps that
  // value.
  const std::vector<Case> cases = {
      {"open -a Firefox\n", "", "open -a Firefox"},
      {"  blanks stay  \n", "", "  blanks stay  "},
      {"\n", "default", "default"},
      {"\n", "", ""},
      {"new\n", "default", "new"},
      {"a\tb\n", "", "a b"},
      {"crlf\r\n", "", "crlf"},
      {"\n", "two\nlines", "two lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answers));
    Plain p(c.answers);
    std::string v = c.start;
    ASSERT_TRUE(p.run(one(Input("Shell command", "e.g. open -a Firefox", v))));
    EXPECT_EQ(v, c.want);
  }
}

TEST(LineModeTest, InputPromptShowsCurrentValueOrPlaceholder) {
  // Two empty lines answer the two fields. The prompt shows a placeholder in parentheses while the
  // value is empty, and a current value in brackets.
  Plain p("\n\n");
  std::string empty, filled = "5";
  std::vector<std::unique_ptr<Field>> fields;
  fields.push_back(Input("Shell command", "e.g. open -a Firefox", empty));
  fields.push_back(Input("count", "5", filled));
  ASSERT_TRUE(p.run(std::move(fields)));
  EXPECT_EQ(p.prompts(), "Shell command (e.g. open -a Firefox): \ncount [5]: \n");
}

TEST(LineModeTest, ConfirmAnswers) {
  struct Case {
    std::string answers;
    bool start;
    bool want;
  };
  // Where the answer is a word, the start is its opposite, so a default kept by mistake would
  // fail. The two empty answers keep the start, whichever it is.
  const std::vector<Case> cases = {
      {"y\n", false, true},   {"Y\n", false, true}, {"yes\n", false, true},
      {"YES\n", false, true}, {"n\n", true, false}, {"No\n", true, false},
      {"\n", false, false},   {"\n", true, true},   {"  y  \n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answers));
    Plain p(c.answers);
    bool v = c.start;
    ASSERT_TRUE(p.run(one(Confirm("Add another key?", v))));
    EXPECT_EQ(v, c.want);
  }
  // The capital N marks the answer an empty line gives, here because the value is false.
  Plain p("\n");
  bool v = false;
  ASSERT_TRUE(p.run(one(Confirm("Add another key?", v))));
  EXPECT_EQ(p.prompts(), "Add another key? [y/N]: \n");
  Plain q("maybe\ny\n");
  Status st = q.run(one(Confirm("Add another key?", v)));
  ASSERT_FALSE(st);
  EXPECT_TRUE(isRefused(st.error()));
  EXPECT_EQ(st.error().message(), "answer \"maybe\" to \"Add another key?\": please answer y or n");
  EXPECT_EQ(q.rest(), "y\n");
}

// Answers from a file are not echoed by anyone: each is shown after its question, so the next
// question starts on a line of its own. Control bytes in them are not sent on.
TEST(LineModeTest, AnswersFromAFileAreShownAfterTheirQuestion) {
  // The second answer begins with an escape byte, so it is not a plain "y" and is refused. Its
  // echo lacks that byte but keeps the printable "[2Jy". The first field keeps its answer although
  // the form as a whole fails.
  Plain p("echo  hi\n\x1b[2Jy\n");
  std::string cmd;
  bool yes = false;
  std::vector<std::unique_ptr<Field>> fields;
  fields.push_back(Input("Shell command", "e.g. open -a Firefox", cmd));
  fields.push_back(Confirm("Write this key to config?", yes));
  Status st = p.run(std::move(fields));
  ASSERT_FALSE(st);
  EXPECT_TRUE(isRefused(st.error()));
  EXPECT_EQ(cmd, "echo  hi");
  EXPECT_FALSE(yes);
  EXPECT_EQ(p.prompts(),
            "Shell command (e.g. open -a Firefox): echo  hi\n"
            "Write this key to config? [y/N]: [2Jy\n");
}

// A terminal echoes what is typed itself; showing it again would print every answer twice.
TEST(LineModeTest, AnswersTypedOnATerminalAreNotShownAgain) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string typed = "echo hi\n";
  // The line is typed before the form runs; the terminal holds it until the slave side is read,
  // and its line break makes it a complete line.
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  char name[] = "/tmp/line_mode_test.XXXXXX";
  int out = mkstemp(name);
  ASSERT_GE(out, 0);
  unlink(name);
  std::string cmd;
  ASSERT_TRUE(runOn(Form(one(Input("Shell command", "", cmd))), slave, out, Mode::Lines));
  EXPECT_EQ(cmd, "echo hi");
  char buf[256];
  ssize_t n = pread(out, buf, sizeof buf, 0);
  ASSERT_GE(n, 0);
  // Not even a line break follows the prompt: the terminal's echo supplies that, and it comes out
  // at the master side, not in this file.
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "Shell command: ");
  close(out);
  close(slave);
  close(master);
}

TEST(LineModeTest, EndOfInputAborts) {
  for (const std::string answers : {""}) {
    SCOPED_TRACE(testing::PrintToString(answers));
    // With nothing written, the first read meets end of input, which counts as leaving the form
    // and not as an empty answer that would take the default.
    Plain p(answers);
    std::string v;
    Status st = p.run(one(Select("Pick a fruit", kFruit, v)));
    ASSERT_FALSE(st);
    EXPECT_TRUE(isAbort(st.error()));
    EXPECT_EQ(st.error().message(), "user aborted");
  }
  Plain p("");
  bool b = false;
  Status st = p.run(one(Confirm("q", b)));
  ASSERT_FALSE(st);
  EXPECT_TRUE(isAbort(st.error()));
}

TEST(LineModeTest, EachFormTakesOnlyItsOwnLines) {
  // A session that read ahead would take later lines away with it when it ended, and the next form
  // would find its answer missing.
  Plain p("2\nhello\ny\nleft over\n");
  std::string fruit, text;
  bool yes = false;
  ASSERT_TRUE(p.run(one(Select("Pick a fruit", kFruit, fruit))));
  ASSERT_TRUE(p.run(one(Input("Say", "", text))));
  ASSERT_TRUE(p.run(one(Confirm("Sure?", yes))));
  EXPECT_EQ(fruit, "b");
  EXPECT_EQ(text, "hello");
  EXPECT_TRUE(yes);
  EXPECT_EQ(p.rest(), "left over\n");
}

TEST(LineModeTest, EmptyListTakesNoAnswer) {
  // Without options, end of input still aborts, while a line that was really given is refused with
  // a reason of its own.
  Plain p("");
  std::string v;
  Status st = p.run(one(Select("Pick a function from m", std::vector<Option<std::string>>{}, v)));
  ASSERT_FALSE(st);
  EXPECT_TRUE(isAbort(st.error()));
  Plain q("1\n");
  st = q.run(one(Select("Pick a function from m", std::vector<Option<std::string>>{}, v)));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "answer \"1\" to \"Pick a function from m\": there is nothing to choose from");
}

TEST(LineModeTest, ClosedInputIsAnErrorNotAHang) {
  // Far above any descriptor the form opens for itself.
  const int closed = 900;
  // Makes sure the number really is unused, since the test would otherwise read from some open
  // descriptor.
  ASSERT_EQ(fcntl(closed, F_GETFD), -1);
  std::string v;
  Status st = runOn(Form(one(Input("q", "", v))), closed, STDERR_FILENO, Mode::Lines);
  ASSERT_FALSE(st);
  // A read that fails must stay distinct from a user who leaves, and must carry the system's error
  // number.
  EXPECT_FALSE(isAbort(st.error()));
  EXPECT_TRUE(st.error().hasErrno(EBADF)) << st.error().message();
}

// Waits until `fd` has given text containing `want`, for at most five seconds.
bool waitFor(int fd, const std::string& want, std::string& seen) {
  // The end is fixed once, so text that trickles in without the wanted part cannot stretch the
  // wait.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seen.find(want) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    struct pollfd p {
      fd, POLLIN, 0
    };
    // A timeout or an interrupted poll goes back to the top, where the time left decides whether
    // to wait again.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    // Text is gathered across reads, so `want` is found even when it arrives in two pieces, and
    // the caller can go on adding to `seen`.
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

TEST(LineModeTest, SigintWhileWaitingAborts) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(in[1]);
    close(out[0]);
    std::string v;
    Status st = runOn(Form(one(Select("Pick a fruit", kFruit, v))), in[0], out[1], Mode::Lines);
    // The exit code carries the result to the parent: 10 for a form that succeeded, 42 for an
    // abort, 11 for another error. _exit leaves without running the exit handlers and stdio
    // flushes inherited from the test program.
    _exit(st ? 10 : isAbort(st.error()) ? 42 : 11);
  }
  // in[1] stays open in the parent until the child has ended: closing it now would give end of
  // input, which aborts too and would look the same as the signal.
  close(in[0]);
  // While the parent held this end, its last read loop would never see the end of the child's
  // output.
  close(out[1]);
  std::string seen;
  // The signal waits for the prompt, because a SIGINT that came before the form had begun would
  // kill the child by default, and WIFEXITED would be false.
  ASSERT_TRUE(waitFor(out[0], "Choice [1]: ", seen)) << seen;
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 42);
  // The unanswered question's line is ended, so a message after it stands on its own line.
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) seen.append(buf, n);
  EXPECT_TRUE(seen.ends_with("Choice [1]: \n")) << testing::PrintToString(seen);
  close(in[1]);
  close(out[0]);
}

TEST(LineModeTest, ALoneLessThanGoesBackWhereTheFormAllowsIt) {
  struct Case {
    std::string answers;
    bool back;
    bool wentBack;
    std::string value;
  };
  // Only a line that is exactly "<" goes back, and only where allowed; a blank before it or a
  // second sign makes it ordinary text. After going back, the variable still holds "start".
  const std::vector<Case> cases = {
      {"<\n", true, true, "start"},
      {"<\n", false, false, "<"},  // an answer like any other
      {" <\n", true, false, " <"},
      {"<<\n", true, false, "<<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answers) + (c.back ? " back" : ""));
    Plain p(c.answers);
    std::string v = "start";
    // The session is made here because Plain::run builds its form without the choice of going
    // back.
    Session session(p.in(), p.out(), Mode::Lines);
    Status st =
        Form(one(Input("Shell command", "", v)), c.back ? Form::Back::Allowed : Form::Back::No)
            .run(session);
    EXPECT_EQ(!st && isBack(st.error()), c.wentBack);
    if (!c.wentBack) {
      EXPECT_TRUE(st);
    }
    EXPECT_EQ(v, c.value);
  }
}

TEST(LineModeTest, GoingBackFromAnyQuestionOfAForm) {
  // "1" answers the list, so the "<" reaches the second question, and going back from there ends
  // the whole form without returning to the first.
  Plain p("1\n<\n");
  std::string fruit, count = "5";
  std::vector<std::unique_ptr<Field>> fields;
  fields.push_back(Select("Pick a fruit", kFruit, fruit));
  fields.push_back(Input("count", "5", count));
  Session session(p.in(), p.out(), Mode::Lines);
  Status st = Form(std::move(fields), Form::Back::Allowed).run(session);
  ASSERT_FALSE(st);
  EXPECT_TRUE(isBack(st.error()));
  // A list asks again after an answer that is no option, but "<" is never taken for one.
  Plain q("<\n");
  std::string v;
  Session s2(q.in(), q.out(), Mode::Lines);
  st = Form(one(Select("Pick a fruit", kFruit, v)), Form::Back::Allowed).run(s2);
  ASSERT_FALSE(st);
  EXPECT_TRUE(isBack(st.error()));
}

}  // namespace
}  // namespace keyloom::tui
