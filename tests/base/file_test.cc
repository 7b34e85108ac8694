/*
 * Checks the basic file helpers: writing a whole text to a descriptor, reading regular files only,
 * making folders and creating a file that must not exist yet. Many cases compare the full message,
 * since the operation and path it names are what tells a user which step failed.
 */
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace keyloom {
namespace {

TEST(WriteAll, WritesEveryByte) {
  char name[] = "/tmp/keyloom-file-XXXXXX";
  int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  // 3 MiB with letters set every 4099 bytes, a step that does not line up with 4096-byte blocks,
  // so a piece that is lost or out of place changes the text.
  std::string text(3 << 20, 'x');
  for (size_t i = 0; i < text.size(); i += 4099) text[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(writeAll(fd, text).has_value());
  ::close(fd);
  auto back = readFile(name);
  ::unlink(name);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, text);
}

TEST(WriteAll, FailureKeepsTheErrnoKind) {
  // A descriptor opened only for reading makes write fail with EBADF. The message holds no path,
  // as writeAll is given only the descriptor.
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  auto st = writeAll(fd, "x");
  ::close(fd);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().hasErrno(EBADF));
  EXPECT_EQ(st.error().message(), "bad file descriptor");
}

class ReadRegular : public test::TempDirTest {};

// Only a regular file is read; a pipe or a device is refused at once, never waited on.
TEST_F(ReadRegular, AnythingButARegularFileIsRefusedAtOnce) {
  // Nobody writes to this pipe, so an ordinary open for reading would wait forever. The link to it
  // is followed, but the message names the path that was asked for.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((dir_ + "/fifo").c_str(), (dir_ + "/link").c_str()), 0);
  write("plain", "text\n");
  struct Case {
    std::string path;
    std::string want;  // the text, or the failure's message
    bool ok;
  };
  const Case cases[] = {
      {dir_ + "/plain", "text\n", true},
      {dir_ + "/fifo", "open " + dir_ + "/fifo: not a regular file but a named pipe", false},
      {dir_ + "/link", "open " + dir_ + "/link: not a regular file but a named pipe", false},
      {"/dev/null", "open /dev/null: not a regular file but a character device", false},
      {dir_, "read " + dir_ + ": is a directory", false},
      {dir_ + "/missing", "open " + dir_ + "/missing: no such file or directory", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = readRegularFile(c.path);
    ASSERT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(c.ok ? *r : r.error().message(), c.want);
  }
}

class Folders : public test::TempDirTest {};

TEST_F(Folders, MakesEveryMissingFolderWithTheMode) {
  // With umask 022 the requested 0777 becomes 0755, on the folders in between as well as on the
  // last.
  const mode_t old = ::umask(022);
  ASSERT_TRUE(makeFolders(dir_ + "/a/b/c", 0777).has_value());
  ::umask(old);
  for (std::string p : {"/a", "/a/b", "/a/b/c"}) {
    SCOPED_TRACE(p);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + p).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0755u);
  }
  EXPECT_TRUE(makeFolders(dir_ + "/a/b/c/", 0755).has_value()) << "an existing folder is fine";
}

TEST_F(Folders, AFileInTheWayIsNotADirectory) {
  write("f", "x");
  for (std::string p : {"/f", "/f/sub"}) {
    SCOPED_TRACE(p);
    auto st = makeFolders(dir_ + p, 0755);
    ASSERT_FALSE(st.has_value());
    // Both paths name f itself, the first thing in the way, even when the folder asked for lies
    // below it.
    EXPECT_EQ(st.error().message(), "mkdir " + dir_ + "/f: not a directory");
  }
}

TEST_F(Folders, NewFileIsWrittenOnceAndNeverReplaced) {
  const std::string path = dir_ + "/new.yaml";
  auto made = createNewFile(path, "first\n", 0600);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_TRUE(*made);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto again = createNewFile(path, "second\n", 0600);
  ASSERT_TRUE(again.has_value());
  // A file that is already there is not an error: the call succeeds with false and leaves the old
  // text alone.
  EXPECT_FALSE(*again);
  EXPECT_EQ(readFile(path).value_or(""), "first\n");
}

TEST_F(Folders, NewFileThroughALinkToNothingYet) {
  // An exclusive create refuses a link even when its target is missing, so this case has to be
  // handled apart from a plain new file.
  ASSERT_EQ(::symlink((dir_ + "/target.yaml").c_str(), (dir_ + "/link.yaml").c_str()), 0);
  auto made = createNewFile(dir_ + "/link.yaml", "text\n", 0644);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_TRUE(*made);
  EXPECT_EQ(readFile(dir_ + "/target.yaml").value_or(""), "text\n");
  struct stat st {};
  // lstat looks at the link itself, where stat would report on the new target.
  ASSERT_EQ(::lstat((dir_ + "/link.yaml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(Folders, NewFileInAMissingFolderFailsNamingThePath) {
  // The parent folder is not created along the way.
  auto made = createNewFile(dir_ + "/no/such.yaml", "x", 0644);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().message(), "open " + dir_ + "/no/such.yaml: no such file or directory");
}

}  // namespace
}  // namespace keyloom
