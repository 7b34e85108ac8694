// A backup before every write, and -undo putting the last one back: after adds, replacements
// and removals, never over an outside edit, and in turn with another writer holding the lock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "expect_ok.h"
#include "pipe_process.h"
#include "support/default_config.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Line-mode answers that add a command key to a slot (the icons folder is empty, so the icon is
// typed), then end the run.
std::string addKey(int key, const std::string& command) {
  return std::to_string(key) + "\n2\n" + command + "\nicon.png\ny\nn\n";
}

class UndoE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    original_ = test::defaultConfig("icons");
    write(cfgPath_, original_);
    backups_ = home_ + "/.local/state/keyloom/backups";
  }

  PipeRun run(const std::string& answers, std::vector<std::string> env = {}) {
    std::vector<std::string> all = terminalEnv();
    all.insert(all.end(), env.begin(), env.end());
    auto r = runPiped(wizard({}, KEYLOOM_BIN, all), answers);
    EXPECT_OK(r);
    return r ? *r : PipeRun{};
  }

  PipeRun undo(std::vector<std::string> env = {}, std::vector<std::string> prefix = {}) {
    std::vector<std::string> all = terminalEnv();
    all.insert(all.end(), env.begin(), env.end());
    Command c = wizard(std::move(prefix), KEYLOOM_BIN, all);
    c.argv.push_back("-undo");
    auto r = runPiped(c, "");
    EXPECT_OK(r);
    return r ? *r : PipeRun{};
  }

  std::vector<std::string> backupFiles(const std::string& folder) const {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string original_;
  std::string backups_;
};

