// The harness tested on /bin/sh and the C floor program: if these fail, no screen test means
// anything.

#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expect_ok.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "screen.h"
#include "temp_dir.h"

namespace keyloom::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The script is a single argument of sh -c, so $x and the quotes in it are handled by the child
// shell.
Command sh(std::string script, std::vector<std::string> env = {}) {
  return Command{.argv = {"/bin/sh", "-c", std::move(script)}, .env = std::move(env)};
}

// The function returns a value, so it cannot use the ASSERT_ macros: a failed start is recorded
// with EXPECT_OK and gives null, and the caller stops at its own ASSERT_TRUE(p).
std::unique_ptr<PtyProcess> startOrDie(PtyOptions options) {
  auto p = PtyProcess::start(std::move(options));
  EXPECT_OK(p);
  return p ? std::move(*p) : nullptr;
}

// A read may end inside a character: the screen shows it whole once the rest comes, wherever
// the cut falls.
TEST(Screen, ACharacterCutBetweenTwoReadsShowsWhole) {
  // The b has a literal of its own because \x91b would be read as one hex escape.
  const std::string text =
      "a\xe2\x94\x82\xf0\x9f\x94\x91"
      "b";  // a│🔑b
  // The text is 1 + 3 + 4 + 1 = 9 bytes. Cuts 2 and 3 fall inside the line character and cuts 5, 6
  // and 7 inside the key; cuts 0 and 9 make one of the reads empty.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Screen s(20, 3);
    s.feed(text.substr(0, cut));
    s.feed(text.substr(cut));
    EXPECT_EQ(s.line(0), "a│🔑b");
  }
}

TEST(PtyProcess, EchoesThroughTheTerminalAndReportsTheExitCode) {
  auto p = startOrDie({.cmd = sh("printf 'name? '; read x; printf 'got [%s]\\n' \"$x\"; exit 3")});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("name?"));
  // The key sends \r, which the terminal's line discipline turns into the newline that ends the
  // shell's read.
  ASSERT_OK(p->send("abc\r"));
  // The brackets tell the program's answer from the terminal's own echo of abc.
  ASSERT_OK(p->waitForText("got [abc]"));
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->exited);
  EXPECT_EQ(st->code, 3);
}

TEST(PtyProcess, GivesTheProgramTheWindowSizeAndResizes) {
  auto p = startOrDie({.cmd = sh("stty size; read x; stty size"), .cols = 100, .rows = 30});
  ASSERT_TRUE(p);
  // stty prints rows before columns, so 100 columns by 30 rows shows as "30 100".
  ASSERT_OK(p->waitForText("30 100"));
  // The shell waits in read during the resize, so the second stty cannot run before the new size
  // is set.
  ASSERT_OK(p->resize(60, 20));
  EXPECT_EQ(p->screen().cols(), 60);
  EXPECT_EQ(p->screen().rows(), 20);
  ASSERT_OK(p->send("\r"));
  ASSERT_OK(p->waitForText("20 60"));
}

TEST(PtyProcess, ResizeSignalsTheProgram) {
  // "ready" comes after the trap is set, because an earlier SIGWINCH would be ignored by default.
  // The sleeps are short because the shell runs a trap only once its foreground command has
  // returned.
  auto p = startOrDie({.cmd = sh("trap 'echo winch; exit 0' WINCH; echo ready; "
                                 "while :; do sleep 0.01; done")});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("ready"));
  ASSERT_OK(p->resize(90, 30));
  ASSERT_OK(p->waitForText("winch"));
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << st->describe();
}

TEST(PtyProcess, FailedWaitShowsTheScreenAndTheLastBytes) {
  // The final read keeps the program alive, so the wait below fails on its 50 ms limit and not
  // because the program has ended.
  auto p = startOrDie({.cmd = sh("printf 'left on screen\\n'; read x")});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("left on screen"));
  ASSERT_OK(p->send("typed"));
  auto w = p->waitForText("never shown", Millis{50});
  ASSERT_FALSE(w);
  const std::string& msg = w.error().message();
  EXPECT_THAT(msg, HasSubstr("timed out after 50 ms"));
  EXPECT_THAT(msg, HasSubstr("never shown"));
  EXPECT_THAT(msg, HasSubstr(" 0|left on screen"));
  // printf wrote a bare \n; the terminal adds the \r on output.
  EXPECT_THAT(msg, HasSubstr("left on screen\\r\\n"));  // the bytes, escaped
  EXPECT_THAT(msg, HasSubstr("--- last bytes sent ---\ntyped"));
}

