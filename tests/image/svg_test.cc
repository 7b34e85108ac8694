// SVG pictures through rsvg-convert in a child process: a stand-in program on PATH that
// answers, hangs, writes too much or fails, and none at all, each giving the picture or a short
// reason; and the real program where it is installed.

#include "image/svg.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "image/image.h"
#include "support/image_files.h"
#include "support/temp_dir.h"

namespace keyloom::image {
namespace {

constexpr std::string_view kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
    "<rect width='10' height='10' fill='#ff0000'/></svg>";

class SvgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = test::TempDir::make();
    ASSERT_TRUE(d);
    dir_.emplace(std::move(*d));
    if (const char* path = std::getenv("PATH")) path_ = path;
  }
  void TearDown() override { ::setenv("PATH", path_.c_str(), 1); }

  // A stand-in rsvg-convert that runs `body`, first on PATH.
  void standIn(const std::string& body) {
    const std::string file = dir_->file("bin/rsvg-convert");
    ASSERT_TRUE(dir_->write("bin/rsvg-convert", "#!/bin/sh\n" + body + "\n"));
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
    ::setenv("PATH", (dir_->file("bin") + ":/usr/bin:/bin").c_str(), 1);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_->file(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::optional<test::TempDir> dir_;
  std::string path_;
};

TEST_F(SvgTest, DrawnAtTheBoxsSizeFromItsStandardInput) {
  ASSERT_TRUE(dir_->write("answer.png", test::pngBytes(test::solidPicture(40, 20, 0, 0, 255))));
  standIn("printf '%s\\n' \"$@\" > " + dir_->file("args") + "\ncat > " + dir_->file("input") +
          "\ncat " + dir_->file("answer.png"));
  auto got = decodeBytes(std::string(kSvg), Format::Svg, {40, 30});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->width, 40);
  EXPECT_EQ(got->height, 20);
  EXPECT_EQ(got->pixels[2], 255);
  EXPECT_EQ(read("args"), "-w\n40\n-h\n30\n-a\n-f\npng\n");
  EXPECT_EQ(read("input"), kSvg);
}

TEST_F(SvgTest, AProgramThatMisbehavesGivesAReason) {
  struct Case {
    const char* what;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"fails", "cat > /dev/null\necho 'Error reading SVG: no root' >&2\nexit 1",
       "rsvg-convert failed: Error reading SVG: no root"},
      {"fails silently", "exit 3", "rsvg-convert exited with status 3"},
      {"writes too much", "head -c 10000000 /dev/zero",
       "rsvg-convert wrote more than " + std::to_string(16 * 16 * 4 + 65536) + " bytes"},
      {"writes no PNG", "echo hello", "rsvg-convert gave no PNG"},
      {"hangs", "exec sleep 30", "rsvg-convert took longer than 2 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standIn(c.body);
    auto decoder = Decoder::fromBytes(std::string(kSvg), Format::Svg, {16, 16});
    // In slices, as between a form's keys: none waits for the program.
    Result<bool> done = false;
    while (done && !*done) done = decoder->advance(std::chrono::milliseconds(4));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), c.message);
  }
}

TEST_F(SvgTest, WithoutTheProgramTheBoxSaysWhatIsMissing) {
  ::setenv("PATH", dir_->file("nothing-here").c_str(), 1);
  auto got = decodeBytes(std::string(kSvg), Format::Svg, {16, 16});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "SVG needs rsvg-convert");
}

// The real program, where it is installed (the tests' dependencies include it).
TEST_F(SvgTest, TheRealProgramDrawsIt) {
  if (::access("/usr/bin/rsvg-convert", X_OK) != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  ::setenv("PATH", "/usr/bin", 1);
  auto got = decodeBytes(std::string(kSvg), Format::Svg, {32, 24});
  ASSERT_TRUE(got) << got.error().message();
  // Square, within the box.
  EXPECT_EQ(got->width, 24);
  EXPECT_EQ(got->height, 24);
  const std::uint8_t* mid = &got->pixels[(12 * 24 + 12) * 4];
  EXPECT_EQ(mid[0], 255);
  EXPECT_EQ(mid[1], 0);
  EXPECT_EQ(mid[2], 0);
  EXPECT_EQ(mid[3], 255);
  auto broken = decodeBytes("<svg", Format::Svg, {32, 24});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("rsvg-convert failed: "))
      << broken.error().message();
}

}  // namespace
}  // namespace keyloom::image
