// Every kind of field driven through a real pseudo-terminal by the test program form_demo,
// checked on the screen; and the plain line-by-line mode through pipes. After every way out
// the terminal must be as it was found: settings, cursor, bracketed paste, and the form erased
// so that only the program's own lines stay.

#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expect_ok.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "temp_dir.h"

namespace keyloom::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// PROGRAMS_DIR is a string literal set by the build, so the path is joined at compile time.
// Several tests paste it unquoted into a /bin/sh command line, so it must hold no blanks or
// characters special to the shell.
constexpr const char* kDemo = PROGRAMS_DIR "/form_demo";

// The line break goes between lines, with none after the last: {"before", "value=0"} gives
// "before\nvalue=0", and no lines give an empty string. An entry may hold line breaks of its own
// and then stands for several lines; the abort test of the whole form relies on that.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\n" : "") + lines[i];
  return s;
}

// The screen with what scrolled off it (a smaller window pushes rows off the top).
std::string allText(const PtyProcess& p) {
  // Blank rows at the bottom are dropped, so the comparison does not depend on the height of the
  // window. Blank rows above or between texts stay, so a gap left where the form stood still shows
  // up as a difference.
  std::vector<std::string> lines = p.screen().allLines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return joinLines(lines);
}

// Matches do not overlap, as the search goes on behind the whole needle: "aa" is counted once in
// "aaa". The needle must not be empty, or the position would stand still and the loop would not
// end.
int countOf(std::string_view hay, std::string_view needle) {
  int n = 0;
  for (std::size_t at = hay.find(needle); at != std::string_view::npos;
       at = hay.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// How one run of form_demo differs from a plain 80x24 terminal. Tests fill it with designated
// initializers, which C++ accepts only in the order of declaration, so moving a field can break
// the callers.
struct DemoRun {
  std::vector<std::string> args{};
  int cols = 80;
  int rows = 24;
  // Needed by the tests that stop the program and continue it. Without it Ctrl+Z leaves the form
  // running, which a test below checks too.
  bool jobControl = false;
  std::vector<std::string> env{};
};

// The usual course of a test is start(), then keys with a wait for what they change on screen,
// then expectCleanEnd(), which collects the exit and compares all that is left. The waits matter
// because the program runs beside the test: a look at the screen straight after a key may still
// see the old frame.
class Forms : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so demo() can use home_ without
  // checking it.
  void SetUp() override {
    auto d = TempDir::make();
    ASSERT_OK(d);
    home_.emplace(std::move(*d));
  }

  // HOME points into the test's own folder. The vectors are taken by value so that their strings
  // can be moved into the command. Tests that need a shell around the program call demo({}) for
  // the environment alone and then replace argv.
  Command demo(std::vector<std::string> args, std::vector<std::string> env = {}) const {
    Command cmd{.argv = {kDemo}, .env = {"HOME=" + home_->path()}};
    for (std::string& a : args) cmd.argv.push_back(std::move(a));
    for (std::string& e : env) cmd.env.push_back(std::move(e));
    return cmd;
  }

  // Starts form_demo and waits for its form to show `ready`.
  std::unique_ptr<PtyProcess> start(DemoRun run, std::string_view ready) {
    auto p = PtyProcess::start({.cmd = demo(std::move(run.args), std::move(run.env)),
                                .cols = run.cols,
                                .rows = run.rows,
                                .jobControl = run.jobControl});
    // An ASSERT cannot be used in a function that returns a value, so a failed start is recorded
    // here and reported as a null pointer, which callers must check. If only the wait for `ready`
    // fails, the process is still returned and the test goes on, already marked as failed.
    EXPECT_OK(p);
    if (!p) return nullptr;
    EXPECT_OK((*p)->waitForText(ready));
    return std::move(*p);
  }

  // The program ends with `code`, its own lines alone are left on screen, and the terminal is
  // as it was found.
  void expectCleanEnd(PtyProcess& p, const std::vector<std::string>& lines, int code = 0) {
    // The exit comes first because the form is erased on the way out; a look at the screen before
    // that could still find it. A failed ASSERT leaves this helper alone, and the calling test
    // carries on behind it.
    auto st = p.waitExit();
    ASSERT_OK(st);
    EXPECT_TRUE(st->exited) << st->describe();
    EXPECT_EQ(st->code, code) << p.describe();
    // The comparison is exact and takes in the rows that scrolled off, so a single leftover title,
    // option or help line makes it fail.
    EXPECT_EQ(allText(p), joinLines(lines)) << p.describe();
    expectTerminalRestored(p);
  }

  // Waits for the cursor and bracketed paste, which may still be on their way from a program
  // that stopped rather than ended.
  void expectTerminalRestored(PtyProcess& p) {
    EXPECT_OK(p.waitForCursorVisible(true));
    EXPECT_OK(p.waitForBracketedPaste(false));
    EXPECT_OK(p.checkTermiosRestored());
    // The form belongs in the ordinary screen, under what was printed before it. On the alternate
    // screen the earlier lines would be out of sight while the user answers.
    EXPECT_FALSE(p.usedAltScreen());
  }

  // Empty until SetUp fills it, since making the folder can fail and a constructor could not
  // report that through ASSERT_OK.
  std::optional<TempDir> home_;
};

// A list of 32 slots, numbered 0 to 31, with `bound` as the value the program holds before the
// form opens. `bound` may lie outside the list, as 99 and -1 do in the test of the starting
// highlight.
std::vector<std::string> slotArgs(int bound) {
  return {"select-int", "32", std::to_string(bound)};
}

// The number is padded to three columns, followed by two blanks, so one slot's text is not found
// inside another's: slot 1 has four blanks before "(free)" while slot 11 has three. The checks
// that a slot is absent depend on this.
std::string slot(int n) {
  return fmt::format("{:<3}  (free)", n);
}

// ---- lists ----------------------------------------------------------------------------------

TEST_F(Forms, ListDrawsBelowWhatWasPrintedAndIsErasedAfter) {
  auto p = start({.args = slotArgs(0)}, "Pick a key slot");
  ASSERT_TRUE(p);
  std::vector<std::string> lines = p->screenLines();
  // form_demo prints "before" ahead of its form, so row 0 must survive and the title must start on
  // row 1.
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1], "Pick a key slot");
  auto first = std::find(lines.begin(), lines.end(), "> " + slot(0));
  ASSERT_NE(first, lines.end()) << p->describe();
  ASSERT_NE(first + 1, lines.end());
  EXPECT_EQ(*(first + 1), "  " + slot(1));
  EXPECT_FALSE(p->cursorVisible());
  EXPECT_TRUE(p->bracketedPasteOn());
  auto t = p->termios();
  ASSERT_OK(t);
  // While the form is open the terminal must hand over keys one at a time and must not print them
  // itself; otherwise arrows would wait for Enter and their bytes would land in the drawing.
  EXPECT_FALSE(t->c_lflag & (ICANON | ECHO));
  EXPECT_TRUE(p->screen().cell(1, 0).bold) << "the title is bold";
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=0"});
}