TEST(PtyProcess, WaitGivesUpAtOnceWhenTheProgramHasEnded) {
  auto p = startOrDie({.cmd = sh("echo bye")});
  ASSERT_TRUE(p);
  auto start = Clock::now();
  // The limit is twice the bound checked below, so a wait that ran to its timeout would fail the
  // test, while a slow machine still has 10 seconds.
  auto w = p->waitForText("never shown", Millis{20000});
  ASSERT_FALSE(w);
  EXPECT_THAT(w.error().message(), HasSubstr("ended"));
  EXPECT_THAT(w.error().message(), HasSubstr("bye"));
  EXPECT_LT(Clock::now() - start, Millis{10000});
}

TEST(PtyProcess, StandardOutputCanGoToAFile) {
  auto dir = TempDir::make();
  ASSERT_OK(dir);
  std::string out = dir->file("out.txt");
  // The tests check that descriptors 0 and 2 are still the terminal and that 1 is not. The verdict
  // goes to standard error, the one output that reaches the screen.
  auto p = startOrDie({.cmd = sh("[ -t 0 ] && [ -t 2 ] && ! [ -t 1 ] && echo terminal-ok >&2; "
                                 "echo to-file"),
                       .stdoutPath = out});
  ASSERT_TRUE(p);
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success());
  EXPECT_THAT(p->screenText(), HasSubstr("terminal-ok"));
  EXPECT_THAT(p->screenText(), Not(HasSubstr("to-file")));
  auto text = dir->read("out.txt");
  ASSERT_OK(text);
  // No terminal lies between the program and the file, so the newline has no \r before it.
  EXPECT_EQ(*text, "to-file\n");
}

TEST(PtyProcess, EnvironmentIsTheBaseWithTheGivenChanges) {
  // Set in the test's own process and not passed to the child, so the last pair of brackets must
  // come out empty. The other three show a variable added, one replaced and one cleared by its
  // bare name.
  setenv("KEYLOOM_E2E_LEAK", "leaked", 1);
  auto p = startOrDie({.cmd = sh("echo \"[$FOO][$TERM][$LANG][$KEYLOOM_E2E_LEAK]\"",
                                 {"FOO=bar", "LANG", "TERM=dumb"})});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitExit());
  EXPECT_THAT(p->screenText(), HasSubstr("[bar][dumb][][]"));
}

TEST(PtyProcess, RunsInTheGivenFolder) {
  auto dir = TempDir::make();
  ASSERT_OK(dir);
  Command cmd = sh("pwd");
  cmd.cwd = dir->path();
  // The wide window keeps a long temporary path on one row, where it can be found whole.
  auto p = startOrDie({.cmd = cmd, .cols = 200});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitExit());
  EXPECT_THAT(p->screenText(), HasSubstr(dir->path()));
}

TEST(PtyProcess, ReportsAMissingProgram) {
  auto p = startOrDie({.cmd = {.argv = {"/nonexistent/program"}}});
  ASSERT_TRUE(p);
  // start() succeeds even here: the failed exec shows up as a message on the terminal and as
  // status 127, which shells use for a command not found.
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 127);
  EXPECT_THAT(p->screenText(), HasSubstr("exec /nonexistent/program"));
}

TEST(PtyProcess, SignalEndsTheProgram) {
  // exec puts sleep in the shell's place, so the signal reaches the very process whose end is
  // reported.
  auto p = startOrDie({.cmd = sh("echo ready; exec sleep 30")});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("ready"));
  ASSERT_OK(p->signal(SIGTERM));
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->killedBy(SIGTERM)) << st->describe();
}

