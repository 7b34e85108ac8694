/*
 * Compares what checkReplaceable says about a file with what replaceFile then does to it, over
 * combinations of folder mode, file mode and owner. The test process sets up each combination and
 * a forked child tries it, which under root first becomes an unprivileged user, since permission
 * bits do not stop root. Both messages come back over a pipe and must equal the same expected
 * text. Paths that lead to no regular file are put to the check alone.
 */
#include "base/write_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace keyloom {
namespace {

// Serves as user and group id: the child runs as it under root, and the files marked ownedByUs are
// given to it, so the two must stay the same.
constexpr uid_t kNobody = 65534;

class CheckReplaceable : public test::TempDirTest {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // The stream cannot choose a mode and the umask cuts the one it gets, so chmod sets the exact
  // bits afterwards.
  void write(const std::string& name, mode_t mode) {
    std::ofstream(path(name)) << "keys: {}\n";
    ASSERT_EQ(::chmod(path(name).c_str(), mode), 0);
  }
};

// What the check and then a real replace say about `file` in a process of user `uid` (the
// test's own user where it cannot change users): "" for no failure.
std::pair<std::string, std::string> checkThenReplace(const std::string& file, uid_t uid) {
  int fds[2];
  if (::pipe(fds) != 0) return {"pipe", "pipe"};
  // A process that gave up root cannot take it back, so the switch happens in a child and the
  // parent can still chown files for the next row.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The group goes first, because after setuid the process may no longer change it. Leaving
    // without a write makes the parent report "no answer".
    if (::geteuid() == 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(99);
    Status check = checkReplaceable(file);
    Status replaced = replaceFile(file, "brightness: 5\n");
    // The newline is written even when both calls succeed, and the parent splits at the first one,
    // so the check's message must hold none itself.
    const std::string out = (check ? "" : check.error().message()) + "\n" +
                            (replaced ? "" : replaced.error().message());
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  // The loop ends when the child exits and its write end closes, which works only because the
  // parent has closed its own copy.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  const std::size_t nl = out.find('\n');
  if (nl == std::string::npos) return {"no answer", "no answer"};
  return {out.substr(0, nl), out.substr(nl + 1)};
}

// The check refuses exactly the files a replace would fail on, with the replace's message.
TEST_F(CheckReplaceable, AgreesWithTheReplace) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t folder;
    mode_t file;     // 0: no file
    bool ownedByUs;  // else by root, for a process of nobody
    std::string refusal;
  };
  const std::string cfg = path("config.yaml");
  const std::string readOnly =
      "write " + cfg +
      ": the file is read-only (mode 0444); give its owner write permission to "
      "change it";
  // Under root the folder belongs to root, so with mode 0755 the child can create no file in it.
  // The rows there that expect no failure can only be met by writing into the existing file.
  const Case cases[] = {
      {"a file of ours", 0755, 0644, true, ""},
      {"a new file", 0777, 0, true, ""},
      {"read-only for its owner", 0777, 0444, true, readOnly},
      {"another's file we may write, in a folder we may not", 0755, 0666, false, ""},
      {"another's file in a folder we may not write", 0755, 0644, false,
       "create temporary file in " + dir_ + ": permission denied"},
      {"another's file in a folder we may write", 0777, 0644, false,
       "write " + cfg +
           ": it belongs to user 0, group 0, which a new file in its place could not "
           "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.ownedByUs && !root) continue;  // only root makes a file another user meets
    ::unlink(cfg.c_str());
    if (c.file != 0) write("config.yaml", c.file);
    ASSERT_EQ(::chmod(dir_.c_str(), c.folder), 0);
    // Without root the folder and file stay with the test's own user, and the rows that need
    // another owner were skipped above.
    if (root) {
      const uid_t owner = c.ownedByUs ? kNobody : 0;
      ASSERT_EQ(::chown(dir_.c_str(), 0, 0), 0);
      if (c.file != 0) {
        ASSERT_EQ(::chown(cfg.c_str(), owner, c.ownedByUs ? kNobody : 0), 0);
      }
    }
    const auto [check, replaced] = checkThenReplace(cfg, kNobody);
    EXPECT_EQ(check, c.refusal);
    EXPECT_EQ(replaced, c.refusal);
  }
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
}

TEST_F(CheckReplaceable, RefusesWhatIsNoRegularFile) {
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("folder", path("link").c_str()), 0);
  struct Case {
    std::string name;
    std::string message;
  };
  // The link's row names the folder in its message: the check follows the link and reports the
  // path it leads to.
  const Case cases[] = {
      {"folder", "write " + path("folder") + ": is a directory"},
      {"pipe", "write " + path("pipe") + ": not a regular file"},
      {"link", "write " + path("folder") + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status st = checkReplaceable(path(c.name));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.message);
  }
}

}  // namespace
}  // namespace keyloom