TEST_F(UndoE2E, EveryWriteKeepsAPrivateBackupOfTheOldText) {
  PipeRun r = run(addKey(5, "firefox"));
  ASSERT_TRUE(r.status.success()) << r.err;
  const std::string afterAdd = read(cfgPath_);
  EXPECT_EQ(modeOf(home_ + "/.local/state/keyloom/backups"), 0700u);
  auto files = backupFiles(backups_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(modeOf(files[0]), 0600u);
  EXPECT_EQ(read(files[0]), original_);
  // Which configuration: its path, readable in the name.
  EXPECT_NE(files[0].find("cfg_config.yaml."), std::string::npos) << files[0];

  // Replacing key 5 keeps the text with the old key 5.
  r = run(addKey(5, "chromium"));
  ASSERT_TRUE(r.status.success()) << r.err;
  files = backupFiles(backups_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(read(files[1]), afterAdd);
}

TEST_F(UndoE2E, TheLastTwentyBackupsOfAFileAreKept) {
  std::string answers;
  for (int i = 0; i < 23; ++i) {
    answers += std::to_string(i) + "\n2\necho " + std::to_string(i) + "\nicon.png\ny\n";
    answers += i < 22 ? "y\n" : "n\n";  // Add another key?
  }
  PipeRun r = run(answers);
  ASSERT_TRUE(r.status.success()) << r.err;
  auto files = backupFiles(backups_);
  ASSERT_EQ(files.size(), 20u);
  // The oldest three went: the newest holds the file before the 23rd write.
  EXPECT_NE(read(files.back()).find("echo 21"), std::string::npos);
  EXPECT_EQ(read(files.back()).find("echo 22"), std::string::npos);
}

TEST_F(UndoE2E, TheStateHomeIsFollowed) {
  PipeRun r = run(addKey(5, "firefox"), {"XDG_STATE_HOME=" + root_ + "/state"});
  ASSERT_TRUE(r.status.success()) << r.err;
  EXPECT_EQ(backupFiles(root_ + "/state/keyloom/backups").size(), 1u);
  EXPECT_FALSE(fs::exists(home_ + "/.local"));
  // An empty XDG_STATE_HOME counts as unset.
  r = run(addKey(6, "mail"), {"XDG_STATE_HOME="});
  ASSERT_TRUE(r.status.success()) << r.err;
  EXPECT_EQ(backupFiles(backups_).size(), 1u);
}

TEST_F(UndoE2E, AFolderThatCannotBeMadeWarnsAndTheWriteGoesOn) {
  write(home_ + "/.local", "a file where the state folder would be\n");
  PipeRun r = run(addKey(5, "firefox"));
  ASSERT_TRUE(r.status.success()) << r.err;
  EXPECT_NE(
      r.err.find("warning: no backup was kept: mkdir " + home_ + "/.local: not a directory\n"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("  ✓ Key 5 added to config.\n"), std::string::npos) << r.out;
  EXPECT_NE(read(cfgPath_).find("firefox"), std::string::npos);
}

TEST_F(UndoE2E, UndoStepsBackThroughTheWritesOneByOne) {
  ASSERT_TRUE(run(addKey(5, "firefox")).status.success());
  const std::string withFive = read(cfgPath_);
  ASSERT_TRUE(run(addKey(6, "thunderbird")).status.success());
  ASSERT_NE(read(cfgPath_), withFive);

  PipeRun u = undo();
  EXPECT_TRUE(u.status.success()) << u.err;
  EXPECT_EQ(read(cfgPath_), withFive);
  EXPECT_TRUE(u.out.starts_with("Restored " + cfgPath_ + " as it was before the write of "))
      << u.out;
  EXPECT_TRUE(u.out.ends_with(" UTC.\n")) << u.out;
  EXPECT_EQ(u.err, "");
  EXPECT_EQ(backupFiles(backups_).size(), 1u);

  u = undo();
  EXPECT_TRUE(u.status.success()) << u.err;
  EXPECT_EQ(read(cfgPath_), original_);
  EXPECT_TRUE(backupFiles(backups_).empty());

  // Nothing left: the undo itself kept no backup.
  u = undo();
  EXPECT_EQ(u.status.code, 1);
  EXPECT_EQ(u.err,
            "error: nothing to undo: no backup of " + cfgPath_ + " is kept in " + backups_ + "\n");
  EXPECT_EQ(u.out, "");
  EXPECT_EQ(read(cfgPath_), original_);
}

// LeakSanitizer cannot run under a tracer; the sanitized build's other checks still do.
const std::string kUntraced = "ASAN_OPTIONS=detect_leaks=0";

// Every removal of a file failing, as in a folder that takes none: strace's fault injection.
std::vector<std::string> failingRemovals() {
  return {"/usr/bin/strace",
          "-f",
          "-qq",
          "-o",
          "/dev/null",
          "-e",
          "inject=unlink,unlinkat:error=EACCES"};
}

TEST_F(UndoE2E, AnUndoWhoseBackupStayedListedIsNotTakenForAnOutsideEdit) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  ASSERT_TRUE(run(addKey(5, "firefox")).status.success());
  PipeRun u = undo({kUntraced}, failingRemovals());
  EXPECT_TRUE(u.status.success()) << u.err;
  EXPECT_EQ(read(cfgPath_), original_);
  const auto kept = backupFiles(backups_);
  ASSERT_EQ(kept.size(), 1u);
  // The replace's second name stayed too, and is told of first.
  EXPECT_TRUE(u.err.starts_with("warning: could not remove " + cfgDir_ + "/.config.yaml.tmp-"))
      << u.err;
  EXPECT_NE(u.err.find("\nwarning: the backup " + kept[0] + " could not be taken off the list"),
            std::string::npos)
      << u.err;

  u = undo();
  EXPECT_EQ(u.status.code, 1);
  EXPECT_EQ(u.err, "error: nothing was restored: the last undo put " + cfgPath_ +
                       " back but could not take " + kept[0] + " off the list\n");
  EXPECT_EQ(read(cfgPath_), original_);
}

TEST_F(UndoE2E, ASecondNameThatCouldNotBeRemovedIsToldOfAndGoesWithTheNextWrite) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  std::vector<std::string> all = terminalEnv();
  all.push_back(kUntraced);
  auto r = runPiped(wizard(failingRemovals(), KEYLOOM_BIN, all), addKey(5, "firefox"));
  ASSERT_OK(r);
  EXPECT_TRUE(r->status.success()) << r->err;
  EXPECT_NE(r->out.find("  ✓ Key 5 added to config.\n"), std::string::npos) << r->out;
  std::vector<std::string> left;
  for (const auto& name : namesInCfgDir()) {
    if (name.starts_with(".config.yaml.tmp-")) left.push_back(name);
  }
  ASSERT_EQ(left.size(), 1u) << r->err;
  EXPECT_NE(r->err.find("warning: could not remove " + cfgDir_ + "/" + left[0] + ": "),
            std::string::npos)
      << r->err;
  EXPECT_NE(read(cfgPath_).find("firefox"), std::string::npos);

  ASSERT_TRUE(run(addKey(6, "thunderbird")).status.success());
  for (const auto& name : namesInCfgDir()) EXPECT_FALSE(name.starts_with(".config.yaml.tmp-"));
}

TEST_F(UndoE2E, UndoAfterARemoval) {
  ASSERT_TRUE(run(addKey(5, "firefox")).status.success());
  const std::string withFive = read(cfgPath_);
  PipeRun r = run("d 5\ny\nn\n");
  ASSERT_TRUE(r.status.success()) << r.err;
  EXPECT_EQ(read(cfgPath_), original_);
  PipeRun u = undo();
  EXPECT_TRUE(u.status.success()) << u.err;
  EXPECT_EQ(read(cfgPath_), withFive);
}

TEST_F(UndoE2E, AnOutsideEditIsNeverOverwritten) {
  ASSERT_TRUE(run(addKey(5, "firefox")).status.success());
  const std::string edited = read(cfgPath_) + "# a note made by hand\n";
  write(cfgPath_, edited);
  PipeRun u = undo();
  EXPECT_EQ(u.status.code, 1);
  auto files = backupFiles(backups_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(u.err.starts_with("error: " + cfgPath_ +
                                " was changed since the wizard's last write to it ("))
      << u.err;
  EXPECT_TRUE(u.err.ends_with("), so nothing was restored; the text from before that write is in " +
                              files[0] + "\n"))
      << u.err;
  EXPECT_EQ(read(cfgPath_), edited);
  EXPECT_EQ(read(files[0]), original_);
}

TEST_F(UndoE2E, NothingToUndoCreatesNothing) {
  fs::remove(cfgPath_);
  PipeRun u = undo();
  EXPECT_EQ(u.status.code, 1);
  EXPECT_EQ(u.err,
            "error: nothing to undo: no backup of " + cfgPath_ + " is kept in " + backups_ + "\n");
  // No first-run setup: no configuration, no registry, no state folder.
  EXPECT_EQ(namesInCfgDir(), (std::set<std::string>{"icons"}));
  EXPECT_FALSE(fs::exists(home_ + "/.local"));
}

TEST_F(UndoE2E, ALinkedConfigIsTheFileItPointsTo) {
  ASSERT_TRUE(run(addKey(5, "firefox")).status.success());
  // The same file through a link is the same file's backups.
  const std::string link = root_ + "/link.yaml";
  ASSERT_EQ(::symlink(cfgPath_.c_str(), link.c_str()), 0);
  Command c = wizard({}, KEYLOOM_BIN, terminalEnv());
  c.argv = {KEYLOOM_BIN, "--undo", "-config=" + link};
  auto u = runPiped(c, "");
  ASSERT_OK(u);
  EXPECT_TRUE(u->status.success()) << u->err;
  EXPECT_EQ(read(cfgPath_), original_);
  EXPECT_TRUE(fs::is_symlink(link));
}

// Whether `pid` has `path` open: while the test holds the file's lock, the undo can have got
// no further than opening it.
bool holdsOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (fs::read_symlink(e.path(), ec) == path) return true;
  }
  return false;
}

