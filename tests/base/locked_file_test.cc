#include "base/locked_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/file.h"
#include "support/temp_dir.h"

namespace keyloom {
namespace {

using namespace std::chrono_literals;

bool put(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, text).has_value();
  return ::close(fd) == 0 && ok;
}

// Another program acting at the steps of a settle: an editor that truncates the file at one
// step and writes its text at a later one, or one that renames a new file over it. It counts
// the reads again.
struct Other {
  static inline std::string path, text, truncateAt, writeAt, renameAt;
  static inline int fd = -1;
  static inline int readsAgain = 0;

  static void reset() {
    truncateAt = writeAt = renameAt = "";
    readsAgain = 0;
  }
  static void onStep(std::string_view name) {
    const std::string step(name);
    if (step == "read again") ++readsAgain;
    // Each acts once: a settle that opens the file again announces "read" again.
    if (step == truncateAt) {
      truncateAt.clear();
      fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    }
    if (step == writeAt) {
      writeAt.clear();
      finish();
    }
    if (step == renameAt) {
      renameAt.clear();
      EXPECT_TRUE(put(path + ".new", text));
      EXPECT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    }
  }
  static void finish() {
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    fd = -1;
  }
};

class Settle : public test::TempDirTest {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Waits until the files were last changed longer ago than a settle's window and their change
  // time's granularity: how a file looks that nobody touched for a while. False where the
  // granularity is unknown (a network file system): such files are always read twice.
  bool age(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      int fd = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
      auto grain = changeTimeGranularity(fd);
      struct stat st {};
      ::fstat(fd, &st);
      ::close(fd);
      if (!grain) return false;
      const auto changed = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::seconds(st.st_ctim.tv_sec) +
              std::chrono::nanoseconds(st.st_ctim.tv_nsec)));
      std::this_thread::sleep_until(changed + 20ms + *grain + 1ms);
    }
    return true;
  }

  void TearDown() override {
    Other::finish();
    TempDirTest::TearDown();
  }
};

TEST_F(Settle, AFileNobodyTouchedIsReadOnce) {
  ASSERT_TRUE(put(path("old.yaml"), "keys: {}\n"));
  ASSERT_TRUE(put(path("new.yaml"), "keys: {}\n"));
  if (!age({"old.yaml"})) GTEST_SKIP() << "the file system's change times are not known here";
  ASSERT_TRUE(put(path("new.yaml"), "keys: {1: {}}\n"));  // changed just now
  struct Case {
    const char* name;
    int readsAgain;  // at least
    int atMost;
  };
  const Case cases[] = {{"old.yaml", 0, 0}, {"new.yaml", 1, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Other::reset();
    auto f = LockedFile::open(path(c.name), SIZE_MAX, {.step = Other::onStep});
    ASSERT_TRUE(f) << f.error().message();
    ASSERT_TRUE(f->settle()) << c.name;
    EXPECT_GE(Other::readsAgain, c.readsAgain);
    EXPECT_LE(Other::readsAgain, c.atMost);
    EXPECT_EQ(f->text(), *readFile(path(c.name)));
  }
}

// What another program does to a file nobody had touched for a while, right after the read or
// while it is read again: the text settle leaves is always the one the file holds then, never
// the one from before the truncation.
TEST_F(Settle, AChangeAfterTheReadIsReadAgain) {
  struct Case {
    const char* name;
    std::string truncateAt, writeAt, renameAt;
    std::string want;
  };
  const std::string theirs = "keys: {5: {}}\n";
  const Case cases[] = {
      {"truncated after the read, written before the read again", "read", "read", "", theirs},
      {"truncated after the read, written at the read again", "read", "read again", "", theirs},
      {"truncated after the read, written after the settle", "read", "after", "", ""},
      {"renamed over after the read", "", "", "read", theirs},
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    names.push_back("config" + std::to_string(i) + ".yaml");
    ASSERT_TRUE(put(path(names.back()), "keys: {}\n"));
  }
  if (!age(names)) GTEST_SKIP() << "the file system's change times are not known here";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Other::reset();
    Other::path = path(names[i]);
    Other::text = theirs;
    Other::truncateAt = c.truncateAt;
    Other::writeAt = c.writeAt;
    Other::renameAt = c.renameAt;
    auto f = LockedFile::open(Other::path, SIZE_MAX, {.step = Other::onStep});
    ASSERT_TRUE(f) << f.error().message();
    ASSERT_TRUE(f->settle());
    EXPECT_EQ(f->text(), c.want);
    EXPECT_GE(Other::readsAgain, 1);
    Other::finish();
  }
}

TEST(ChangeTimeGranularity, IsAtMostTwoSeconds) {
  int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto grain = changeTimeGranularity(fd);
  ::close(fd);
  if (grain) {
    EXPECT_GT(*grain, 0ns);  // the clock's tick at least
    EXPECT_LE(*grain, 2s);
  }
}

}  // namespace
}  // namespace keyloom
