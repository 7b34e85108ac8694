// The built program run as a process with its standard streams on pipes: command line, first-run
// setup, what reaches each stream and the exit status. Every test gets its own temporary HOME.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

struct Options {
  std::vector<std::string> args;
  std::string cwd;
  std::optional<std::string> home, xdg;  // unset when empty optional
  std::string argv0 = KEYLOOM_BIN;
  mode_t umask = 022;
  bool unprivileged = false;            // run as nobody when the tests run as root
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE for the child
};

// Reads both pipes to their end; gives up (and kills the child) after a generous deadline.
Outcome runProgram(const Options& o) {
  int outPipe[2], errPipe[2];
  EXPECT_EQ(::pipe2(outPipe, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);

  std::vector<std::string> argv;
  std::string bin = KEYLOOM_BIN;
  if (o.unprivileged && ::geteuid() == 0) {
    argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", bin};
    bin = "/usr/bin/setpriv";
    argv.back() = o.argv0;
  } else {
    argv = {o.argv0};
  }
  argv.insert(argv.end(), o.args.begin(), o.args.end());
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "TERM=dumb"};
  if (o.home) env.push_back("HOME=" + *o.home);
  if (o.xdg) env.push_back("XDG_CONFIG_HOME=" + *o.xdg);

  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::umask(o.umask);
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
    if (o.fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec: the write fails with EFBIG
      struct rlimit rl {
        *o.fileSizeLimit, *o.fileSizeLimit
      };
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    ::execve(bin.c_str(), cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  Outcome r;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "program did not end; stdout so far:\n" << r.out << "\nstderr:\n" << r.err;
      break;
    }
    int n = ::poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

std::set<std::string> tree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(e.path(), root).string());
  }
  return names;
}

std::string usage(const std::string& program, const std::string& quotedDefault) {
  return "Usage of " + program + ":\n  -config string\n    \tpath to config file (default " +
         quotedDefault + ")\n";
}

class Cli : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/keyloom-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ::chmod(root_.c_str(), 0755);  // nobody must be able to look in
    home_ = root_ + "/home";
    work_ = root_ + "/work";
    fs::create_directory(home_);
    fs::create_directory(work_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  Options opts(std::vector<std::string> args = {}) {
    Options o;
    o.args = std::move(args);
    o.cwd = work_;
    o.home = home_;
    return o;
  }
  std::string defaultDir() const { return home_ + "/.config/keyloom"; }

  std::string root_, home_, work_;
};

TEST_F(Cli, HelpPrintsUsageAndCreatesNothing) {
  std::string quoted = "\"" + defaultDir() + "/config.yaml\"";
  for (std::string flag : {"-h", "-help", "--h", "--help"}) {
    SCOPED_TRACE(flag);
    Outcome r = runProgram(opts({flag}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage(KEYLOOM_BIN, quoted));
    EXPECT_TRUE(tree(root_) == (std::set<std::string>{"home", "work"}));
  }
}

TEST_F(Cli, UsageNamesTheProgramAsInvokedAndQuotesTheDefault) {
  Options o = opts({"-h"});
  o.argv0 = "kl";
  o.xdg = root_ + "/a \"b\"\tc";
  Outcome r = runProgram(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, usage("kl", "\"" + root_ + "/a \\\"b\\\"\\tc/keyloom/config.yaml\""));
}

TEST_F(Cli, CommandLineErrorsExitWithTwoAndCreateNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--verbose=1"}, "flag provided but not defined: -verbose"},
      {{"-config", "a.yaml", "-x"}, "flag provided but not defined: -x"},
      {{"-config"}, "flag needs an argument: -config"},
      {{"--config"}, "flag needs an argument: -config"},
      {{"---config", "a.yaml"}, "bad flag syntax: ---config"},
      {{"-=a.yaml"}, "bad flag syntax: -=a.yaml"},
  };
  std::string quoted = "\"" + defaultDir() + "/config.yaml\"";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome r = runProgram(opts(c.args));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n" + usage(KEYLOOM_BIN, quoted));
    EXPECT_TRUE(tree(root_) == (std::set<std::string>{"home", "work"}));
  }
}

}  // namespace