TEST_F(UndoE2E, UndoWaitsForAWriterHoldingTheLockAndJudgesWhatItLeft) {
  ASSERT_TRUE(run(addKey(5, "firefox")).status.success());
  const std::string afterWrite = read(cfgPath_);
  // Another writer holds the file's lock, as a wizard does from its read to its replace.
  const int fd = ::open(cfgPath_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Command c = wizard({}, KEYLOOM_BIN, terminalEnv());
  c.argv.push_back("-undo");
  auto p = PipeProcess::start(c);
  ASSERT_OK(p);
  const auto deadline = Clock::now() + kDefaultTimeout;
  bool opened = false;
  while (!(opened = holdsOpen((*p)->pid(), cfgPath_)) && Clock::now() < deadline) {
    ::usleep(1000);  // polling /proc, not waiting for a time to pass
  }
  // Seen once is enough: the undo may open the file more than once on its way to the lock.
  ASSERT_TRUE(opened) << "the undo never opened the file";
  // The writer saves, in place, then lets go: the undo must judge the file it left.
  const std::string edited = afterWrite + "# saved by the other writer\n";
  ASSERT_EQ(::pwrite(fd, edited.data(), edited.size(), 0), static_cast<ssize_t>(edited.size()));
  ASSERT_EQ(::flock(fd, LOCK_UN), 0);
  ::close(fd);
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 1) << (*p)->err();
  EXPECT_NE((*p)->err().find("was changed since the wizard's last write"), std::string::npos)
      << (*p)->err();
  EXPECT_EQ(read(cfgPath_), edited);

  // With the file as the last write left it, the same undo goes through.
  write(cfgPath_, afterWrite);
  PipeRun u = undo();
  EXPECT_TRUE(u.status.success()) << u.err;
  EXPECT_EQ(read(cfgPath_), original_);
}

}  // namespace
}  // namespace keyloom::e2e
