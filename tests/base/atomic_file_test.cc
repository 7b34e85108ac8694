/*
 * Checks replaceFile and LockedFile against real files in a temporary folder: after each call the
 * tests look at the text, the mode, the owner and the names left in the folder. Cases that need
 * another user, a file size limit or a deadly signal run in a forked child, so that the test
 * process keeps its own rights and limits, and the parent inspects the folder once the child has
 * ended. Several cases are set up differently for root, who hands files or folders to kNobody and
 * lets the child drop to that user.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/file.h"
#include "base/locked_file.h"
#include "support/temp_dir.h"

namespace keyloom {
namespace {

namespace fs = std::filesystem;

// Used both as user id and as group id.
constexpr uid_t kNobody = 65534;

class ReplaceFile : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the chmod would run on a folder that may not exist.
    if (HasFatalFailure()) return;
    ::chmod(dir_.c_str(), 0755);  // reachable by the unprivileged child below
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // The mode given to open is cut by the umask and ignored for a file that already exists; the
  // chmod at the end sets it exactly in both cases.
  void write(const std::string& name, const std::string& text, mode_t mode = 0644) {
    int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(path(name).c_str(), mode);
  }

  // An error comes back as text in angle brackets, so a failed comparison prints the reason.
  std::string read(const std::string& name) const {
    auto r = readFile(path(name));
    return r ? *r : "<" + r.error().message() + ">";
  }

  // Only the permission bits with setuid, setgid and sticky are kept, not the file type. The
  // zeroed struct makes a failed stat read as mode 0.
  mode_t mode(const std::string& name) const {
    struct stat st {};
    ::stat(path(name).c_str(), &st);
    return st.st_mode & 07777;
  }

  // Names in the folder: a failed or finished write must leave no temporary file.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted to compare with a written-out list.
    // Hidden files are listed too, and their leading dot sorts before letters.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Runs `body` in a child process (for limits and another user); its message comes back here.
struct ChildResult {
  // True only if the child left by itself with exit code 0; a child ended by a signal counts as
  // failed.
  bool ok = false;
  std::string message;
};
// Runs setup and then body in the child, and carries body's error text back through a pipe. A
// gtest assertion that fails in the child would not reach the parent's result, so body has to
// report through its Status. The child leaves with _exit, which skips destructors and exit
// handlers that belong to the parent's run.
ChildResult inChild(const std::function<Status()>& body, const std::function<void()>& setup) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, "pipe"};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    setup();
    Status st = body();
    std::string msg = st ? "" : st.error().message();
    (void)!::write(fds[1], msg.data(), msg.size());
    ::_exit(st ? 0 : 1);
  }
  ::close(fds[1]);
  std::string msg;
  char buf[512];
  // Reads until end of file, which comes only because the parent has closed its own write end
  // above. Reading before waitpid matters as well: a child with more text than the pipe holds
  // would block in write while the parent waited for it.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status))
    return {false, "child died with signal " + std::to_string(WTERMSIG(status))};
  return {WEXITSTATUS(status) == 0, msg};
}

void dropToNobody() {
  // The group goes first, because after setuid the process no longer has the right to change it.
  // Without root nothing changes and the child stays the current user. Exit code 99 reaches the
  // parent as a failure with an empty message.
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(99);
}

// As the program does at start, so that the limit fails the write instead of ending the child.
void limitFileSize(rlim_t bytes) {
  // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends a process by default; when it is ignored,
  // the write fails with EFBIG.
  ignoreFileSizeSignal();
  struct rlimit lim {
    bytes, bytes
  };
  ::setrlimit(RLIMIT_FSIZE, &lim);
}

TEST_F(ReplaceFile, NewFileGets0644LessTheUmask) {
  // The expected modes are 0644, 0600 and 0644: only 077 takes away bits that 0644 has.
  for (mode_t mask : {022, 077, 0}) {
    mode_t old = ::umask(mask);
    // The umask belongs to the whole process, so it is put back before the assertions, which may
    // leave the test early.
    Status st = replaceFile(path("new.yaml"), "a: 1\n");
    ::umask(old);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(read("new.yaml"), "a: 1\n");
    EXPECT_EQ(mode("new.yaml"), 0644 & ~mask) << std::oct << mask;
    // Without the removal the next round would replace an existing file and keep its mode instead
    // of creating one.
    fs::remove(path("new.yaml"));
  }
}

TEST_F(ReplaceFile, KeepsTheOldModeWhateverTheUmask) {
  for (mode_t m : {0600, 0640, 0755, 0604}) {
    write("config.yaml", "old\n", m);
    // A file simply created under this mask would lose its group and other bits: 0640 would become
    // 0600 and 0755 would become 0700.
    mode_t old = ::umask(077);
    Status st = replaceFile(path("config.yaml"), "new text\n");
    ::umask(old);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(read("config.yaml"), "new text\n");
    EXPECT_EQ(mode("config.yaml"), m) << std::oct << m;
    EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
  }
}

// A privileged run (setup scripts, sudo) must not hand the user's file to root.
TEST_F(ReplaceFile, KeepsTheOwner) {
  write("config.yaml", "old\n", 0640);
  // Root gives the file to another user, so a replacement left in root's name would show. An
  // ordinary user cannot give files away, and the chown below then keeps the present owner.
  const uid_t owner = ::geteuid() == 0 ? kNobody : ::geteuid();
  const gid_t group = ::geteuid() == 0 ? kNobody : ::getegid();
  ASSERT_EQ(::chown(path("config.yaml").c_str(), owner, group), 0);
  ASSERT_TRUE(replaceFile(path("config.yaml"), "new\n"));
  struct stat st {};
  ASSERT_EQ(::stat(path("config.yaml").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read("config.yaml"), "new\n");
}

// A file its owner may not write is not the program's to change, root or not.
TEST_F(ReplaceFile, ReadOnlyFileIsRefused) {
  // The owner's write bit, 0200, is missing from each of these modes, whatever the group and
  // others may do.
  for (mode_t m : {0444, 0400, 0044}) {
    write("config.yaml", "old\n", m);
    Status st = replaceFile(path("config.yaml"), "new\n");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(),
              fmt::format("write {}: the file is read-only (mode {:04o}); give its owner write "
                          "permission to change it",
                          path("config.yaml"), m));
    EXPECT_EQ(read("config.yaml"), "old\n");
    EXPECT_EQ(mode("config.yaml"), m);
    EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
  }
}

// Another user's file in a folder the user may write: a new file would change hands, so the
// file is rewritten in place where the user may write it, and refused where not.
TEST_F(ReplaceFile, AnotherUsersFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  struct Case {
    const char* name;
    mode_t mode;
    bool written;
  };
  // The files are root's, so the child has only the rights of others: 0666 lets it write, 0644
  // does not.
  const Case cases[] = {{"writable by others", 0666, true}, {"its owner's alone", 0644, false}};
  // The child owns the folder and may create and rename files there, so the refusal in the second
  // case cannot come from the folder's permissions.
  ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("config.yaml", "keys: {}\n", c.mode);
    auto r =
        inChild([&] { return replaceFile(path("config.yaml"), "brightness: 5\n"); }, dropToNobody);
    struct stat st {};
    ASSERT_EQ(::stat(path("config.yaml").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(r.ok, c.written) << r.message;
    if (c.written) {
      EXPECT_EQ(read("config.yaml"), "brightness: 5\n");
    } else {
      EXPECT_EQ(r.message, "write " + path("config.yaml") +
                               ": it belongs to user 0, group 0, which a new file in its place "
                               "could not keep");
      EXPECT_EQ(read("config.yaml"), "keys: {}\n");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
  }
  ASSERT_EQ(::chown(dir_.c_str(), 0, 0), 0);
}

// Every signal that would end the program waits until the new file is in place.
TEST_F(ReplaceFile, SignalsWaitForTheReplace) {
  // The hook captures nothing and reads the signal from this static, which is set before the fork
  // so that the child inherits it.
  static int pending;
  // The default action of each of these is to end the process.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM,
                  SIGRTMIN + 1}) {
    SCOPED_TRACE(sig);
    write("config.yaml", "old\n");
    pending = sig;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      Status st =
          replaceFile(path("config.yaml"), "new\n", ReplaceHooks{.step = [](std::string_view name) {
                        // Raised when the new text exists only in the temporary file. If the
                        // signal took effect at once, the old text and a stray temporary file
                        // would be left.
                        if (name == "temporary file written") ::raise(pending);
                      }});
      ::_exit(st ? 0 : 1);
    }
    ::close(fds[1]);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must still die of the signal: it is to be held back, not swallowed.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(read("config.yaml"), "new\n");
    EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
  }
}

TEST_F(ReplaceFile, ShorterAndEmptyTexts) {
  // Starting from 10000 bytes, any rest of the old text behind the shorter one would show. The
  // empty text must give an empty file, not an error.
  write("config.yaml", std::string(10000, 'x'));
  ASSERT_TRUE(replaceFile(path("config.yaml"), "short\n"));
  EXPECT_EQ(read("config.yaml"), "short\n");
  ASSERT_TRUE(replaceFile(path("config.yaml"), ""));
  EXPECT_EQ(read("config.yaml"), "");
}

TEST_F(ReplaceFile, SymlinkStaysALinkAndItsTargetChanges) {
  fs::create_directory(path("real"));
  write("real/config.yaml", "old\n", 0600);
  // A relative link to a relative link: both stay links.
  fs::create_symlink("real/config.yaml", path("link1"));
  // The chain is config.yaml to link1 to real/config.yaml, so the text and the mode to keep are
  // those of the last file.
  fs::create_symlink("link1", path("config.yaml"));
  ASSERT_TRUE(replaceFile(path("config.yaml"), "new\n"));
  EXPECT_TRUE(fs::is_symlink(path("config.yaml")));
  EXPECT_TRUE(fs::is_symlink(path("link1")));
  EXPECT_EQ(read("real/config.yaml"), "new\n");
  EXPECT_EQ(mode("real/config.yaml"), 0600u);
  EXPECT_EQ(names(), (std::vector<std::string>{"config.yaml", "link1", "real"}));
  // names() does not look into subfolders, so the target's folder, where a temporary file might
  // also be left, is listed separately.
  std::vector<std::string> inReal;
  for (const auto& e : fs::directory_iterator(path("real"))) inReal.push_back(e.path().filename());
  EXPECT_EQ(inReal, std::vector<std::string>{"config.yaml"});
}

TEST_F(ReplaceFile, DanglingLinkCreatesItsTarget) {
  // The link points to a file that does not exist yet; it must be created there, not in place of
  // the link.
  fs::create_symlink(path("target.yaml"), path("config.yaml"));
  ASSERT_TRUE(replaceFile(path("config.yaml"), "x\n"));
  EXPECT_TRUE(fs::is_symlink(path("config.yaml")));
  EXPECT_EQ(read("target.yaml"), "x\n");
}

TEST_F(ReplaceFile, LinkLoopFails) {
  // The links point at each other, so following them never reaches a file.
  fs::create_symlink("b", path("a"));
  fs::create_symlink("a", path("b"));
  Status st = replaceFile(path("a"), "x\n");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().hasErrno(ELOOP)) << st.error().message();
}

TEST_F(ReplaceFile, FolderOrMissingFolderFails) {
  fs::create_directory(path("sub"));
  Status st = replaceFile(path("sub"), "x\n");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().hasErrno(EISDIR)) << st.error().message();
  // The missing parent folder is not created either: the names below show only sub.
  st = replaceFile(path("missing/config.yaml"), "x\n");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().notExist()) << st.error().message();
  EXPECT_EQ(names(), std::vector<std::string>{"sub"});
}

TEST_F(ReplaceFile, SizeLimitLeavesTheOldFileAndNoTemporary) {
  const std::string old = "brightness: 70\n";
  write("config.yaml", old, 0640);
  // 65536 bytes against a limit of 4096, so the new text cannot be written whole. The limit is set
  // in a child because it would otherwise stay on the test process.
  std::string big(64 * 1024, 'y');
  auto r =
      inChild([&] { return replaceFile(path("config.yaml"), big); }, [] { limitFileSize(4096); });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("file too large"), std::string::npos) << r.message;
  EXPECT_EQ(read("config.yaml"), old);
  EXPECT_EQ(mode("config.yaml"), 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
}

// The folder refuses new files but the file is writable: the text is rewritten in place.
class ReadOnlyFolder : public ReplaceFile {
 protected:
  // Call it after write(), which needs the file still open to the test. As root, the folder keeps
  // mode 0755 and its owner, so the child as kNobody cannot create files in it. An ordinary user
  // stays the owner and loses the folder's write bit instead; tests that go round again restore
  // 0755 themselves.
  void makeFolderReadOnly(const std::string& file, bool fileWritable) {
    if (::geteuid() == 0) {
      // The folder stays root's; the unprivileged child owns (or not) the file.
      if (fileWritable) {
        ASSERT_EQ(::chown(path(file).c_str(), kNobody, kNobody), 0);
      }
    } else {
      ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
      if (!fileWritable) {
        ASSERT_EQ(::chmod(path(file).c_str(), 0444), 0);
      }
    }
  }
};

TEST_F(ReadOnlyFolder, RewritesInPlace) {
  // The old text has 24 bytes; these have 30 and 2, so the file once has to grow and once has to
  // shrink.
  for (const std::string& text :
       {std::string("longer text than before\nkeys:\n"), std::string("s\n")}) {
    write("config.yaml", "keys: {}\nbrightness: 70\n", 0600);
    makeFolderReadOnly("config.yaml", true);
    auto r = inChild([&] { return replaceFile(path("config.yaml"), text); }, dropToNobody);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(read("config.yaml"), text);
    EXPECT_EQ(mode("config.yaml"), 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
    ::chmod(dir_.c_str(), 0755);
  }
}

// What a reader sees at each step of a rewrite in place: the old text until the first write,
// then the new one, a shorter one filled up with a comment until the file is shrunk; never
// the reserved room as NUL bytes, nor the new text followed by the old one's tail.
TEST_F(ReadOnlyFolder, EveryStepShowsTheOldTextOrTheNew) {
  struct Case {
    const char* name;
    std::string old, now;
    std::string atWritten;  // the file right after the write, before any shrinking
  };
  const std::string old = "brightness: 70\nkeys:\n  1: {icon: a}\n";
  // The old text has 36 bytes. The shorter one has 24, so 12 are filled: a hash, ten spaces and a
  // newline. One byte less leaves room for the hash alone. A text of equal or greater length needs
  // no filling.
  const Case cases[] = {
      {"longer", old, old + "  2: {icon: b}\n", old + "  2: {icon: b}\n"},
      {"shorter", old, "brightness: 70\nkeys: {}\n",
       "brightness: 70\nkeys: {}\n#" + std::string(10, ' ') + "\n"},
      {"one byte shorter", "a: 1\nb: 22\n", "a: 1\nb: 2\n", "a: 1\nb: 2\n#"},
      {"changed in the middle", old, "brightness: 71\nkeys:\n  1: {icon: a}\n",
       "brightness: 71\nkeys:\n  1: {icon: a}\n"},
  };
  // Statics, because the hook captures nothing. The child fills its own copies, and the parent's
  // two seen strings stay empty, so the comparisons have to happen inside the child.
  static std::string seenReserved, seenWritten;
  static std::string target;
  target = path("config.yaml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("config.yaml", c.old, 0600);
    makeFolderReadOnly("config.yaml", true);
    auto r = inChild(
        [&]() -> Status {
          const ReplaceHooks hooks{.step = [](std::string_view step) {
            if (step == "in place: room reserved") seenReserved = *readFile(target);
            if (step == "in place: written") seenWritten = *readFile(target);
          }};
          if (auto st = replaceFile(target, c.now, hooks); !st) return st;
          // Each child starts with both strings empty, so a step that was never reported fails
          // here as well.
          if (seenReserved != c.old) return fail("at the reserve: " + seenReserved);
          if (seenWritten != c.atWritten) return fail("after the write: " + seenWritten);
          return {};
        },
        dropToNobody);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(read("config.yaml"), c.now);
    EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
    ::chmod(dir_.c_str(), 0755);
  }
}

// In place, a file that another program saved after it was read is not written over.
TEST_F(ReadOnlyFolder, SavedMeanwhileIsNotOverwritten) {
  write("config.yaml", "keys: {}\n", 0644);
  makeFolderReadOnly("config.yaml", true);
  const std::string target = path("config.yaml");
  auto r = inChild(
      [&]() -> Status {
        auto f = LockedFile::open(target);
        if (!f) return fail(f.error());
        // The other save uses plain open and write and takes no lock, so holding f does not keep
        // it out.
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || ::write(fd, "theirs: 1\n", 10) != 10) return fail("the other save");
        ::close(fd);
        Status st = f->replace("mine: 1\n");
        if (st) return fail("written over the other save");
        // Success is the failure here, and an error without this tag is passed on, so that a
        // refusal for some other reason does not count.
        if (!st.error().hasTag(kSavedMeanwhile)) return st;
        return {};
      },
      dropToNobody);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(read("config.yaml"), "theirs: 1\n");
  EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
}

TEST_F(ReadOnlyFolder, NothingWritableFails) {
  // When run as root, the file stays root's with mode 0644, so the child can neither create a file
  // in the folder nor write to this one.
  write("config.yaml", "old\n", 0644);
  makeFolderReadOnly("config.yaml", false);
  auto r = inChild([&] { return replaceFile(path("config.yaml"), "new\n"); }, dropToNobody);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("permission denied"), std::string::npos) << r.message;
  EXPECT_EQ(read("config.yaml"), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
}

// In place there is no second file with the old text to fall back on, so a failure halfway would
// lose it. The 65536 bytes cannot fit under the limit of 4096, and the old 9 bytes must still be
// there afterwards.
TEST_F(ReadOnlyFolder, InPlaceOverTheSizeLimitKeepsTheOldText) {
  const std::string old = "keys: {}\n";
  write("config.yaml", old, 0644);
  makeFolderReadOnly("config.yaml", true);
  auto r = inChild([&] { return replaceFile(path("config.yaml"), std::string(64 * 1024, 'z')); },
                   [] {
                     limitFileSize(4096);
                     dropToNobody();
                   });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("file too large"), std::string::npos) << r.message;
  EXPECT_EQ(read("config.yaml"), old);
}

TEST_F(ReplaceFile, NotARegularFileIsRefused) {
  // A blocking open for writing on a FIFO without a reader would wait for good, so the refusal
  // must come without one. The FIFO itself must stay in place.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  Status st = replaceFile(path("fifo"), "x\n");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("not a regular file"), std::string::npos);
  EXPECT_EQ(names(), std::vector<std::string>{"fifo"});
}

TEST_F(ReplaceFile, LockedFileReadsAndReplaces) {
  write("config.yaml", "old\n", 0640);
  auto f = LockedFile::open(path("config.yaml"));
  ASSERT_TRUE(f) << f.error().message();
  EXPECT_EQ(f->text(), "old\n");
  EXPECT_TRUE(f->locked());
  ASSERT_TRUE(f->replace("new\n"));
  EXPECT_EQ(read("config.yaml"), "new\n");
  EXPECT_EQ(mode("config.yaml"), 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"config.yaml"});
}

TEST_F(ReplaceFile, LockedFileOpenFailuresKeepTheirKind) {
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
  write("big", std::string(100, 'x'));
  struct Case {
    const char* name;
    // The limit is in bytes, and SIZE_MAX stands for no practical limit. message is only the start
    // of the expected text, since the system's own wording follows it in some cases.
    std::string path;
    std::size_t limit;
    int kind;
    std::string message;
  };
  const Case cases[] = {
      {"missing", path("missing"), SIZE_MAX, ENOENT, "open " + path("missing") + ": "},
      {"a folder", path("folder"), SIZE_MAX, EISDIR, "read " + path("folder") + ": "},
      {"over the limit", path("big"), 99, EFBIG, "read " + path("big") + ": file too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The big file has 100 bytes, one more than its limit of 99. The folder passes the open and
    // fails at the read, which is why its message begins with read.
    auto f = LockedFile::open(c.path, c.limit);
    ASSERT_FALSE(f);
    EXPECT_TRUE(f.error().hasErrno(c.kind)) << f.error().message();
    EXPECT_TRUE(f.error().message().starts_with(c.message)) << f.error().message();
  }
}

// A second writer waits for the first, and then reads the text the first one wrote, although
// that text is in a new file renamed over the one it waited on.
TEST_F(ReplaceFile, SecondLockedFileReadsTheFirstOnesResult) {
  write("config.yaml", "0\n");
  auto opened = LockedFile::open(path("config.yaml"));
  ASSERT_TRUE(opened);
  // Held in an optional so that the lock can be released before the join and not only at the end
  // of the test.
  std::optional<LockedFile> first(std::move(*opened));
  // The second can take the file only once the first has begun to replace it (the rename
  // hands the path to an unlocked file); it never reads the old text.
  std::atomic<bool> replacing{false};
  // This string and the flag below are plain variables: the second thread writes them, and the
  // test reads them only after the join.
  std::string secondRead;
  bool secondAfterReplace = false;
  std::thread second([&] {
    auto f = LockedFile::open(path("config.yaml"));
    // Read right after open returns: false would mean that the second got the file before the
    // first began to replace it.
    secondAfterReplace = replacing.load();
    secondRead = f ? f->text() : "<" + f.error().message() + ">";
  });
  replacing = true;
  ASSERT_TRUE(first->replace("1\n"));
  first.reset();  // the lock goes with it
  second.join();
  EXPECT_TRUE(secondAfterReplace);
  EXPECT_EQ(secondRead, "1\n");
}

TEST_F(ReplaceFile, StaleTemporaryFilesOfOursAreRemovedUnderTheLock) {
  write("config.yaml", "old\n");
  // Only this name has both config.yaml in it and a suffix of twelve hex digits. The next one
  // differs in the suffix and the last in the file name, so both must stay.
  write(".config.yaml.tmp-0123456789ab", "half");
  write(".config.yaml.tmp-notours", "keep");
  write(".other.yaml.tmp-0123456789ab", "keep");
  auto f = LockedFile::open(path("config.yaml"));
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->replace("new\n"));
  EXPECT_EQ(names(), (std::vector<std::string>{".config.yaml.tmp-notours",
                                               ".other.yaml.tmp-0123456789ab", "config.yaml"}));
}

}  // namespace
}  // namespace keyloom