TEST_F(Forms, ListHighlightsTheBoundValueElseTheFirst) {
  struct Case {
    int bound;
    int highlighted;
  };
  // 0 and 31 are the two ends of the list, and 31 also has to bring the window down to it from the
  // start. 99 and -1 match no option, so the highlight falls back to slot 0.
  for (Case c : {Case{0, 0}, Case{5, 5}, Case{31, 31}, Case{99, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.bound);
    auto p = start({.args = slotArgs(c.bound)}, "Pick a key slot");
    ASSERT_TRUE(p);
    ASSERT_OK(p->waitForText("> " + slot(c.highlighted)));
    ASSERT_OK(p->press(Key::Enter));
    // Confirming without a move still answers the highlighted value, not the bound one.
    expectCleanEnd(*p, {"before", fmt::format("value={}", c.highlighted)});
  }
}

TEST_F(Forms, ListKeysMoveTheHighlight) {
  struct Case {
    std::string name;
    std::string keys;
    int value;
  };
  // The highlight stops at both ends and does not wrap: Up at slot 0 stays at 0, Down at slot 31
  // stays at 31. "jjk" goes 1, 2, 1. The variants go to the end, home, and to the end again, so
  // the final 31 shows that the last spelling of End is understood as well.
  std::vector<Case> cases = {
      {"down three", "\x1b[B\x1b[B\x1b[B", 3},
      {"down up", "\x1b[B\x1b[A", 0},
      {"up at the top", "\x1b[A", 0},
      {"j j k", "jjk", 1},
      {"ss3 arrows", "\x1bOB\x1bOB\x1bOA", 1},
      {"end", "\x1b[F", 31},
      {"end then down", "\x1b[F\x1b[B", 31},
      {"end home", "\x1b[F\x1b[H", 0},
      {"home and end variants", "\x1b[4~\x1b[1~\x1bOF", 31},
      {"page down page up", "\x1b[6~\x1b[5~", 0},
      {"ctrl+n ctrl+p", "\x0e\x0e\x10", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = start({.args = slotArgs(0)}, "Pick a key slot");
    ASSERT_TRUE(p);
    ASSERT_OK(p->send(c.keys));
    // Where the expected slot is 0, the first frame already satisfies this wait. The proof is then
    // the answer after Enter, which the program reads behind the keys sent before it.
    ASSERT_OK(p->waitForText("> " + slot(c.value)));
    ASSERT_OK(p->press(Key::Enter));
    expectCleanEnd(*p, {"before", fmt::format("value={}", c.value)});
  }
}

TEST_F(Forms, PageDownMovesByAWindow) {
  auto p = start({.args = slotArgs(0)}, "Pick a key slot");
  ASSERT_TRUE(p);
  ASSERT_OK(p->press(Key::PageDown));
  // Somewhere past the first step, and the window follows the highlight.
  ASSERT_OK(p->waitUntil(
      [&] {
        // All three conditions are needed: the highlight has left slot 0, it is not on slot 1 as
        // after a single step, and there is a highlight at all, so a half-drawn screen without one
        // does not count.
        std::string s = p->screenText();
        return s.find("> " + slot(0)) == std::string::npos &&
               s.find("> " + slot(1) + "\n") == std::string::npos && s.find("> ") != s.npos;
      },
      "the highlight to jump"));
  ASSERT_OK(p->press(Key::Enter));
  // How far a page reaches depends on the window, so no exact value is expected and
  // expectCleanEnd() cannot be used.
  auto st = p->waitExit();
  ASSERT_OK(st);
  // The answer is the program's last line: neither of the first two options.
  std::vector<std::string> lines = p->screenLines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.back(), testing::StartsWith("value="));
  EXPECT_NE(lines.back(), "value=0") << p->describe();
  EXPECT_NE(lines.back(), "value=1") << p->describe();
}

// A line of the list saying that more options lie above (or below) the window.
bool moreHint(const PtyProcess& p, std::string_view arrow) {
  // The arrow and the word must stand on the same row, so an arrow elsewhere on the screen is not
  // taken for the hint.
  for (const std::string& l : p.screenLines()) {
    if (l.find(arrow) != l.npos && l.find("more") != l.npos) return true;
  }
  return false;
}
bool hintAbove(const PtyProcess& p) {
  return moreHint(p, "↑");
}
bool hintBelow(const PtyProcess& p) {
  return moreHint(p, "↓");
}

TEST_F(Forms, LongListScrollsInAWindowThatShowsThereIsMore) {
  auto p = start({.args = slotArgs(0), .rows = 24}, "Pick a key slot");
  ASSERT_TRUE(p);
  // 32 options cannot fit in 24 rows. At the top the last slot must be hidden with a hint below
  // and none above; after End it is the other way round.
  std::string s = p->screenText();
  EXPECT_THAT(s, Not(HasSubstr(slot(31))));
  EXPECT_TRUE(hintBelow(*p)) << p->describe();
  EXPECT_FALSE(hintAbove(*p)) << p->describe();

  ASSERT_OK(p->press(Key::End));
  ASSERT_OK(p->waitForText("> " + slot(31)));
  s = p->screenText();
  EXPECT_THAT(s, Not(HasSubstr(slot(0))));
  EXPECT_TRUE(hintAbove(*p)) << p->describe();
  EXPECT_FALSE(hintBelow(*p)) << p->describe();
  // A second title would mean that scrolling the list had pushed an old frame up instead of
  // drawing over it.
  EXPECT_EQ(countOf(s, "Pick a key slot"), 1);

  // Walking back up one step at a time keeps the highlight in view all the way.
  for (int i = 30; i >= 0; --i) {
    ASSERT_OK(p->press(Key::Up));
    ASSERT_OK(p->waitForText("> " + slot(i)));
  }
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=0"});
}

TEST_F(Forms, ListFitsALowTerminal) {
  // Even 6 rows must hold the title and the highlighted option together. Three steps down make a
  // small window scroll, which is where a frame taller than the terminal would push its own title
  // off the top.
  for (int rows : {6, 8, 12}) {
    SCOPED_TRACE(rows);
    auto p = start({.args = slotArgs(0), .rows = rows}, "Pick a key slot");
    ASSERT_TRUE(p);
    ASSERT_OK(p->waitForText("> " + slot(0)));
    ASSERT_OK(p->press(Key::Down, 3));
    ASSERT_OK(p->waitForText("> " + slot(3)));
    // The title is still on screen: the form did not scroll itself out of view.
    EXPECT_THAT(p->screenText(), HasSubstr("Pick a key slot"));
    ASSERT_OK(p->press(Key::Enter));
    auto st = p->waitExit();
    ASSERT_OK(st);
    EXPECT_THAT(p->screenText(), HasSubstr("value=3"));
    EXPECT_THAT(p->screenText(), Not(HasSubstr("(free)")));
    expectTerminalRestored(*p);
  }
}

TEST_F(Forms, SlashFiltersTheListAndEscClearsTheFilter) {
  auto p = start({.args = slotArgs(0)}, "Pick a key slot");
  ASSERT_TRUE(p);
  ASSERT_OK(p->send("/"));
  // Of the slots 0 to 31 only 17 contains "17", so the highlight has to jump there and the other
  // rows have to go.
  ASSERT_OK(p->send("17"));
  ASSERT_OK(p->waitForText("> " + slot(17)));
  EXPECT_THAT(p->screenText(), Not(HasSubstr(slot(0))));
  // With a filter set, Esc takes back the filter and does not end the form; the steps below need
  // the list to be still open.
  ASSERT_OK(p->press(Key::Esc));
  // Every option is back and the highlight stays where it was.
  ASSERT_OK(p->waitForText(slot(16)));
  ASSERT_OK(p->waitForText("> " + slot(17)));
  ASSERT_OK(p->waitForNoText("/ 17"));
  ASSERT_OK(p->press(Key::Home));
  ASSERT_OK(p->waitForText("> " + slot(0)));
  // The highlight stands on slot 0, which the new filter hides, so it must move to the first
  // match, slot 2.
  ASSERT_OK(p->send("/2"));
  ASSERT_OK(p->waitForText("> " + slot(2)));
  EXPECT_THAT(p->screenText(), Not(HasSubstr(slot(1))));
  ASSERT_OK(p->press(Key::Down));  // 2, 12, 20, 21, ... : the second match
  ASSERT_OK(p->waitForText("> " + slot(12)));
  // Enter confirms the highlighted match while the filter is still in place, with no need to close
  // the filter first.
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=12"});
}

// Options are passed as Label=value. The bound "b" is matched against the values, the screen shows
// the labels, and the answer is again a value, so "Gamma" comes back as "c".
TEST_F(Forms, StringListStartsOnTheBoundValue) {
  auto p = start({.args = {"select-string", "b", "Alpha=a", "Beta=b", "Gamma=c"}}, "Pick one");
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("> Beta"));
  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> Gamma"));
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=[c]"});
}

