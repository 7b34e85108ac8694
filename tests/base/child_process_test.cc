// A program in a child process: its input given and output taken, a child that takes no input
// (no SIGPIPE for the wizard), a program that does not exist, and nothing of the wizard's open
// files reaching it.

#include "base/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace keyloom {
namespace {

Result<std::string> run(std::vector<std::string> argv, std::string input = {}) {
  auto child = ChildProcess::start({std::move(argv), std::move(input), 1 << 20});
  if (!child) return fail(child.error());
  for (;;) {
    auto done = child->pump(std::chrono::milliseconds(10));
    if (!done) return fail(done.error());
    if (*done) return child->output();
  }
}

TEST(ChildProcessTest, InputInOutputOut) {
  const std::string big(3 << 20, 'x');  // more than a pipe holds
  auto got = run({"wc", "-c"}, big);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->substr(0, got->find('\n')), std::to_string(big.size()));
  auto echoed = run({"cat"}, "hello");
  ASSERT_TRUE(echoed);
  EXPECT_EQ(*echoed, "hello");
}

TEST(ChildProcessTest, AChildThatTakesNoInputEndsWell) {
  auto got = run({"true"}, std::string(1 << 20, 'x'));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, "");
}

TEST(ChildProcessTest, NoSuchProgram) {
  auto got = run({"keyloom-no-such-program"});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().hasErrno(ENOENT)) << got.error().message();
}

TEST(ChildProcessTest, OnlyItsThreeStreamsReachIt) {
  const int open = ::open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(open, 0);
  auto got = run({"sh", "-c", "ls /proc/$$/fd"});
  ::close(open);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, "0\n1\n2\n");
}

}  // namespace
}  // namespace keyloom
