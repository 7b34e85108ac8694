// Writing config.yaml through the whole dialogue: an occupied key, special characters, a
// linked or private file, and writes that fail. Every run leaves a file that loads.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "expect_ok.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "steps.h"
#include "support/default_config.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kClosing = "✓ Done — the daemon will auto-reload your config.";
const std::string kRegistry = "modules:\n  git:\n    pull:\n      exec: git pull\n";

// A config whose keys block is followed by another section, as people arrange it by hand.
const std::string kWithKey5 =
    "icons_dir: icons\n"
    "keys:\n"
    "  # the browser\n"
    "  5:\n"
    "    icon: old.png\n"
    "    command: \"firefox\"\n"
    "  7:\n"
    "    icon: mail.png\n"
    "    command: \"thunderbird\"\n"
    "\n"
    "# brightness of the pad\n"
    "brightness: 40\n";

// Line-mode answers for a command key: a key slot is answered by its number; the icons
// folder is empty, so the icon is typed.
std::string commandAnswers(int key, const std::string& command, const std::string& icon) {
  return std::to_string(key) + "\n2\n" + command + "\n" + icon + "\ny\nn\n";
}

class WriteSafetyE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgDir_ + "/modules.yaml", kRegistry);
  }
  void TearDown() override { ::chmod(cfgDir_.c_str(), 0755); }

  static void write(const std::string& path, const std::string& text, mode_t mode = 0644) {
    WizardHome::write(path, text, mode);
  }
  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  Command command(std::vector<std::string> prefix = {}) const {
    return wizard(std::move(prefix), KEYLOOM_BIN, terminalEnv());
  }

  PipeRun run(const std::string& answers, std::vector<std::string> prefix = {}) {
    auto r = runPiped(command(std::move(prefix)), answers);
    EXPECT_OK(r);
    return r ? *r : PipeRun{};
  }

  // The file loads and returns its keys.
  config::KeyMap loadKeys() const {
    auto c = config::Load(cfgPath_);
    EXPECT_TRUE(c) << c.error().message() << "\n" << read(cfgPath_);
    return c && c->Keys ? *c->Keys : config::KeyMap{};
  }

  // The run failed in the write with `why`, and the folder holds the old file alone.
  void expectWriteFailed(const PipeRun& r, std::string_view why, const std::string& old) {
    EXPECT_TRUE(r.status.exited && r.status.code == 1) << r.status.describe() << "\n" << r.err;
    EXPECT_NE(r.err.find("error: write config: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(read(cfgPath_), old);
    EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons", "modules.yaml"}));
  }
};

TEST_F(WriteSafetyE2E, OccupiedKeyIsReplacedWhereItStands) {
  write(cfgPath_, kWithKey5);
  PipeRun r = run(commandAnswers(5, "brave", "web.png"));
  EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
  EXPECT_NE(r.out.find("Key 5 added to config."), std::string::npos) << r.out;
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\n"
            "keys:\n"
            "  # the browser\n"
            "  5:\n"
            "    icon: web.png\n"
            "    command: \"brave\"\n"
            "  7:\n"
            "    icon: mail.png\n"
            "    command: \"thunderbird\"\n"
            "\n"
            "# brightness of the pad\n"
            "brightness: 40\n");
  auto keys = loadKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.at(5).Command, "brave");
  EXPECT_EQ(keys.at(7).Command, "thunderbird");
}

// Through the terminal: the slot list shows key 5 as taken, and choosing it replaces it.
TEST_F(WriteSafetyE2E, OccupiedKeyChosenInTheTerminal) {
  write(cfgPath_, kWithKey5);
  PtyOptions o;
  o.cmd = command();
  o.cols = 100;
  o.rows = 60;
  auto p = PtyProcess::start(std::move(o));
  ASSERT_OK(p);
  std::string down5;
  for (int i = 0; i < 5; ++i) down5 += keyBytes(Key::Down);
  ASSERT_OK(answerSteps(**p, replaceCommandKeySteps(down5, "echo \"it's\" \\done", "web.png")));
  ASSERT_OK((*p)->waitForText(kClosing));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << st->describe() << "\n" << (*p)->describe();
  auto keys = loadKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.at(5).Command, "echo \"it's\" \\done");
  EXPECT_EQ(keys.at(5).Icon, "web.png");
  EXPECT_NE(read(cfgPath_).find("    command: \"echo \\\"it's\\\" \\\\done\"\n"), std::string::npos)
      << read(cfgPath_);
}