TEST(PtyProcess, KeysReachTheProgramUnchanged) {
  std::string all;
  std::vector<Key> keys = {Key::Up,       Key::Down,      Key::Right,    Key::Left,  Key::Home,
                           Key::End,      Key::PageUp,    Key::PageDown, Key::Enter, Key::Tab,
                           Key::ShiftTab, Key::Backspace, Key::Delete,   Key::Esc,   Key::Space,
                           Key::CtrlA,    Key::CtrlC,     Key::CtrlD,    Key::CtrlE, Key::CtrlK,
                           Key::CtrlU,    Key::CtrlW,     Key::CtrlZ};
  for (Key k : keys) all += keyBytes(k);
  all += bracketedPaste("p");
  // Raw mode stops the terminal from acting on the keys: CtrlC would raise SIGINT, CtrlD would end
  // the input and Enter's \r would become \n. head stops after the exact number of bytes, so no
  // end of input is needed, and od -v prints repeated rows in full instead of a star.
  auto p =
      startOrDie({.cmd = sh(fmt::format("stty raw -echo; printf 'ready\\r\\n'; head -c {} | od -An "
                                        "-v -tx1 | tr -d ' \\n'; printf '\\r\\nend\\r\\n'",
                                        all.size()))});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("ready"));
  // "ready" is printed after stty, so no key arrives while the terminal still interprets them.
  for (Key k : keys) ASSERT_OK(p->press(k));
  ASSERT_OK(p->paste("p"));
  ASSERT_OK(p->waitForText("end"));
  std::string hex;
  for (unsigned char c : all) hex += fmt::format("{:02x}", c);
  std::string shown;
  // The hex dump may wrap over several rows, so the rows other than the two markers are joined
  // before comparing.
  for (const std::string& l : p->screenLines()) {
    if (l != "ready" && l != "end") shown += l;
  }
  EXPECT_EQ(shown, hex);
}

TEST(PtyProcess, ScreenHoldsWideCharactersAttributesAndTheCursor) {
  auto p =
      startOrDie({.cmd = sh("printf 'é世界x\\n\\033[1;38;5;10mG\\033[0mn\\033[?25l'; read x")});
  ASSERT_TRUE(p);
  // Hiding the cursor is the last thing printf writes, so once it is seen the text and attributes
  // before it have been read too.
  ASSERT_OK(p->waitForCursorVisible(false));
  ASSERT_OK(p->waitForText("Gn"));
  EXPECT_EQ(p->screenLines()[0], "é世界x");
  // Cells go by row, then column: é fills column 0, and the wide character starts at column 1 and
  // covers column 2 as well.
  EXPECT_EQ(p->screen().cell(0, 1).text, "世");
  EXPECT_EQ(p->screen().cell(0, 1).width, 2);
  Cell g = p->screen().cell(1, 0);
  EXPECT_EQ(g.text, "G");
  EXPECT_TRUE(g.bold);
  // 38;5;10 picks palette entry 10. The reset before n brings back the default colour, given as
  // -1.
  EXPECT_EQ(g.fg, 10);
  Cell n = p->screen().cell(1, 1);
  EXPECT_FALSE(n.bold);
  EXPECT_EQ(n.fg, -1);
  EXPECT_EQ(p->cursor(), (Pos{1, 2}));
  EXPECT_FALSE(p->cursorVisible());
}

TEST(PtyProcess, KeepsLinesThatScrolledOff) {
  auto p = startOrDie(
      {.cmd = sh("i=0; while [ $i -lt 30 ]; do echo line$i; i=$((i+1)); done"), .rows = 10});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitExit());
  auto all = p->screen().allLines();
  ASSERT_GE(all.size(), 30u);
  EXPECT_EQ(all[0], "line0");
  EXPECT_EQ(all[29], "line29");
  // The last newline leaves the cursor on an empty row, so the 10 rows show line21 to line29 and
  // that row.
  EXPECT_THAT(p->screenText(), Not(HasSubstr("line0\n")));
}

