#include "tui/terminal/line_reader.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace keyloom::tui {
namespace {

// `bytes` in a pipe whose writing end is closed, so that the reader meets the end of input.
class Piped {
 public:
  explicit Piped(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    fd_ = fds[0];
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
  }
  ~Piped() { close(fd_); }
  int fd() const { return fd_; }
  std::string rest() const {
    std::string s;
    char buf[256];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
      s.append(buf, static_cast<std::size_t>(n));
    return s;
  }

 private:
  int fd_ = -1;
};

TEST(LineReaderTest, LinesAndNothingAfterThem) {
  struct Case {
    std::string input;
    int reads;
    std::vector<std::optional<std::string>> want;
    std::string rest;  // left on the descriptor for the next reader
  };
  const std::vector<Case> cases = {
      {"one\ntwo\n", 1, {"one"}, "two\n"},
      {"one\r\ntwo", 2, {"one", "two"}, ""},  // CR LF, and a last line without its break
      {"\n\n", 1, {""}, "\n"},                // an empty line is an answer
      {"", 1, {std::nullopt}, ""},            // the end of input
      {"x\n", 2, {"x", std::nullopt}, ""},
      {"a\rb\n", 1, {"a\rb"}, ""},  // only a CR before the break goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Piped in(c.input);
    LineReader reader(in.fd());
    EXPECT_FALSE(reader.fromTerminal());
    for (int i = 0; i < c.reads; ++i) {
      auto line = reader.readLine();
      ASSERT_TRUE(line) << line.error().message();
      EXPECT_EQ(*line, c.want[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(in.rest(), c.rest);
    EXPECT_FALSE(reader.interrupted());
  }
}

// A SIGINT caught while the reader lives ends the next read, even with a line waiting, and is
// told apart from a failing descriptor.
TEST(LineReaderTest, SigintEndsTheRead) {
  // A SIGINT ignored when the reader starts stays ignored (a job started in the background).
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &old), 0);
  ::signal(SIGINT, SIG_DFL);
  {
    Piped in("an answer\n");
    LineReader reader(in.fd());
    ASSERT_EQ(raise(SIGINT), 0);
    auto line = reader.readLine();
    EXPECT_FALSE(line);
    EXPECT_TRUE(reader.interrupted());
  }
  sigaction(SIGINT, &old, nullptr);
  LineReader closed(900);  // far above any descriptor the test opens
  auto failed = closed.readLine();
  ASSERT_FALSE(failed);
  EXPECT_FALSE(closed.interrupted());
}

}  // namespace
}  // namespace keyloom::tui
