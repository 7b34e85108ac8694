#include "tui/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tui/forms/form.h"

namespace keyloom::tui {
namespace {

class Pty {
 public:
  explicit Pty(unsigned short cols = 80, unsigned short rows = 24) {
    struct winsize ws {};
    ws.ws_col = cols;
    ws.ws_row = rows;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  int master() const { return master_; }
  int slave() const { return slave_; }
  void closeMaster() {
    close(master_);
    master_ = -1;
  }
  void resize(unsigned short cols, unsigned short rows) {
    struct winsize ws {};
    ws.ws_col = cols;
    ws.ws_row = rows;
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  struct termios mode() const {
    struct termios t {};
    tcgetattr(slave_, &t);
    return t;
  }

  // Reads what the program wrote until it contains `want` (five seconds at most).
  bool waitFor(const std::string& want) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.find(want, from_) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      end - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) return false;
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      out.append(buf, static_cast<std::size_t>(n));
    }
    from_ = out.find(want, from_) + want.size();
    return true;
  }
  void send(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  std::string out;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::size_t from_ = 0;
};

// Runs a form on the pty's terminal side in a thread, as the program would on its own tty.
class Running {
 public:
  Running(Pty& pty, std::vector<std::unique_ptr<Field>> fields)
      : form_(std::move(fields)), thread_([this, &pty] {
          Session session(pty.slave(), pty.slave(), Mode::Terminal);
          result_ = form_.run(session);
        }) {}
  ~Running() {
    if (thread_.joinable()) thread_.join();
  }
  Status result() {
    thread_.join();
    return result_;
  }

