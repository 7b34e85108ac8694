#include "base/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace keyloom {
namespace {

TEST(WriteAll, WritesEveryByte) {
  char name[] = "/tmp/keyloom-file-XXXXXX";
  int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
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
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  auto st = writeAll(fd, "x");
  ::close(fd);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().hasErrno(EBADF));
  EXPECT_EQ(st.error().message(), "bad file descriptor");
}

}  // namespace
}  // namespace keyloom