TEST_F(WriteSafetyE2E, QuotesAndBackslashesReadBackAsTyped) {
  write(cfgPath_, "icons_dir: icons\n\nkeys: {}\n");
  const std::string typed = R"(printf "%s\n" 'a b' C:\tmp "\"")";
  PipeRun r = run(commandAnswers(3, typed, "#tag.png"));
  EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\n\nkeys:\n  3:\n    icon: \"#tag.png\"\n"
            "    command: \"printf \\\"%s\\\\n\\\" 'a b' C:\\\\tmp \\\"\\\\\\\"\\\"\"\n");
  auto keys = loadKeys();
  ASSERT_TRUE(keys.contains(3));
  EXPECT_EQ(keys.at(3).Command, typed);
  EXPECT_EQ(keys.at(3).Icon, "#tag.png");
}

TEST_F(WriteSafetyE2E, SymlinkedConfigStaysALink) {
  fs::create_directory(root_ + "/dotfiles");
  const std::string real = root_ + "/dotfiles/keyloom.yaml";
  write(real, "icons_dir: icons\n\nkeys: {}\n", 0600);
  fs::create_symlink("../dotfiles/keyloom.yaml", cfgPath_);
  PipeRun r = run(commandAnswers(5, "open -a Firefox", "myicon.png"));
  EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
  EXPECT_TRUE(fs::is_symlink(cfgPath_));
  EXPECT_EQ(read(real),
            "icons_dir: icons\n\nkeys:\n  5:\n    icon: myicon.png\n"
            "    command: \"open -a Firefox\"\n");
  EXPECT_EQ(modeOf(real), 0600u);
  EXPECT_TRUE(loadKeys().contains(5));
}

TEST_F(WriteSafetyE2E, PrivateConfigStaysPrivate) {
  write(cfgPath_, "icons_dir: icons\n\nkeys: {}\n", 0600);
  PipeRun r = run(commandAnswers(1, "ls", "a.png"));
  EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
  EXPECT_EQ(modeOf(cfgPath_), 0600u);
  EXPECT_TRUE(loadKeys().contains(1));
  EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons", "modules.yaml"}));
}

// A file-size limit below the new text's size: the write fails, the old file stays whole.
TEST_F(WriteSafetyE2E, FailedWriteUnderASizeLimitLeavesTheOldFile) {
  const std::string old = "icons_dir: icons\n\nkeys: {}\n";
  write(cfgPath_, old);
  PipeRun r = run(commandAnswers(5, std::string(200, 'x'), "a.png"),
                  {"/usr/bin/prlimit", "--fsize=100", "--"});
  expectWriteFailed(r, "file too large", old);
  loadKeys();
}

// The folder takes no new file: a writable config is rewritten in place, a read-only one is
// left as it was.
TEST_F(WriteSafetyE2E, ReadOnlyFolder) {
  struct Case {
    const char* name;
    bool fileWritable;
  };
  for (const Case c : {Case{"writable file", true}, Case{"read-only file", false}}) {
    SCOPED_TRACE(c.name);
    ::chmod(cfgDir_.c_str(), 0755);
    const std::string old = "icons_dir: icons\n\nkeys: {}\n";
    write(cfgPath_, old, 0644);
    if (::geteuid() == 0) {
      // The folder stays root's; the unprivileged run owns the file or not.
      ASSERT_EQ(::chown(cfgPath_.c_str(), c.fileWritable ? 65534 : 0, 0), 0);
    } else {
      ASSERT_EQ(::chmod(cfgDir_.c_str(), 0555), 0);
      if (!c.fileWritable) {
        ASSERT_EQ(::chmod(cfgPath_.c_str(), 0444), 0);
      }
    }
    PipeRun r = run(commandAnswers(2, "ls", "a.png"), asNobody());
    if (c.fileWritable) {
      EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
      EXPECT_EQ(read(cfgPath_),
                "icons_dir: icons\n\nkeys:\n  2:\n    icon: a.png\n    command: \"ls\"\n");
    } else {
      expectWriteFailed(r, "permission denied", old);
    }
    loadKeys();
  }
}

// A file the writer cannot change soundly is refused with the reason, and left as it was.
TEST_F(WriteSafetyE2E, RefusalSaysTheFileWasLeftUnchanged) {
  const std::string old =
      "shared: &keys\n  1:\n    icon: a.png\n    command: \"ls\"\nkeys: *keys\n";
  write(cfgPath_, old);
  PipeRun r = run(commandAnswers(5, "ls", "a.png"));
  expectWriteFailed(r, "write config: key 5 not written, the file was left unchanged: ", old);
}