 private:
  Form form_;
  Status result_;
  std::thread thread_;
};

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

bool sameMode(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

TEST(WindowSizeTest, ZeroFallsBackTo80x24) {
  Pty zero(0, 0);
  EXPECT_EQ(windowSize(zero.slave()), (Size{80, 24}));
  Pty big(132, 50);
  EXPECT_EQ(windowSize(big.slave()), (Size{132, 50}));
  EXPECT_EQ(windowSize(-1), (Size{80, 24}));
}

TEST(TerminalTest, RawModeIsUndoneInReverse) {
  Pty pty;
  struct termios before = pty.mode();
  {
    auto t = Terminal::open(pty.slave(), pty.slave());
    ASSERT_TRUE(t) << t.error().message();
    struct termios raw = pty.mode();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    // Cursor and paste mode go out with the first frame, in the same write.
    ASSERT_TRUE((*t)->write("frame"));
    ASSERT_TRUE(pty.waitFor("\x1b[?25l\x1b[?2004hframe"));
  }
  EXPECT_TRUE(sameMode(pty.mode(), before));
  // Paste off, then the cursor back: the reverse of how they were switched on.
  EXPECT_TRUE(pty.waitFor("\x1b[?2004l\x1b[?25h"));
  // Taken over and given back before anything was drawn: nothing to switch back.
  {
    auto t = Terminal::open(pty.slave(), pty.slave());
    ASSERT_TRUE(t) << t.error().message();
  }
  EXPECT_TRUE(sameMode(pty.mode(), before));
  ASSERT_TRUE(Terminal::open(pty.slave(), pty.slave()).value()->write("end"));
  EXPECT_TRUE(pty.waitFor("\x1b[?25l\x1b[?2004hend"));
  // The second takeover sent nothing at all: the third's frame follows the first's undoing.
  EXPECT_NE(pty.out.find("\x1b[?2004l\x1b[?25h\x1b[?25l\x1b[?2004hend"), std::string::npos)
      << testing::PrintToString(pty.out);
}

TEST(TerminalTest, TextPrintedAheadGoesOutWithTheFirstFrame) {
  Pty pty;
  {
    auto t = Terminal::open(pty.slave(), pty.slave(), "grid\nrow\n");
    ASSERT_TRUE(t) << t.error().message();
    // In raw mode line feeds go out as they are: the text gets the CR LF that the terminal's
    // own processing gave it before.
    ASSERT_TRUE((*t)->write("frame"));
    ASSERT_TRUE(pty.waitFor("grid\r\nrow\r\n\x1b[?25l\x1b[?2004hframe"));
  }
  // A form that never drew leaves the text all the same.
  {
    auto t = Terminal::open(pty.slave(), pty.slave(), "alone\n");
    ASSERT_TRUE(t) << t.error().message();
  }
  EXPECT_TRUE(pty.waitFor("alone\r\n"));
  // Nor is it lost when the terminal cannot be taken over.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(Terminal::open(fds[0], pty.slave(), "kept\n"));
  EXPECT_TRUE(pty.waitFor("kept\r\n"));
  close(fds[0]);
  close(fds[1]);
}

TEST(SignalWatchTest, CaughtSignalsComeOutOfThePipe) {
  auto w = SignalWatch::start({SIGUSR1, SIGUSR2});
  ASSERT_TRUE(w) << w.error().message();
  EXPECT_EQ((*w)->take(), std::nullopt);
  raise(SIGUSR2);
  raise(SIGUSR1);
  EXPECT_EQ((*w)->take(), SIGUSR2);
  EXPECT_EQ((*w)->take(), SIGUSR1);
  EXPECT_EQ((*w)->take(), std::nullopt);
  EXPECT_TRUE((*w)->watches(SIGUSR1));
  EXPECT_FALSE((*w)->watches(SIGINT));
  // One at a time: a second would steal the handlers' pipe.
  EXPECT_FALSE(SignalWatch::start({SIGUSR1}));
  w->reset();
  EXPECT_TRUE(SignalWatch::start({SIGUSR1}));
}

TEST(SignalWatchTest, IgnoredSignalsStayIgnoredAndOldActionsComeBack) {
  signal(SIGUSR1, SIG_IGN);
  {
    auto w = SignalWatch::start({SIGUSR1, SIGUSR2});
    ASSERT_TRUE(w);
    EXPECT_FALSE((*w)->watches(SIGUSR1));
    raise(SIGUSR1);
    EXPECT_EQ((*w)->take(), std::nullopt);
  }
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGUSR2, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  signal(SIGUSR1, SIG_DFL);
}

TEST(TerminalTest, NotATerminalIsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto t = Terminal::open(fds[0], fds[1]);
  EXPECT_FALSE(t);
  close(fds[0]);
  close(fds[1]);
}

// A terminal another program left non-blocking, whose buffer is full: the write waits for room
// instead of failing, and every byte goes out in order.
TEST(TerminalTest, AFullNonBlockingOutputIsWaitedFor) {
  Pty pty;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  // Filled up to the last byte.
  const std::string chunk(4096, 'f');
  while (write(fds[1], chunk.data(), chunk.size()) > 0) {
  }
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + ",";
  {
    auto t = Terminal::open(pty.slave(), fds[1]);
    ASSERT_TRUE(t);
    EXPECT_TRUE((*t)->write(text));
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  ASSERT_GE(got.size(), text.size());
  EXPECT_NE(got.find(text), std::string::npos) << "bytes lost or out of order";
}

TEST(TerminalFormTest, AnswersAndLeavesNothingBehind) {
  Pty pty;
  struct termios before = pty.mode();
  std::int64_t v = 0;
  Running run(pty, one(Select("Pick a key slot", {{"zero", 0}, {"one", 1}, {"two", 2}}, v)));
  ASSERT_TRUE(pty.waitFor("Pick a key slot")) << pty.out;
  pty.send("\x1b[B");
  ASSERT_TRUE(pty.waitFor("> one")) << pty.out;
  pty.send("\r");
  Status st = run.result();
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(v, 1);
  // Erased from the first row, then paste off and cursor on.
  ASSERT_TRUE(pty.waitFor("\r\x1b[C\x1b[J\r\x1b[K\x1b[?2004l\x1b[?25h"))
      << testing::PrintToString(pty.out);
  EXPECT_TRUE(sameMode(pty.mode(), before));
}

TEST(TerminalFormTest, CtrlCAborts) {
  Pty pty;
  struct termios before = pty.mode();
  std::string v;
  Running run(pty, one(Input("Shell command", "e.g. open -a Firefox", v)));
  ASSERT_TRUE(pty.waitFor("Shell command"));
  pty.send("ls\x03");
  Status st = run.result();
  ASSERT_FALSE(st);
  EXPECT_TRUE(isAbort(st.error()));
  EXPECT_EQ(st.error().message(), "user aborted");
  ASSERT_TRUE(pty.waitFor("\x1b[?25h"));
  EXPECT_TRUE(sameMode(pty.mode(), before));
}

TEST(TerminalFormTest, HangUpIsAnErrorNotAnAnswer) {
  Pty pty;
  bool v = false;
  Running run(pty, one(Confirm("q", v)));
  ASSERT_TRUE(pty.waitFor("Yes"));
  pty.closeMaster();
  Status st = run.result();
  ASSERT_FALSE(st);
  EXPECT_FALSE(isAbort(st.error()));
}

TEST(TerminalFormTest, RedrawsAtTheNewWidthOnWindowChange) {
  Pty pty(80, 24);
  bool v = false;
  Running run(pty, one(Confirm("A question that is rather long", v)));
  ASSERT_TRUE(pty.waitFor("A question that is rather long"));
  pty.resize(10, 24);
  // Only the terminal's own session gets SIGWINCH; here we stand in for it.
  kill(getpid(), SIGWINCH);
  ASSERT_TRUE(pty.waitFor("\r\x1b[C\x1b[J\r\x1b[K")) << testing::PrintToString(pty.out);
  ASSERT_TRUE(pty.waitFor("A questio…\x1b[m\r\n")) << testing::PrintToString(pty.out);
  pty.send("y");
  ASSERT_TRUE(run.result());
  EXPECT_TRUE(v);
}

TEST(TerminalFormTest, LoneEscIsToldFromASequence) {
  Pty pty;
  std::string v;
  Running run(pty, one(Select("Pick", {{"apple", "a"}, {"grape", "g"}}, v)));
  ASSERT_TRUE(pty.waitFor("Pick"));
  pty.send("/g");
  // The list filtered down to grape, its match marked.
  ASSERT_TRUE(pty.waitFor("g\x1b[24mrape")) << testing::PrintToString(pty.out);
  pty.send("\x1b");  // a lone Esc clears the filter once the timeout passed
  ASSERT_TRUE(pty.waitFor("  apple"));
  pty.send("\x1b[A\r");
  ASSERT_TRUE(run.result());
  EXPECT_EQ(v, "a");
}

TEST(TerminalFormTest, KeysTypedAheadGoToTheNextForm) {
  Pty pty;
  std::string first, second;
  bool third = false;
  Status a, b, c;
  std::thread forms([&] {
    Session session(pty.slave(), pty.slave(), Mode::Terminal);
    a = Form(one(Select("First", {{"one", "1"}, {"two", "2"}}, first))).run(session);
    b = Form(one(Input("Second", "", second))).run(session);
    c = Form(one(Confirm("Third", third))).run(session);
  });
  ASSERT_TRUE(pty.waitFor("First"));
  // All three answers in one burst, read by the first form: what follows its Enter, an escape
  // sequence among it, is the others'. (A sequence cut between two reads, on either side of
  // the Esc timeout, is the loop's business: see form_test.cc.)
  pty.send("\x1b[B\rhi\x1b[D\x1b[C!\ry");
  // Each form shows the cursor again when it ends; a lost key would leave one waiting.
  bool ended = true;
  for (int i = 0; i < 3 && ended; ++i) ended = pty.waitFor("\x1b[?25h");
  if (!ended) pty.closeMaster();
  forms.join();
  ASSERT_TRUE(ended) << testing::PrintToString(pty.out);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(first, "2");
  EXPECT_EQ(second, "hi!");
  EXPECT_TRUE(third);
}

// A terminal that sends CR LF for Enter answers one form with it, not the next one too, also
// when the LF comes in a read of its own.
TEST(TerminalFormTest, CrLfIsOneEnterAcrossForms) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "LF read apart" : "CR LF in one read");
    Pty pty;
    std::string first, second;
    Status a, b;
    std::thread forms([&] {
      Session session(pty.slave(), pty.slave(), Mode::Terminal);
      a = Form(one(Select("First", {{"one", "1"}, {"two", "2"}}, first))).run(session);
      b = Form(one(Input("Second", "", second))).run(session);
    });
    ASSERT_TRUE(pty.waitFor("First"));
    pty.send(split ? "\x1b[B\r" : "\x1b[B\r\n");
    bool drawn = pty.waitFor("Second");
    if (drawn && split) pty.send("\n");
    if (drawn) pty.send("x\r");
    bool ended = drawn && pty.waitFor("\x1b[?25h");
    if (!ended) pty.closeMaster();
    forms.join();
    ASSERT_TRUE(ended) << testing::PrintToString(pty.out);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(first, "2");
    EXPECT_EQ(second, "x");
  }
}

// A form in a child process of its own group, the way a shell runs a job, so it can be
// stopped and killed without touching the test.
class Child {
 public:
  explicit Child(Pty& pty) {
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      close(pty.master());
      bool v = false;
      Status st =
          runOn(Form(one(Confirm("Stop and go?", v))), pty.slave(), pty.slave(), Mode::Terminal);
      _exit(!st ? (isAbort(st.error()) ? 3 : 4) : v ? 1 : 0);
    }
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The next change of state: exit, death by a signal, or a stop.
  int wait() {
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, WUNTRACED), pid_);
    if (!WIFSTOPPED(status)) reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

TEST(TerminalSignalTest, EndingSignalsRestoreThenEndTheProcessByThatSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    Pty pty;
    struct termios before = pty.mode();
    Child child(pty);
    ASSERT_TRUE(pty.waitFor("Stop and go?")) << pty.out;
    ASSERT_TRUE(pty.waitFor("ctrl+c quit"));
    kill(child.pid(), sig);
    int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    // The form erased, paste off, the cursor back, and the mode as it was.
    ASSERT_TRUE(pty.waitFor("\r\x1b[C\x1b[J\r\x1b[K\x1b[?2004l\x1b[?25h"))
        << testing::PrintToString(pty.out);
    EXPECT_TRUE(sameMode(pty.mode(), before));
  }
}