TEST(PtyProcess, CountsBytesAndTracksBracketedPaste) {
  auto p = startOrDie({.cmd = sh("printf 'abc\\033[?2004h'; read x; printf '\\033[?2004l'")});
  ASSERT_TRUE(p);
  // Waiting for abc would not do, as the text can be on the screen before the sequence behind it
  // has been read.
  ASSERT_OK(p->waitUntil([&] { return p->bracketedPasteOn(); }, "bracketed paste on"));
  EXPECT_EQ(p->received(), "abc\x1b[?2004h");
  // Three letters and the eight bytes of ESC [ ? 2 0 0 4 h.
  EXPECT_EQ(p->bytesReceived(), 11u);
  ASSERT_OK(p->send("\r"));
  ASSERT_OK(p->waitExit());
  EXPECT_FALSE(p->bracketedPasteOn());
  EXPECT_FALSE(p->usedAltScreen());
}

TEST(PtyProcess, AnswersTerminalQueries) {
  // The script moves the cursor to row 3, column 5 and asks where it is. The answer, ESC [ 3 ; 5
  // R, is six bytes, hence head -c 6. It holds no newline, so without raw mode the terminal would
  // keep it back from head.
  auto p = startOrDie({.cmd = sh("stty raw -echo; printf '\\033[3;5H\\033[6n'; "
                                 "head -c 6 | od -An -c | tr -d ' '")});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("033[3;5R"));
}

TEST(PtyProcess, NoticesTerminalSettingsLeftChanged) {
  auto p = startOrDie({.cmd = sh("stty raw -echo; echo changed")});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitExit());
  auto check = p->checkTermiosRestored();
  ASSERT_FALSE(check);
  // stty raw clears ICANON and -echo clears ECHO; the error has to name both.
  EXPECT_THAT(check.error().message(), HasSubstr("ICANON"));
  EXPECT_THAT(check.error().message(), HasSubstr("ECHO"));

  auto q = startOrDie({.cmd = sh("stty raw -echo; stty sane; echo back")});
  ASSERT_TRUE(q);
  ASSERT_OK(q->waitExit());
  // "stty sane" is not exactly the settings of a fresh terminal; the modes that matter are.
  auto now = q->termios();
  ASSERT_OK(now);
  EXPECT_TRUE(now->c_lflag & ICANON);
  EXPECT_TRUE(now->c_lflag & ECHO);
}

TEST(PtyProcess, ReadsTheRunningProgramsCpuAndMemory) {
  auto p = startOrDie({.cmd = sh("echo ready; read x")});
  ASSERT_TRUE(p);
  // "ready" shows that the shell has run and used some CPU time, and its read keeps it alive while
  // the figures are taken.
  ASSERT_OK(p->waitForText("ready"));
  auto cpu = p->cpuTime();
  ASSERT_OK(cpu);
  EXPECT_GT(cpu->count(), 0);
  auto mem = p->peakMemoryKiB();
  ASSERT_OK(mem);
  EXPECT_GT(*mem, 0);
  EXPECT_GT(p->lastReadTime(), p->startTime());
}

TEST(PtyProcess, JobControlLetsTheProgramStopAndContinue) {
  // $$ is the shell itself, so it stops at the kill and can print "resumed" only after SIGCONT.
  auto p = startOrDie(
      {.cmd = sh("echo ready; kill -TSTP $$; echo resumed; exit 5"), .jobControl = true});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("ready"));
  // The stop has to be seen before SIGCONT goes out: a continue that came first would have no
  // effect, and the program would then stop with nothing to wake it.
  ASSERT_OK(p->waitForStopped());
  EXPECT_THAT(p->screenText(), Not(HasSubstr("resumed")));
  ASSERT_OK(p->signal(SIGCONT));
  ASSERT_OK(p->waitForText("resumed"));
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 5);
}

TEST(PtyProcess, JobControlPassesOnDeathBySignal) {
  auto p = startOrDie({.cmd = sh("echo ready; exec sleep 30"), .jobControl = true});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("ready"));
  ASSERT_OK(p->signal(SIGINT));
  auto st = p->waitExit();
  ASSERT_OK(st);
  // The program's own death by SIGINT must come through, not an ordinary exit with 130 (128 + 2)
  // as a shell would report it.
  EXPECT_TRUE(st->killedBy(SIGINT)) << st->describe();
}

