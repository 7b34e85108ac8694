// One confirmed write with each of its system calls failed in turn by strace's fault injection:
// every write, sync, rename, truncation and close, with "no space left", an I/O error (once,
// and from then on) and an interrupt. Each run must end with the old text or the new one whole
// as the daemon reads it, no file left beside the configuration, and a report that says what
// happened.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/entry_placement.h"
#include "expect_ok.h"
#include "pipe_process.h"
#include "support/default_config.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

const std::string kOld = test::defaultConfigHead("icons") +
                         "keys:\n"
                         "  1:\n"
                         "    icon: one.png\n"
                         "    command: \"echo one\"\n"
                         "  # the last key\n"
                         "  2:\n"
                         "    icon: two.png\n"
                         "    command: \"echo two\"\n";

// The calls that put the text on disk, by the names strace knows them.
const std::vector<std::string> kCalls = {"write",  "pwrite64", "fsync",     "fdatasync",
                                         "rename", "renameat", "renameat2", "ftruncate",
                                         "close",  "linkat",   "link"};

bool straceWorks() {
  Command c;
  c.argv = {"/usr/bin/strace", "-qq", "-o", "/dev/null", "/bin/true"};
  auto r = runPiped(c, "");
  return r && r->status.success();
}

class FaultInjectionE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    if (!straceWorks())
      GTEST_SKIP() << "strace cannot trace here (scripts/install-deps installs it)";
    ASSERT_OK(makeHome());
    stateDir_ = root_ + "/state";
    ASSERT_EQ(::mkdir(stateDir_.c_str(), 0777), 0);
    ::chmod(stateDir_.c_str(), 01777);
  }

  // The in-place path: a folder that takes no new file, as nobody, with the file nobody's own.
  void inPlace() {
    ASSERT_EQ(::geteuid(), 0u) << "the in-place runs need root to close the folder";
    inPlace_ = true;
  }

  void reset() {
    ::chmod(cfgDir_.c_str(), 0755);
    write(cfgPath_, kOld, 0644);
    if (inPlace_) {
      ASSERT_EQ(::chown(cfgPath_.c_str(), 65534, 65534), 0);
    }
  }

  Command under(std::vector<std::string> strace) const {
    Command c;
    c.argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null"};
    if (inPlace_) c.argv.insert(c.argv.end(), {"-u", "nobody"});
    c.argv.insert(c.argv.end(), strace.begin(), strace.end());
    c.argv.insert(c.argv.end(),
                  {PROGRAMS_DIR "/write_key", cfgPath_, std::to_string(key_.Index), key_.Command});
    // LeakSanitizer cannot run under a tracer; the sanitized build's other checks still do.
    c.env = {"XDG_STATE_HOME=" + stateDir_, "HOME=" + home_, "ASAN_OPTIONS=detect_leaks=0"};
    return c;
  }

  // Which occurrences of each call belong to the write, in a run without faults: those after
  // the program's mark (a getppid call), after `first` of them before it.
  struct Occurrences {
    int first = 0;  // made before the write began
    int count = 0;  // made by the write
  };
  std::map<std::string, Occurrences> writeCalls() {
    reset();
    const std::string log = root_ + "/calls.log";
    std::string calls = "getppid";
    for (const auto& c : kCalls) calls += "," + c;
    Command c = under({"-e", "trace=" + calls});
    c.argv[4] = log;
    auto r = runPiped(c, "");
    EXPECT_OK(r);
    EXPECT_TRUE(r && r->status.success()) << (r ? r->err : "");
    std::map<std::string, Occurrences> out;
    bool writing = false;
    std::istringstream lines(read(log));
    for (std::string line; std::getline(lines, line);) {
      // "PID name(args) = result", or "name(args) = result"
      std::size_t start = line.find_first_not_of("0123456789 ");
      std::size_t paren = line.find('(', start);
      if (start == std::string::npos || paren == std::string::npos) continue;
      const std::string name = line.substr(start, paren - start);
      if (name == "getppid") {
        writing = true;
        continue;
      }
      ++(writing ? out[name].count : out[name].first);
    }
    std::erase_if(out, [](const auto& kv) { return kv.second.count == 0; });
    return out;
  }

  std::string daemonReads(const std::string& file) {
    Command c;
    c.argv = {PROGRAMS_DIR "/daemon_read", file};
    auto r = runPiped(c, "");
    EXPECT_OK(r);
    if (!r) return "<no judge>";
    return r->status.success() ? r->out : "<the daemon cannot read it: " + r->err + ">";
  }

  // The key written: a new one makes the text longer at its end, a shorter command for key 1
  // shorter, a longer one longer from the middle on.
  void runEveryFault(std::int64_t key, const std::string& command) {
    key_.Index = key;
    key_.Icon = "icon.png";
    key_.Command = command;
    auto placed = config::placeKeyEntry(kOld, key_, cfgPath_);
    ASSERT_TRUE(placed) << placed.error().message();
    const std::string newText = *placed;
    const std::string expectedNew = [&] {
      const std::string file = root_ + "/new.yaml";
      write(file, newText);
      return daemonReads(file);
    }();
    const std::string expectedOld = [&] {
      const std::string file = root_ + "/old.yaml";
      write(file, kOld);
      return daemonReads(file);
    }();
    const auto calls = writeCalls();
    ASSERT_GT(calls.count("close"), 0u);
    ASSERT_GT(calls.count(inPlace_ ? "pwrite64" : "rename"), 0u);
    if (inPlace_ && newText.size() < kOld.size()) {
      ASSERT_GT(calls.count("ftruncate"), 0u);
    }
    struct Fault {
      const char* error;
      const char* message;
      bool persistent;
    };
    const Fault faults[] = {{"ENOSPC", "no space left on device", false},
                            {"EIO", "input/output error", false},
                            {"EIO", "input/output error", true},
                            {"EINTR", "", false}};
    for (const auto& [call, at] : calls) {
      for (int n = at.first + 1; n <= at.first + at.count; ++n) {
        for (const auto& f : faults) {
          const std::string inject = "inject=" + call + ":error=" + f.error +
                                     ":when=" + std::to_string(n) + (f.persistent ? "+" : "");
          SCOPED_TRACE(inject);
          reset();
          auto r = runPiped(under({"-e", "trace=" + call, "-e", inject}), "");
          ASSERT_OK(r);
          const std::string reads = daemonReads(cfgPath_);
          EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons"}));
          if (r->status.success()) {
            EXPECT_EQ(r->err, "written\n");
            EXPECT_EQ(reads, expectedNew) << read(cfgPath_);
            EXPECT_EQ(read(cfgPath_), newText);
          } else {
            EXPECT_TRUE(r->status.exited && r->status.code == 1) << r->status.describe();
            EXPECT_TRUE(r->err.starts_with("error: ")) << r->err;
            EXPECT_NE(r->err.find(f.message), std::string::npos) << r->err;
            // An interrupted call is made again, never reported.
            EXPECT_NE(std::string(f.error), "EINTR") << r->err;
            EXPECT_EQ(reads, expectedOld) << read(cfgPath_);
            EXPECT_EQ(read(cfgPath_), kOld);
          }
        }
      }
    }
  }

  bool inPlace_ = false;
  config::keyEntry key_;
  std::string stateDir_;
};