TEST(TerminalSignalTest, StopsAndComesBack) {
  // Ctrl+Z as the key it is in raw mode, and SIGTSTP sent from outside.
  for (bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "Ctrl+Z" : "SIGTSTP");
    Pty pty;
    struct termios before = pty.mode();
    Child child(pty);
    ASSERT_TRUE(pty.waitFor("ctrl+c quit"));
    if (byKey) {
      pty.send("\x1a");
    } else {
      kill(child.pid(), SIGTSTP);
    }
    int status = child.wait();
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    ASSERT_TRUE(pty.waitFor("\r\x1b[C\x1b[J\r\x1b[K\x1b[?2004l\x1b[?25h"))
        << testing::PrintToString(pty.out);
    EXPECT_TRUE(sameMode(pty.mode(), before));

    kill(child.pid(), SIGCONT);
    ASSERT_TRUE(pty.waitFor("\x1b[?25l\x1b[?2004h")) << testing::PrintToString(pty.out);
    ASSERT_TRUE(pty.waitFor("Stop and go?")) << testing::PrintToString(pty.out);
    EXPECT_FALSE(pty.mode().c_lflag & ICANON);
    pty.send("y");
    status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(sameMode(pty.mode(), before));
  }
}

}  // namespace
}  // namespace keyloom::tui