TEST_F(Forms, ListWithoutOptionsCanOnlyBeAborted) {
  auto p = start({.args = {"select-string", "x"}}, "Pick one");
  ASSERT_TRUE(p);
  // There is no option to confirm, so this Enter must leave the form open. Had it ended the form,
  // the abort line and the exit code 1 expected below would be missing. The bound "x" comes
  // through untouched.
  ASSERT_OK(p->press(Key::Enter));
  ASSERT_OK(p->press(Key::CtrlC));
  expectCleanEnd(*p, {"before", "value=[x]", "error: user aborted (abort)"}, 1);
}

TEST_F(Forms, NarrowTerminalCutsLinesInsteadOfWrapping) {
  // 5 + 60 + 3 = 68 columns of label in a window of 24, so its "End" lies far outside what one row
  // can show.
  std::string longLabel = "Start" + std::string(60, '-') + "End";
  auto p = start({.args = {"select-string", "", longLabel + "=long", "Short=short"}, .cols = 24},
                 "Pick one");
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("> Start"));
  std::string s = p->screenText();
  EXPECT_THAT(s, Not(HasSubstr("End")));
  // A wrapped line would push its tail onto the next row, before "Short".
  std::vector<std::string> lines = p->screenLines();
  auto at = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("> Start"); });
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), "  Short");
  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> Short"));
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=[short]"});
}

TEST_F(Forms, ResizeRedrawsAtTheNewSize) {
  auto p = start({.args = slotArgs(0), .cols = 80, .rows = 24}, "Pick a key slot");
  ASSERT_TRUE(p);
  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> " + slot(1)));
  // One whole frame: one title, one highlight, the help line last, nothing wider than the
  // window, nothing left of the old frame.
  auto oneFrame = [&](int highlighted) {
    // The inner function takes `highlighted` by value because it runs after oneFrame() has
    // returned. `p` lives as long as the test, so a reference to it is enough.
    return [&p, highlighted] {
      std::string s = p->screenText();
      std::vector<std::string> lines = p->screenLines();
      bool fits = std::all_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("quit") == l.npos || l.ends_with("quit") || l.size() <= 30;
      });
      return countOf(s, "Pick a key slot") == 1 && countOf(s, "> ") == 1 &&
             s.find("> " + slot(highlighted)) != s.npos && countOf(s, "move") == 1 && fits;
    };
  };
  // The byte count is taken before the resize so that the wait sees output sent after it. The old
  // frame, still on screen, could otherwise pass for the new one.
  std::size_t before = p->bytesReceived();
  // resize() takes columns first and then rows, the reverse of cell(), which takes the row first.
  ASSERT_OK(p->resize(30, 12));
  ASSERT_OK(p->waitUntil([&] { return p->bytesReceived() > before; }, "a redraw"));
  ASSERT_OK(p->waitUntil(oneFrame(1), "one frame at 30x12"));
  EXPECT_LE(static_cast<int>(p->screenLines().size()), 12);
  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> " + slot(2)));

  before = p->bytesReceived();
  ASSERT_OK(p->resize(100, 40));
  ASSERT_OK(p->waitUntil([&] { return p->bytesReceived() > before; }, "a redraw"));
  ASSERT_OK(p->waitUntil(oneFrame(2), "one frame at 100x40"));
  ASSERT_OK(p->press(Key::Enter));
  // Rows the smaller window pushed off the top are out of the program's reach; the window
  // itself must hold no trace of the form.
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success());
  std::string s = p->screenText();
  EXPECT_TRUE(s.ends_with("value=2")) << p->describe();
  EXPECT_THAT(s, Not(HasSubstr("(free)")));
  EXPECT_THAT(s, Not(HasSubstr("Pick a key slot")));
  expectTerminalRestored(*p);
}

TEST_F(Forms, FilterTakesTheListKeysAsText) {
  auto p = start({.args = {"select-string", "", "jam=1", "kiwi=2", "fig=3"}}, "Pick one");
  ASSERT_TRUE(p);
  // In the list "k" would move the highlight up. Behind the slash it must be filter text, and it
  // leaves "kiwi" as the single match.
  ASSERT_OK(p->send("/k"));
  ASSERT_OK(p->waitForNoText("jam"));
  EXPECT_THAT(p->screenText(), HasSubstr("> kiwi"));
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=[2]"});
}

TEST_F(Forms, ControlCharactersInLabelsAreNotSentToTheTerminal) {
  // A label read from a file can hold anything; an escape in it must not clear the screen.
  auto p = start({.args = {"select-string", "", "a\x1b[2J\x1b[Hb=x", "Other=o"}}, "Other");
  ASSERT_TRUE(p);
  EXPECT_THAT(p->screenText(), HasSubstr("before"));
  EXPECT_THAT(p->received(), Not(HasSubstr("\x1b[2J")));
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=[x]"});
}