// A wizard started on the file and brought to "Write this key to config?" for a command key.
std::unique_ptr<PipeProcess> startAtConfirm(const Command& cmd, int key,
                                            const std::string& command) {
  auto p = PipeProcess::start(cmd);
  EXPECT_OK(p);
  if (!p) return nullptr;
  EXPECT_OK((*p)->write(std::to_string(key) + "\n2\n" + command + "\nicon.png\n"));
  EXPECT_OK((*p)->waitForStderr("Write this key to config?"));
  return std::move(*p);
}

// Two wizards confirm at the same instant, round after round: neither loses the other's key.
TEST_F(WriteSafetyE2E, TwoWizardsAtOnceKeepBothKeys) {
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write(cfgPath_, test::defaultConfig("icons"));
    auto a = startAtConfirm(command(), 10, "ten");
    auto b = startAtConfirm(command(), 20, "twenty");
    ASSERT_TRUE(a && b);
    ASSERT_OK(a->write("y\nn\n"));
    ASSERT_OK(b->write("y\nn\n"));
    for (auto* p : {a.get(), b.get()}) {
      auto st = p->waitExit();
      ASSERT_OK(st);
      EXPECT_TRUE(st->success()) << st->describe() << "\n" << p->err();
    }
    auto keys = loadKeys();
    EXPECT_TRUE(keys.contains(10)) << read(cfgPath_);
    EXPECT_TRUE(keys.contains(20)) << read(cfgPath_);
    EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons", "modules.yaml"}));
    if (HasFailure()) break;
  }
}