TEST(CFloor, DrawsMovesAndRestoresTheTerminal) {
  // Entry 0 is on row 1, so at one row an entry the awaited entry 31 needs row 32; 40 rows leave
  // room for it.
  auto p = startOrDie({.cmd = {.argv = {PROGRAMS_DIR "/c_floor"}}, .rows = 40});
  ASSERT_TRUE(p);
  ASSERT_OK(p->waitForText("  31   (free)"));
  EXPECT_FALSE(p->cursorVisible());
  auto raw = p->termios();
  ASSERT_OK(raw);
  EXPECT_FALSE(raw->c_lflag & ICANON);
  EXPECT_EQ(p->screenLines()[1], "> 0    (free)");
  ASSERT_OK(p->press(Key::Down));
  ASSERT_OK(p->waitForText("> 1    (free)"));
  // The marker must leave the old row as well as reach the new one.
  EXPECT_EQ(p->screenLines()[1], "  0    (free)");
  ASSERT_OK(p->press(Key::Enter));
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success());
  EXPECT_TRUE(p->cursorVisible());
  EXPECT_OK(p->checkTermiosRestored());
  // The list is gone from the screen at the end and only the chosen number is left.
  EXPECT_EQ(p->screenText(), "1");
}

TEST(PipeProcess, RunsWithoutATerminal) {
  // The || chain prints no-terminal only if none of the three descriptors is a terminal. Printing
  // b before a shows that both input lines arrived, and in order.
  auto r = runPiped(sh("[ -t 0 ] || [ -t 1 ] || [ -t 2 ] || echo no-terminal; read a; "
                       "read b; echo \"$b-$a\"; echo err >&2; exit 4"),
                    "one\ntwo\n");
  ASSERT_OK(r);
  EXPECT_EQ(r->out, "no-terminal\ntwo-one\n");
  EXPECT_EQ(r->err, "err\n");
  EXPECT_EQ(r->status.code, 4);
}

TEST(PipeProcess, AProgramThatEndsBeforeTakingItsInputIsNoHarnessFailure) {
  // More than a pipe holds, so that the feeding meets the closed end.
  const std::string input(1 << 20, 'x');
  // read takes its line from /dev/null, so the shell ends with the input untouched. The broken
  // pipe must hide neither its output nor its status.
  auto r = runPiped(sh("read -r a </dev/null; echo early; exit 3"), input);
  ASSERT_OK(r);
  EXPECT_EQ(r->out, "early\n");
  EXPECT_EQ(r->status.code, 3);

  // Here the program lives on with its input closed, and "closed" is printed only after the
  // closing, so the writes below find no reader.
  auto p = PipeProcess::start(sh("exec 0<&-; echo closed; exec sleep 30"));
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForStdout("closed"));
  EXPECT_OK((*p)->write(input));
  // This covers a write made after an earlier one has already met the closed end.
  EXPECT_OK((*p)->write("more\n"));
  ASSERT_OK((*p)->signal(SIGTERM));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->killedBy(SIGTERM)) << st->describe();
}

TEST(PipeProcess, AnswersQuestionsOneByOneAndSignals) {
  auto p =
      PipeProcess::start(sh("echo 'first?' >&2; read a; echo \"a=$a\"; echo 'second?' >&2; "
                            "exec sleep 30"));
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForStderr("first?"));
  // The question went to standard error, so an empty standard output shows that the two streams
  // are kept apart.
  EXPECT_EQ((*p)->out(), "");
  ASSERT_OK((*p)->write("x\n"));
  ASSERT_OK((*p)->waitForStdout("a=x"));
  ASSERT_OK((*p)->waitForStderr("second?"));
  ASSERT_OK((*p)->signal(SIGINT));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->killedBy(SIGINT)) << st->describe();
}

TEST(PipeProcess, FailedWaitShowsBothStreams) {
  auto p = PipeProcess::start(sh("echo out; echo err >&2; exec sleep 30"));
  ASSERT_OK(p);
  // The sleep outlasts the 50 ms, so the wait ends on time. It watches standard output alone, yet
  // its error has to quote standard error too.
  auto w = (*p)->waitForStdout("never", Millis{50});
  ASSERT_FALSE(w);
  EXPECT_THAT(w.error().message(), HasSubstr("standard output ---\nout"));
  EXPECT_THAT(w.error().message(), HasSubstr("standard error ---\nerr"));
}

}  // namespace
}  // namespace keyloom::e2e