TEST_F(Forms, CtrlZWhereTheSystemWillNotStopUsKeepsTheFormGoing) {
  // Without a job-control shell above it the program's group is orphaned and may not stop.
  auto p = start({.args = slotArgs(0)}, "Pick a key slot");
  ASSERT_TRUE(p);
  ASSERT_OK(p->press(Key::CtrlZ));
  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> " + slot(1)));
  // The attempt to stop must end with the form in charge again: cursor hidden, keys answered, and
  // one title rather than a second copy drawn under the first.
  ASSERT_OK(p->waitForCursorVisible(false));
  EXPECT_EQ(countOf(p->screenText(), "Pick a key slot"), 1) << p->describe();
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=1"});
}

TEST_F(Forms, TinyWindowsKeepTheFormWorking) {
  struct Case {
    int cols, rows;
  };
  for (Case c : {Case{8, 4}, Case{20, 3}, Case{1, 1}, Case{3, 2}}) {
    SCOPED_TRACE(fmt::format("{}x{}", c.cols, c.rows));
    // The form opens at 80x24 because start() has to see "Sure?", which a window of a few cells
    // could not show. The shrinking comes afterwards.
    auto p = start({.args = {"form"}}, "Sure?");
    ASSERT_TRUE(p);
    std::size_t before = p->bytesReceived();
    ASSERT_OK(p->resize(c.cols, c.rows));
    ASSERT_OK(p->waitUntil([&] { return p->bytesReceived() > before; }, "a redraw"));
    ASSERT_OK(p->press(Key::Down));
    // Sent without waits, since hardly anything is readable at this size. Down has chosen Green;
    // the first Enter confirms it, "Al" is the name, the second Enter goes on to City and the
    // third keeps Paris. The "n" sent at full size then answers the last field and ends the form.
    ASSERT_OK(p->send("\rAl\r\r"));
    ASSERT_OK(p->resize(80, 24));
    ASSERT_OK(p->send("n"));
    auto st = p->waitExit();
    ASSERT_OK(st);
    EXPECT_TRUE(st->success()) << p->describe();
    std::string s = allText(*p);
    EXPECT_THAT(s, HasSubstr("colour=[green]")) << p->describe();
    EXPECT_THAT(s, HasSubstr("name=[Al]")) << p->describe();
    EXPECT_THAT(s, HasSubstr("sure=false")) << p->describe();
    expectTerminalRestored(*p);
  }
}

// ---- inputs ---------------------------------------------------------------------------------

// The cell the input's own cursor is drawn in (reverse video), on the row of `text`.
std::optional<Pos> inputCursor(const PtyProcess& p) {
  // Rows are searched from the top and the first reversed cell is returned, so the result is the
  // input's cursor as long as nothing above it is drawn in reverse. No such cell gives an empty
  // result, which callers must check.
  const Screen& s = p.screen();
  for (int r = 0; r < s.rows(); ++r) {
    for (int c = 0; c < s.cols(); ++c) {
      if (s.cell(r, c).reverse) return Pos{r, c};
    }
  }
  return std::nullopt;
}

TEST_F(Forms, InputOpensHoldingTheBoundTextWithTheCursorAfterIt) {
  auto p = start({.args = {"input", "City", "a city", "Paris"}}, "Paris");
  ASSERT_TRUE(p);
  std::vector<std::string> lines = p->screenLines();
  EXPECT_EQ(lines[1], "City");
  EXPECT_THAT(lines[2], HasSubstr("Paris"));
  // The third argument is the placeholder. It must stay hidden because the input opens with text
  // in it.
  EXPECT_THAT(p->screenText(), Not(HasSubstr("a city")));
  auto cur = inputCursor(*p);
  ASSERT_TRUE(cur);
  EXPECT_EQ(cur->row, 2);
  // "Paris" has five letters, so the cursor belongs five columns behind its start. find() counts
  // bytes, which equal columns only while the row holds plain ASCII up to there.
  EXPECT_EQ(cur->col, static_cast<int>(lines[2].find("Paris")) + 5);
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "text=[Paris]"});
}

TEST_F(Forms, InputShowsTheDimmedPlaceholderOnlyWhileEmpty) {
  auto p =
      start({.args = {"input", "Shell command", "e.g. open -a Firefox", ""}}, "open -a Firefox");
  ASSERT_TRUE(p);
  EXPECT_THAT(p->received(), HasSubstr("\x1b[2m"));  // faint; libvterm keeps no such attribute
  ASSERT_OK(p->send("x"));
  ASSERT_OK(p->waitForNoText("Firefox"));
  ASSERT_OK(p->press(Key::Backspace));
  ASSERT_OK(p->waitForText("open -a Firefox"));
  // The placeholder is back on screen at this point but is no answer: confirming the empty input
  // must give an empty text.
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "text=[]"});
}

TEST_F(Forms, InputEditsByWholeCharacters) {
  struct Case {
    std::string name;
    std::string initial;
    std::string keys;
    std::string result;
  };
  const std::string left = "\x1b[D", right = "\x1b[C", bs = "\x7f", del = "\x1b[3~";
  // Cursor moves count characters, not bytes or columns. In "héllo" three steps left put the
  // cursor behind the é, so Backspace removes it; four steps put it on the é, so Delete does. For
  // Ctrl+U, two steps left in "abcdef" leave "ef" behind the cursor, and "abcd" goes.
  std::vector<Case> cases = {
      {"backspace", "abc", bs, "ab"},
      {"backspace a two-byte character", "héllo", left + left + left + bs, "hllo"},
      {"backspace a wide character", "ab世界", bs, "ab世"},
      {"left over a wide character", "世界", left + "x", "世x界"},
      {"delete under the cursor", "héllo", left + left + left + left + del, "hllo"},
      {"delete at the end does nothing", "abc", del, "abc"},
      {"home and type", "abc",
       "\x1b[H"
       "X",
       "Xabc"},
      {"ctrl+a and ctrl+e", "abc",
       "\x01"
       "X"
       "\x05"
       "Y",
       "XabcY"},
      {"end after moving left", "abc",
       left + left +
           "\x1b[F"
           "Z",
       "abcZ"},
      {"ctrl+w removes the last word", "abc def", "\x17", "abc "},
      {"ctrl+w skips blanks first", "abc def  ", "\x17", "abc "},
      {"ctrl+u removes before the cursor", "abcdef", left + left + "\x15", "ef"},
      {"ctrl+k removes after the cursor", "abcdef", left + left + "\x0b", "abcd"},
      {"right stops at the end", "ab", right + right + "c", "abc"},
      {"blanks are kept", "", "  spaced  ", "  spaced  "},
      {"utf-8 typed", "", "naïve 世界", "naïve 世界"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = start({.args = {"input", "Text", "", c.initial}}, "Text");
    ASSERT_TRUE(p);
    ASSERT_OK(p->send(c.keys));
    ASSERT_OK(p->waitUntil(
        [&] {
          // The search starts behind the title and its line break, five characters on. Blanks at
          // the end of a row cannot be told from empty cells, so they are cut from the expected
          // text: "abc " is looked for as "abc". The answer line after Enter, closed by a bracket,
          // checks them exactly.
          std::string s = p->screenText();
          std::size_t at = s.find("Text\n");
          std::string shown = c.result.substr(0, c.result.find_last_not_of(' ') + 1);
          return at != s.npos && s.find(shown, at + 5) != s.npos;
        },
        "the input to show the result"));
    ASSERT_OK(p->press(Key::Enter));
    expectCleanEnd(*p, {"before", "text=[" + c.result + "]"});
  }
}

TEST_F(Forms, PasteGoesIntoTheInputAsOneLine) {
  auto p = start({.args = {"input", "Text", "", "x"}}, "Text");
  ASSERT_TRUE(p);
  ASSERT_OK(p->paste("one\ttwo\nthree\r\n"));
  ASSERT_OK(p->waitForText("one two three"));
  // The line break in the paste did not confirm the input.
  ASSERT_OK(p->send("!"));
  ASSERT_OK(p->waitForText("!"));
  ASSERT_OK(p->press(Key::Enter));
  auto st = p->waitExit();
  ASSERT_OK(st);
  // The text is checked in two parts because the number of blanks left by the final line break of
  // the paste, between "three" and "!", is left open. The leading "x" is the prefilled text, with
  // the paste added behind it.
  EXPECT_THAT(p->screenText(), HasSubstr("text=[xone two three"));
  EXPECT_THAT(p->screenText(), HasSubstr("!]"));
  expectTerminalRestored(*p);
}

TEST_F(Forms, UnknownKeysAndControlBytesDoNotBecomeText) {
  auto p = start({.args = {"input", "Text", "", "ab"}}, "Text");
  ASSERT_TRUE(p);
  // F1, F5, Alt+x, Insert, Ctrl+G, Ctrl+T, a lone NUL.
  ASSERT_OK(p->send("\x1bOP\x1b[15~\x1bx\x1b[2~\x07\x14"));
  // The length is given explicitly: made from the bare literal, the view would stop at the NUL and
  // be empty, and nothing would be sent.
  ASSERT_OK(p->send(std::string_view("\0", 1)));
  ASSERT_OK(p->send("c"));
  ASSERT_OK(p->waitForText("abc"));
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "text=[abc]"});
}