// The write in place went through, its sync failed, and so did every write that would have put
// the old text back (key 1 changes in the middle of the file): the error names the copy of the
// old text it kept.
TEST_F(FaultInjectionE2E, OldTextKeptWhenItCannotBePutBack) {
  inPlace();
  key_.Index = 1;
  key_.Icon = "icon.png";
  key_.Command = "a longer command than before";
  const auto calls = writeCalls();
  ASSERT_GT(calls.count("fsync"), 0u);
  ASSERT_GT(calls.count("pwrite64"), 0u);
  reset();
  auto r = runPiped(
      under({"-e", "trace=fsync,pwrite64", "-e",
             "inject=fsync:error=EIO:when=" + std::to_string(calls.at("fsync").first + 1), "-e",
             "inject=pwrite64:error=EIO:when=" + std::to_string(calls.at("pwrite64").first + 2) +
                 "+"}),
      "");
  ASSERT_OK(r);
  EXPECT_TRUE(r->status.exited && r->status.code == 1) << r->status.describe();
  const std::string kept = "its old text is kept in " + stateDir_ + "/keyloom/config.yaml.old-";
  const std::size_t at = r->err.find(kept);
  ASSERT_NE(at, std::string::npos) << r->err;
  EXPECT_TRUE(r->err.starts_with("error: write config: ")) << r->err;
  EXPECT_NE(r->err.find("input/output error"), std::string::npos) << r->err;
  const std::size_t from = at + std::string("its old text is kept in ").size();
  const std::string name = r->err.substr(from, r->err.find(": ", from) - from);
  EXPECT_EQ(read(name), kOld) << name;
  EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"config.yaml", "icons"}));
}

TEST_F(FaultInjectionE2E, EveryCallOfTheRenameFailedInTurn) {
  runEveryFault(10, "ten");
  runEveryFault(1, "1");
}

TEST_F(FaultInjectionE2E, EveryCallOfTheRewriteInPlaceFailedInTurn) {
  inPlace();
  runEveryFault(10, "ten");
  runEveryFault(1, "1");
  runEveryFault(1, "a longer command than before");
}

}  // namespace
}  // namespace keyloom::e2e