// Names created in a folder, as they appear.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Waits until a name that begins with `prefix` is created.
  bool waitForCreated(std::string_view prefix, Millis timeout = kDefaultTimeout) {
    const auto deadline = Clock::now() + timeout;
    alignas(inotify_event) char buf[4096];
    while (fd_ >= 0 && Clock::now() < deadline) {
      pollfd pfd{fd_, POLLIN, 0};
      auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
      if (::poll(&pfd, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) continue;
      ssize_t n = ::read(fd_, buf, sizeof buf);
      for (ssize_t i = 0; i < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
        if (ev->len > 0 && std::string_view(ev->name).starts_with(prefix)) return true;
        i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    return false;
  }

 private:
  int fd_;
};

// INT or TERM at two moments: as the answer arrives (before, during or after the write), and
// as the new file gets its temporary name just before the rename. Whatever the moment, the file
// is the old one or the new one, whole, with no temporary file beside it; a stop that arrives
// during the write lets it finish.
TEST_F(WriteSafetyE2E, StopSignalsDuringTheWriteLeaveAWholeFileAndNoTemporary) {
  // A large file makes the write take long enough to be hit now and then.
  std::string big = test::defaultConfigHead("icons") + "keys:\n";
  for (int i = 100; big.size() < (1u << 18); ++i) {
    big += "  " + std::to_string(i) + ":\n    icon: a.png\n    command: \"echo\"\n";
  }
  enum class Moment { AsTheAnswerArrives, AsTheTemporaryFileIsNamed };
  for (int sig : {SIGINT, SIGTERM}) {
    for (Moment moment : {Moment::AsTheAnswerArrives, Moment::AsTheTemporaryFileIsNamed}) {
      for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(std::string(strsignal(sig)) +
                     (moment == Moment::AsTheAnswerArrives ? ", as the answer arrives"
                                                           : ", as the temporary file is named") +
                     ", round " + std::to_string(round));
        write(cfgPath_, big);
        auto p = startAtConfirm(command(), 5, "five");
        ASSERT_TRUE(p);
        FolderWatch watch(cfgDir_);
        ASSERT_OK(p->write("y\nn\n"));
        if (moment == Moment::AsTheTemporaryFileIsNamed) {
          ASSERT_TRUE(watch.waitForCreated(".config.yaml.tmp-")) << p->err();
        }
        ASSERT_OK(p->signal(sig));
        auto st = p->waitExit();
        ASSERT_OK(st);
        const std::string now = read(cfgPath_);
        if (now == big) {
          EXPECT_TRUE(moment == Moment::AsTheAnswerArrives) << "the write was undone by the signal";
          // Stopped before the write: by the signal, or by the abort that INT is in a prompt.
          EXPECT_TRUE(st->killedBy(sig) || (st->exited && st->code == 1)) << st->describe() << "\n"
                                                                          << p->err();
        } else {
          auto keys = loadKeys();
          EXPECT_TRUE(keys.contains(5) && keys.contains(100)) << "a file neither old nor new";
          EXPECT_TRUE(st->killedBy(sig) || st->success()) << st->describe() << "\n" << p->err();
        }
        EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons", "modules.yaml"}));
      }
    }
  }
}

// The user picks key 10, shown free, and meanwhile another program adds key 10: nothing is
// written and the error says so. An edit to another key meanwhile is kept, as always.
TEST_F(WriteSafetyE2E, SlotChangedWhileTheDialogueRan) {
  struct Case {
    const char* name;
    std::string meanwhile;  // the file as another program leaves it
    bool written;
  };
  const std::string head = test::defaultConfigHead("icons");
  const Case cases[] = {
      {"key 10 added", head + "keys:\n  10:\n    icon: theirs.png\n    command: \"theirs\"\n",
       false},
      {"key 3 added", head + "keys:\n  3:\n    icon: theirs.png\n    command: \"theirs\"\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, test::defaultConfig("icons"));
    auto p = startAtConfirm(command(), 10, "mine");
    ASSERT_TRUE(p);
    write(cfgPath_, c.meanwhile);
    // Write, then no to writing anyway when asked, then no other key.
    ASSERT_OK(p->write(c.written ? "y\nn\n" : "y\nn\nn\n"));
    auto st = p->waitExit();
    ASSERT_OK(st);
    if (c.written) {
      EXPECT_TRUE(st->success()) << st->describe() << "\n" << p->err();
      EXPECT_EQ(read(cfgPath_), c.meanwhile + "  10:\n    icon: icon.png\n    command: \"mine\"\n");
    } else {
      // Asked whether to write anyway, and answered no: skipped, and the run goes on.
      EXPECT_TRUE(st->success()) << st->describe() << "\n" << p->err();
      EXPECT_NE(p->err().find("  config.yaml changed while the dialogue ran:\n"
                              "  key 10 was added: theirs, icon theirs.png\n"
                              "Write this key anyway? [y/N]: n\n"),
                std::string::npos)
          << p->err();
      EXPECT_NE(p->out().find("  Skipped.\n"), std::string::npos) << p->out();
      EXPECT_EQ(read(cfgPath_), c.meanwhile);
    }
    EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons", "modules.yaml"}));
  }
}

// What another program leaves in the configuration's place while the user answers the
// dialogue: the write after "y" refuses it with a clear message and nothing is lost, never a
// wait or a success over an emptied file.
TEST_F(WriteSafetyE2E, FileReplacedWhileTheDialogueRan) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    std::string err;  // after "error: write config: "
  };
  const std::string old = test::defaultConfig("icons");
  const Case cases[] = {
      {"a named pipe",
       [&] {
         fs::remove(cfgPath_);
         ASSERT_EQ(::mkfifo(cfgPath_.c_str(), 0644), 0);
       },
       "read config: open " + cfgPath_ + ": not a regular file but a named pipe"},
      {"made read-only", [&] { ::chmod(cfgPath_.c_str(), 0444); },
       "write " + cfgPath_ +
           ": the file is read-only (mode 0444); give its owner write permission to change it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(cfgPath_);
    write(cfgPath_, old);
    auto p = startAtConfirm(command(), 10, "mine");
    ASSERT_TRUE(p);
    struct stat before {};
    c.meanwhile();
    ::stat(cfgPath_.c_str(), &before);
    const std::string left = S_ISREG(before.st_mode) ? read(cfgPath_) : "";
    ASSERT_OK(p->write("y\nn\n"));
    auto st = p->waitExit();
    ASSERT_OK(st);
    EXPECT_TRUE(st->exited && st->code == 1) << st->describe() << "\n" << p->err();
    EXPECT_NE(p->err().find("error: write config: " + c.err + "\n"), std::string::npos) << p->err();
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(read(cfgPath_), left);
    }
    EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons", "modules.yaml"}));
  }
}

// An editor that has emptied the file and not written yet: the write is not made over the empty
// file; the user is asked, and a no leaves the file as the editor has it.
TEST_F(WriteSafetyE2E, FileEmptiedWhileTheDialogueRanIsAsked) {
  write(cfgPath_, test::defaultConfig("icons"));
  auto p = startAtConfirm(command(), 10, "mine");
  ASSERT_TRUE(p);
  write(cfgPath_, "");
  ASSERT_OK(p->write("y\nn\nn\n"));
  auto st = p->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->exited && st->code == 0) << st->describe() << "\n" << p->err();
  EXPECT_NE(
      p->err().find("  everything in the file was removed\nWrite this key anyway? [y/N]: n\n"),
      std::string::npos)
      << p->err();
  EXPECT_NE(p->out().find("  Skipped.\n"), std::string::npos) << p->out();
  EXPECT_EQ(read(cfgPath_), "");
  EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons", "modules.yaml"}));
}

}  // namespace
}  // namespace keyloom::e2e