TEST_F(Forms, PastedEscapesAreNotSentToTheTerminal) {
  auto p = start({.args = {"input", "Text", "", ""}}, "Text");
  ASSERT_TRUE(p);
  ASSERT_OK(p->paste("a\x1b[2J\x1b[Hb"));
  // Typed as a marker. Input is handled in order, so once "!" shows, the whole paste before it has
  // been dealt with and the checks below see its full effect.
  ASSERT_OK(p->send("!"));
  ASSERT_OK(p->waitForText("!"));
  EXPECT_THAT(p->screenText(), HasSubstr("before")) << p->describe();
  EXPECT_THAT(p->received(), Not(HasSubstr("\x1b[2J")));
  ASSERT_OK(p->press(Key::Enter));
  auto st = p->waitExit();
  ASSERT_OK(st);
  // The pasted escapes never reach the terminal as escapes: the program's output holds none of
  // them, and the answer holds the paste without its ESC bytes.
  EXPECT_THAT(p->received(), Not(HasSubstr("\x1b[H")));
  EXPECT_THAT(p->received(), Not(HasSubstr("a\x1b")));
  EXPECT_THAT(p->screenText(), HasSubstr("text=[a[2J[Hb!]")) << p->describe();
  expectTerminalRestored(*p);
}

TEST_F(Forms, WideCharactersOnANarrowTerminal) {
  auto p = start({.args = {"input", "Text", "", ""}, .cols = 12}, "Text");
  ASSERT_TRUE(p);
  // Eight characters of two columns each make 16 columns in a window of 12, so the input has to
  // scroll sideways to keep its end in view.
  ASSERT_OK(p->send("世界世界世界世界"));
  ASSERT_OK(p->waitUntil(
      [&] {
        auto lines = p->screenLines();
        return lines.size() > 2 && lines[2].find("界") != std::string::npos;
      },
      "the input to show its end"));
  std::vector<std::string> lines = p->screenLines();
  EXPECT_EQ(lines[3].find("界"), std::string::npos) << "the input wrapped\n" << p->describe();
  // Backspace takes off one whole wide character and leaves seven: three on the first row of the
  // answer, 6 + 3 * 2 = 12 columns, and four on the next.
  ASSERT_OK(p->press(Key::Backspace));
  ASSERT_OK(p->press(Key::Enter));
  // The answer line itself wraps at 12 columns: "text=[" and three wide characters fill one.
  expectCleanEnd(*p, {"before", "text=[世界世", "界世界世]"});
}

TEST_F(Forms, PrefilledLineBreaksBecomeBlanks) {
  // A prefilled value has to fit on one row just as a paste does: the line break and the tab turn
  // into one blank each. The answer holds the blanks too, even though nothing was edited.
  auto p = start({.args = {"input", "Text", "", "a\nb\tc"}}, "a b c");
  ASSERT_TRUE(p);
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "text=[a b c]"});
}

TEST_F(Forms, LongInputScrollsSideways) {
  std::string text;
  for (int i = 0; i < 6; ++i) text += fmt::format("word{}-----", i);  // 60 columns
  auto p = start({.args = {"input", "Text", "", ""}, .cols = 30}, "Text");
  ASSERT_TRUE(p);
  ASSERT_OK(p->send(text));
  ASSERT_OK(p->waitForText("word5-----"));
  EXPECT_THAT(p->screenText(), Not(HasSubstr("word0")));
  auto cur = inputCursor(*p);
  ASSERT_TRUE(cur);
  // Columns count from 0, so 29 is the last one in this window. The cursor must stay inside it
  // although the text is 60 columns long.
  EXPECT_LT(cur->col, 30);
  ASSERT_OK(p->press(Key::Home));
  ASSERT_OK(p->waitForText("word0"));
  EXPECT_THAT(p->screenText(), Not(HasSubstr("word5")));
  ASSERT_OK(p->press(Key::Enter));
  // The answer line wraps at 30 columns like any printed line.
  std::string answer = "text=[" + text + "]";
  // "text=[" plus 60 characters plus "]" are 67, which fill rows of 30, 30 and 7.
  expectCleanEnd(*p, {"before", answer.substr(0, 30), answer.substr(30, 30), answer.substr(60)});
}

// ---- confirmations --------------------------------------------------------------------------

TEST_F(Forms, ConfirmStartsOnTheBoundValueAndAnswers) {
  struct Case {
    std::string bound;
    std::string keys;
    bool result;
  };
  // With two choices either arrow, or h and l, switches to the other one, whichever side it is on:
  // Left from Yes gives No, and l from No gives Yes. "y" and "n" in either case answer at once,
  // without Enter, while "x" changes nothing.
  std::vector<Case> cases = {
      {"yes", "\r", true},        {"no", "\r", false}, {"yes", "\x1b[D\r", false},
      {"yes", "\x1b[C\r", false}, {"no", "h\r", true}, {"no", "l\r", true},
      {"yes", "hl\r", true},      {"no", "y", true},   {"no", "Y", true},
      {"yes", "n", false},        {"yes", "N", false}, {"yes", "x\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound + " + " + escapeBytes(c.keys));
    auto p = start({.args = {"confirm", "Sure?", c.bound}}, "Sure?");
    ASSERT_TRUE(p);
    ASSERT_OK(p->waitForText("Yes"));
    ASSERT_OK(p->waitForText("No"));
    std::string shown = c.bound == "yes" ? "[ Yes ]" : "[ No ]";
    EXPECT_THAT(p->screenText(), HasSubstr(shown));
    ASSERT_OK(p->send(c.keys));
    expectCleanEnd(*p, {"before", fmt::format("yes={}", c.result)});
  }
}

// ---- forms of several fields ----------------------------------------------------------------

TEST_F(Forms, FieldsOfAFormAreShownTogetherAndAnsweredInOrder) {
  auto p = start({.args = {"form"}}, "Sure?");
  ASSERT_TRUE(p);
  std::string s = p->screenText();
  // A text that is not found gives npos, the largest value, so the chain of comparisons below also
  // catches a missing Name or City. "Sure?" needs no check of its own because start() waited for
  // it.
  std::size_t colour = s.find("Pick a colour"), name = s.find("Name"), city = s.find("City"),
              sure = s.find("Sure?");
  ASSERT_NE(colour, s.npos);
  EXPECT_LT(colour, name);
  EXPECT_LT(name, city);
  EXPECT_LT(city, sure);
  EXPECT_THAT(s, HasSubstr("Paris"));

  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> Green"));
  ASSERT_OK(p->press(Key::Enter));  // on to Name
  ASSERT_OK(p->send("Ann"));
  ASSERT_OK(p->waitForText("Ann"));
  ASSERT_OK(p->press(Key::Tab));       // on to City
  // Leaving Name and coming back must keep what was typed, with the cursor at its end, so that the
  // "e" turns "Ann" into "Anne".
  ASSERT_OK(p->press(Key::ShiftTab));  // back to Name
  ASSERT_OK(p->send("e"));
  ASSERT_OK(p->waitForText("Anne"));
  ASSERT_OK(p->press(Key::Enter));
  ASSERT_OK(p->press(Key::Enter));  // City stays
  ASSERT_OK(p->send("\x1b[C"));     // Sure? -> No
  ASSERT_OK(p->waitForText("[ No ]"));
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "colour=[green]", "name=[Anne]", "city=[Paris]", "sure=false"});
}

TEST_F(Forms, EnterThroughAFormKeepsEveryStartingValue) {
  auto p = start({.args = {"form"}}, "Sure?");
  ASSERT_TRUE(p);
  // One Enter for each of the four fields. They arrive together, so the form must take them one
  // after another and not drop those that come early.
  ASSERT_OK(p->send("\r\r\r\r"));
  expectCleanEnd(*p, {"before", "colour=[red]", "name=[]", "city=[Paris]", "sure=true"});
}

TEST_F(Forms, TwoFormsInARowEachVanish) {
  auto p = start({.args = {"twice"}}, "First");
  ASSERT_TRUE(p);
  ASSERT_OK(p->send("one\r"));
  ASSERT_OK(p->waitForText("Second"));
  // The first form must be erased before the second is drawn, not merely when the program ends.
  EXPECT_THAT(p->screenText(), Not(HasSubstr("First")));
  ASSERT_OK(p->send("two\r"));
  expectCleanEnd(*p, {"before", "first=[one]", "second=[two]"});
}

TEST_F(Forms, KeysTypedAheadGoToTheNextForm) {
  auto p = start({.args = {"twice"}}, "First");
  ASSERT_TRUE(p);
  // Both answers are sent while the first form is open. What follows the first Enter must reach
  // the second form, whether it was already read or still waits in the terminal; discarding unread
  // input between forms would lose "two".
  ASSERT_OK(p->send("one\rtwo\r"));
  expectCleanEnd(*p, {"before", "first=[one]", "second=[two]"});
}

TEST_F(Forms, TerminalSettingsAreRestoredToWhatTheyWereNotToDefaults) {
  Command cmd = demo({});
  cmd.argv = {"/bin/sh", "-c",
              fmt::format("stty -echo -icrnl; {} confirm Sure? yes; echo done", kDemo)};
  auto p = PtyProcess::start({.cmd = cmd});
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("Sure?"));
  ASSERT_OK((*p)->press(Key::Enter));
  ASSERT_OK((*p)->waitForText("done"));
  ASSERT_OK((*p)->waitExit());
  auto t = (*p)->termios();
  ASSERT_OK(t);
  EXPECT_FALSE(t->c_lflag & ECHO);
  EXPECT_FALSE(t->c_iflag & ICRNL);
  // The form switches line editing off while it runs and the shell left it on, so this shows that
  // settings were really put back and not just left alone.
  EXPECT_TRUE(t->c_lflag & ICANON);
}

// ---- ways out -------------------------------------------------------------------------------

TEST_F(Forms, CtrlCAbortsEveryKindOfForm) {
  struct Case {
    std::vector<std::string> args;
    std::string ready;
    std::string answer;
  };
  std::vector<Case> cases = {
      {slotArgs(3), "> " + slot(3), "value=3"},
      // Building the list already sets the bound value to the highlighted option.
      {slotArgs(99), "> " + slot(0), "value=0"},
      {{"select-string", "", "A=a"}, "> A", "value=[a]"},
      {{"input", "T", "", "kept"}, "kept", "text=[kept]"},
      {{"confirm", "Sure?", "no"}, "[ No ]", "yes=false"},
      {{"form"}, "Sure?", "colour=[red]\nname=[]\ncity=[Paris]\nsure=true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto p = start({.args = c.args}, c.ready);
    ASSERT_TRUE(p);
    ASSERT_OK(p->press(Key::CtrlC));
    // The program prints its values even after an abort, then the error, and ends with 1. The
    // values are the starting ones, as nothing was changed before Ctrl+C.
    expectCleanEnd(*p, {"before", c.answer, "error: user aborted (abort)"}, 1);
  }
}

TEST_F(Forms, SignalsFromOutsideRestoreTheTerminalThenEndTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    auto p = start({.args = slotArgs(0)}, "Pick a key slot");
    ASSERT_TRUE(p);
    ASSERT_OK(p->signal(sig));
    auto st = p->waitExit();
    ASSERT_OK(st);
    // After cleaning up, the program must still die of the signal itself and not end with an exit
    // code, so that its parent can tell what ended it. No answer is printed on this way out, which
    // leaves "before" alone.
    EXPECT_TRUE(st->killedBy(sig)) << st->describe();
    EXPECT_EQ(p->screenText(), "before") << p->describe();
    expectTerminalRestored(*p);
  }
}

TEST_F(Forms, AHungUpTerminalEndsTheForm) {
  // Whether SIGHUP ends it, or reading the dead terminal fails once SIGHUP is ignored, the
  // program must not go on waiting or spin.
  struct Case {
    std::string name;
    std::string prefix;
  };
  // With exec the shell is replaced by form_demo, so the exit status collected is the program's
  // own. An ignored signal stays ignored across exec, so in the second case SIGHUP cannot end the
  // program and the failed read has to.
  for (const Case& c : {Case{"SIGHUP", "exec"}, Case{"SIGHUP ignored", "trap '' HUP; exec"}}) {
    SCOPED_TRACE(c.name);
    std::string out = home_->file("out.txt");
    Command cmd = demo({});
    cmd.argv = {"/bin/sh", "-c", fmt::format("{} {} select-int 32 0", c.prefix, kDemo)};
    // Standard output goes to a file because the terminal is gone by the time the error is
    // printed; on the terminal the message could not be read back.
    auto p = PtyProcess::start({.cmd = cmd, .stdoutPath = out});
    ASSERT_OK(p);
    ASSERT_OK((*p)->waitForText("Pick a key slot"));
    (*p)->hangUp();
    auto st = (*p)->waitExit();
    ASSERT_OK(st);
    auto text = home_->read("out.txt");
    ASSERT_OK(text);
    // The hang-up and the failed read race; either way out is sound.
    if (c.prefix == "exec" && st->killedBy(SIGHUP)) continue;
    EXPECT_EQ(st->code, 1) << st->describe();
    EXPECT_THAT(*text, HasSubstr("error: ")) << *text;
    EXPECT_THAT(*text, Not(HasSubstr("(abort)"))) << "a dead terminal is not the user's abort";
  }
}

TEST_F(Forms, SuspendRestoresTheTerminalAndResumeRedraws) {
  struct Case {
    std::string name;
    bool byKey;
  };
  for (Case c : {Case{"ctrl+z", true}, Case{"SIGTSTP", false}}) {
    SCOPED_TRACE(c.name);
    auto p = start({.args = slotArgs(0), .jobControl = true}, "Pick a key slot");
    ASSERT_TRUE(p);
    ASSERT_OK(p->press(Key::Down));
    ASSERT_OK(p->waitForText("> " + slot(1)));
    ASSERT_OK(c.byKey ? p->press(Key::CtrlZ) : p->signal(SIGTSTP));
    ASSERT_OK(p->waitForStopped());
    ASSERT_OK(p->waitForNoText("Pick a key slot"));
    // The stop must wait until the form is erased and the settings are back, since a shell would
    // use the terminal in the meantime.
    EXPECT_EQ(p->screenText(), "before") << p->describe();
    expectTerminalRestored(*p);

    ASSERT_OK(p->signal(SIGCONT));
    // The form keeps its state across the stop: the highlight returns on slot 1, not on the first
    // option, and the next step down reaches slot 2.
    ASSERT_OK(p->waitForText("> " + slot(1)));
    ASSERT_OK(p->waitForCursorVisible(false));
    EXPECT_TRUE(p->bracketedPasteOn());
    auto t = p->termios();
    ASSERT_OK(t);
    EXPECT_FALSE(t->c_lflag & ICANON);
    EXPECT_EQ(countOf(p->screenText(), "Pick a key slot"), 1) << p->describe();
    ASSERT_OK(p->press(Key::Down));
    ASSERT_OK(p->waitForText("> " + slot(2)));
    ASSERT_OK(p->press(Key::Enter));
    expectCleanEnd(*p, {"before", "value=2"});
  }
}

// Stopped from outside (SIGSTOP cannot be caught, so nothing is erased first) and continued:
// the terminal may have been reset and the screen drawn over meanwhile, so the form takes the
// terminal over again and draws itself anew, once.
TEST_F(Forms, AnOutsideStopAndContinueRedraws) {
  auto p = start({.args = slotArgs(0), .jobControl = true}, "Pick a key slot");
  ASSERT_TRUE(p);
  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> " + slot(1)));
  ASSERT_OK(p->signal(SIGSTOP));
  ASSERT_OK(p->waitForStopped());
  // The old form is still on screen after SIGSTOP, so waiting for its text there would succeed at
  // once. Searching the received bytes from this offset finds a title only if it was sent again.
  const std::size_t before = p->received().size();
  ASSERT_OK(p->signal(SIGCONT));
  ASSERT_OK(p->waitUntil(
      [&] { return p->received().find("Pick a key slot", before) != std::string::npos; },
      "the form drawn again"));
  ASSERT_OK(p->waitForText("> " + slot(1)));
  EXPECT_EQ(countOf(p->screenText(), "Pick a key slot"), 1) << p->describe();
  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> " + slot(2)));
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=2"});
}

TEST_F(Forms, NoColourWhenNoColorIsSet) {
  auto p = start({.args = slotArgs(0), .env = {"NO_COLOR=1"}}, "Pick a key slot");
  ASSERT_TRUE(p);
  const Screen& s = p->screen();
  for (int r = 0; r < s.rows(); ++r) {
    for (int c = 0; c < s.cols(); ++c) {
      // The check expects -1 in a cell that has no colour set. Bold and reverse are not looked at,
      // so the title may stay bold. ASSERT stops at the first coloured cell instead of reporting
      // up to 80 * 24 of them.
      ASSERT_EQ(s.cell(r, c).fg, -1) << "row " << r << " col " << c << "\n" << p->describe();
      ASSERT_EQ(s.cell(r, c).bg, -1) << "row " << r << " col " << c << "\n" << p->describe();
    }
  }
  ASSERT_OK(p->press(Key::Enter));
  expectCleanEnd(*p, {"before", "value=0"});
}

// ---- without a terminal ---------------------------------------------------------------------

class LineMode : public Forms {
 protected:
  // The streams are pipes here, which puts form_demo into its line mode. The answers come back in
  // `out` and the questions in `err`; after `input` the program meets the end of its input.
  Result<PipeRun> answer(std::vector<std::string> args, std::string_view input) {
    return runPiped(demo(std::move(args)), input);
  }
};

TEST_F(LineMode, AsksEachKindPlainly) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  // An empty line keeps the bound value. Numbers mean those shown beside the options: the slot
  // list shows each slot's own number, so "3" is slot 3, while lists of labels count from 1, so
  // "3" in the form is the third colour. The form's four lines are blue, Zoe, an empty one that
  // keeps Paris, and no.
  std::vector<Case> cases = {
      {"number list by its number", slotArgs(0), "3\n", "value=3"},
      {"list by label", {"select-string", "", "Red=r", "Green=g"}, "Green\n", "value=[g]"},
      {"list keeps the bound value", {"select-string", "g", "Red=r", "Green=g"}, "\n", "value=[g]"},
      {"input text", {"input", "Name", "", ""}, "Ann Lee\n", "text=[Ann Lee]"},
      {"input keeps blanks", {"input", "Name", "", ""}, "  x  \n", "text=[  x  ]"},
      {"input keeps the prefilled text", {"input", "City", "", "Paris"}, "\n", "text=[Paris]"},
      {"input tabs become blanks", {"input", "Name", "", ""}, "a\tb\n", "text=[a b]"},
      {"input without a final line break", {"input", "Name", "", ""}, "last", "text=[last]"},
      {"confirm y", {"confirm", "Sure?", "no"}, "y\n", "yes=true"},
      {"confirm n", {"confirm", "Sure?", "yes"}, "n\n", "yes=false"},
      {"confirm keeps the bound value", {"confirm", "Sure?", "no"}, "\n", "yes=false"},
      {"a whole form",
       {"form"},
       "3\nZoe\n\nn\n",
       "colour=[blue]\nname=[Zoe]\ncity=[Paris]\nsure=false"},
      {"two forms share the input", {"twice"}, "one\ntwo\n", "first=[one]\nsecond=[two]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = answer(c.args, c.input);
    ASSERT_OK(r);
    // The comparison is exact, so it also shows that no question or option leaks into standard
    // output, where a script would read the answers.
    EXPECT_EQ(r->out, "before\n" + c.out + "\n") << r->err;
    EXPECT_TRUE(r->status.success()) << r->status.describe() << "\n" << r->err;
  }
}

// No one is there to answer again: a wrong answer from a pipe ends the form at once.
TEST_F(LineMode, AWrongAnswerFromAPipeEndsTheForm) {
  // The "1" on the second line would be a valid answer. It is there to show that it is not taken
  // as a second try.
  auto r = answer(slotArgs(0), "99\n1\n");
  ASSERT_OK(r);
  EXPECT_EQ(r->status.code, 1) << r->status.describe();
  EXPECT_THAT(r->out, HasSubstr("error: answer \"99\" to "));
  EXPECT_THAT(r->out, HasSubstr(": not an option: answer with a number shown or a label\n"));
}

TEST_F(LineMode, ShowsTheTitleAndNumberedOptionsOnStandardError) {
  auto r = answer({"select-string", "", "Red=r", "Green=g"}, "\n");
  ASSERT_OK(r);
  EXPECT_THAT(r->err, HasSubstr("Pick one\n"));
  EXPECT_THAT(r->err, HasSubstr("1) Red\n"));
  EXPECT_THAT(r->err, HasSubstr("2) Green\n"));
  EXPECT_THAT(r->err, Not(HasSubstr("\x1b")));
}

TEST_F(LineMode, EndOfInputAborts) {
  // The end of the input is not the same as an empty line. With "\n" the confirmation would keep
  // its bound yes; with nothing at all it must abort.
  for (std::vector<std::string> args : {slotArgs(0), std::vector<std::string>{"input", "T", "", ""},
                                        std::vector<std::string>{"confirm", "Sure?", "yes"}}) {
    SCOPED_TRACE(args[0]);
    auto r = answer(args, "");
    ASSERT_OK(r);
    EXPECT_THAT(r->out, HasSubstr("error: user aborted (abort)\n"));
    EXPECT_EQ(r->status.code, 1);
  }
  // The first form got its line, so its answer stands; the second finds the input at its end and
  // aborts with its text still empty.
  auto second = answer({"twice"}, "one\n");
  ASSERT_OK(second);
  EXPECT_EQ(second->out, "before\nfirst=[one]\nsecond=[]\nerror: user aborted (abort)\n");
}

TEST_F(LineMode, SigintWhileAQuestionWaitsAborts) {
  auto p = PipeProcess::start(demo({"input", "Name", "", ""}));
  ASSERT_OK(p);
  // The signal must arrive while the question is waiting. Sent earlier, it could hit the program
  // before the form is ready for it.
  ASSERT_OK((*p)->waitForStderr("Name"));
  ASSERT_OK((*p)->signal(SIGINT));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  // Unlike the form drawn on a terminal, which dies of SIGINT sent from outside, the line mode
  // treats it as the user's abort and ends by itself with 1.
  EXPECT_EQ(st->code, 1) << st->describe();
  EXPECT_THAT((*p)->out(), HasSubstr("error: user aborted (abort)"));
}

TEST_F(LineMode, UsedOnATerminalWhenStandardErrorIsNot) {
  auto log = home_->file("stderr.txt");
  Command cmd = demo({});
  cmd.argv = {"/bin/sh", "-c", fmt::format("exec {} confirm Sure? no 2>{}", kDemo, log)};
  auto p = PtyProcess::start({.cmd = cmd});
  ASSERT_OK(p);
  // The question goes into the file, so "before" is the last thing that can be waited for here. An
  // answer typed before the question is asked waits in the terminal until it is read.
  ASSERT_OK((*p)->waitForText("before"));
  ASSERT_OK((*p)->send("y\r"));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << (*p)->describe();
  EXPECT_THAT((*p)->screenText(), HasSubstr("yes=true"));
  auto err = home_->read("stderr.txt");
  ASSERT_OK(err);
  // The capital letter marks the answer an empty line would give: [y/N] for a bound no, [Y/n] for
  // a bound yes.
  EXPECT_THAT(*err, HasSubstr("Sure? [y/N]"));
  EXPECT_THAT(*err, Not(HasSubstr("\x1b")));
  EXPECT_OK((*p)->checkTermiosRestored());
}

TEST_F(LineMode, UsedWhenStandardInputIsAPipeAndTheQuestionsShowOnTheTerminal) {
  Command cmd = demo({});
  // The doubled backslash leaves \n for the shell's printf to turn into a line break. The pipe
  // takes the place of standard input only, so the questions still reach the terminal.
  cmd.argv = {"/bin/sh", "-c", fmt::format("printf '3\\n' | exec {} select-int 32 0", kDemo)};
  // 50 rows hold the title, all 32 numbered options and the answer at once. In 24 rows the title
  // would have scrolled out of the text checked below.
  auto p = PtyProcess::start({.cmd = cmd, .rows = 50});
  ASSERT_OK(p);
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << (*p)->describe();
  std::string s = (*p)->screenText();
  EXPECT_THAT(s, HasSubstr("Pick a key slot"));
  EXPECT_THAT(s, HasSubstr("31) " + slot(31)));
  EXPECT_THAT(s, HasSubstr("value=3"));
  EXPECT_TRUE((*p)->cursorVisible());
  EXPECT_FALSE((*p)->bracketedPasteOn());
  EXPECT_OK((*p)->checkTermiosRestored());
}

TEST_F(LineMode, UsedOnADumbTerminal) {
  auto p = start({.args = {"confirm", "Sure?", "yes"}, .env = {"TERM=dumb"}}, "Sure? [Y/n]");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->cursorVisible());
  // A dumb terminal understands no escape sequences, so not one may be sent, not even to hide the
  // cursor or to switch bracketed paste on.
  EXPECT_THAT(p->received(), Not(HasSubstr("\x1b")));
  ASSERT_OK(p->send("n\r"));
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_THAT(p->screenText(), HasSubstr("yes=false"));
  expectTerminalRestored(*p);
}

}  // namespace
}  // namespace keyloom::e2e
