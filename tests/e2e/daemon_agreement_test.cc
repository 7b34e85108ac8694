// The wizard and the daemon's own reader (the judge) must agree on every file: whether it loads,
// and that what the writer makes of it loads for the daemon with the change made. Files are
// built from a fixed seed with tabs, blanks and comments in every position the scanner treats
// apart: before and after values of every style, on lines of their own, in runs of comment
// lines, after sequence entries, keys without a value, block scalars, inside braces, after a
// document marker.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/config.h"
#include "config/entry_placement.h"
#include "config/key_removal.h"
#include "expect_ok.h"
#include "pipe_process.h"
#include "temp_dir.h"
#include "wizard_home.h"
#include "yaml/reader.h"

namespace keyloom::e2e {
namespace {

constexpr std::uint32_t kSeed = 25;
constexpr int kFiles = 3000;

// What can stand between two lines of content: nothing, empty lines, comments, blanks.
const std::vector<std::string> kBetween = {
    "",
    "",
    "",
    "\n",
    "# c\n",
    "\t# c\n",
    " \t# c\n",
    "  # c\n",
    "\t\t# c\n",
    "\t\n",
    " \n",
    "# c\n\t# d\n",
    "# c\n\t\n\t# d\n",
    "# c\n\t\n",
    "  # c\n \t# d\n",
    "\t \t# c\n",
};
// What can follow a value on its line.
const std::vector<std::string> kTail = {"",       "",   "",  " # c",   "\t# c",
                                        " \t# c", "\t", " ", "\t\t# c"};

class Builder {
 public:
  explicit Builder(std::mt19937& rng) : rng_(rng) {}

  std::string file() {
    std::string t;
    if (chance(8)) t += pick({"---\n", "--- # c\n", "---\t# c\n"});
    t += between();
    t += "icons_dir: " + pick({std::string("\"i\""), std::string("i"), std::string("'i'")}) +
         tail() + "\n";
    t += between();
    switch (rng_() % 5) {
      case 0:
        t += "keys: ~" + tail() + "\n";
        break;
      case 1:
        t += "keys:" + tail() + "\n" + between() + "  {}" + tail() + "\n";
        break;
      case 2:
        t += "keys: {1: {icon: a, command: b}," + tail() + "\n" + between() + "  2: {icon: c}}" +
             tail() + "\n";
        break;
      default:
        t += "keys:" + tail() + "\n" + between() + indented(between(), "  ") + "  1:" + tail() +
             "\n" + between() + "    icon: a" + tail() + "\n" +
             pick({std::string("    command: \"b\""), std::string("    command: |\n      b"),
                   std::string("    command: b")}) +
             tail() + "\n" + between() + "  2: {icon: c, command: d}" + tail() + "\n" + between() +
             (chance(3) ? "  3:" + tail() + "\n" : "");
        break;
    }
    t += between();
    if (chance(3)) {
      t += "extra:" + tail() + "\n" + between() + "  - a" + tail() + "\n" +
           pick({"  - # c\n", "  -\t# c\n", "  - \t# c\n", "  - b\n"}) + between();
    }
    t += "brightness: 1" + tail() + (chance(6) ? "" : "\n");
    t += between();
    return t;
  }

 private:
  bool chance(int in) { return rng_() % in == 0; }
  std::string pick(const std::vector<std::string>& from) { return from[rng_() % from.size()]; }
  std::string between() { return chance(2) ? pick(kBetween) : ""; }
  std::string tail() { return pick(kTail); }
  static std::string indented(const std::string& lines, const std::string& by) {
    std::string out;
    std::size_t at = 0;
    while (at < lines.size()) {
      const std::size_t end = lines.find('\n', at);
      out += by + lines.substr(at, end - at + 1);
      at = end + 1;
    }
    return out;
  }

  std::mt19937& rng_;
};

// The wizard takes the file as the daemon does: it loads, and nothing in it is refused.
bool wizardReads(const std::string& text, const std::string& path) {
  auto doc = yaml::parse(text);
  if (!doc || !config::decodeConfig(*doc, path)) return false;
  return config::daemonRefusals(*doc, path).empty();
}

// The judge's reading of each file: "ok READING" or "refused: why".
std::vector<std::string> judge(const std::vector<std::string>& files) {
  Command c;
  c.argv = {PROGRAMS_DIR "/daemon_read", "-each"};
  c.argv.insert(c.argv.end(), files.begin(), files.end());
  auto r = runPiped(c, "", Millis(120000));
  EXPECT_OK(r);
  std::vector<std::string> lines;
  if (!r) return lines;
  std::size_t at = 0;
  while (at < r->out.size()) {
    const std::size_t end = r->out.find('\n', at);
    lines.push_back(r->out.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(lines.size(), files.size()) << r->err;
  return lines;
}

TEST(DaemonAgreement, TabsBlanksAndCommentsAnywhereReadAsTheDaemonReadsThem) {
  auto made = TempDir::make();
  ASSERT_OK(made);
  const TempDir& dir = *made;
  const std::string path = dir.path() + "/config.yaml";
  std::mt19937 rng(kSeed);
  Builder build(rng);

  std::vector<std::string> texts, files;
  for (int i = 0; i < kFiles; ++i) {
    texts.push_back(build.file());
    const std::string name = fmt::format("in-{}.yaml", i);
    ASSERT_OK(dir.write(name, texts.back()));
    files.push_back(dir.file(name));
  }
  const auto verdicts = judge(files);
  ASSERT_EQ(verdicts.size(), texts.size());

  // What the writer makes of every file the daemon reads: key 5 added, key 1 removed.
  config::keyEntry added;
  added.Index = 5;
  added.Icon = "a.png";
  added.Command = "echo x";
  std::vector<std::string> written, writtenFiles, what;
  int agreed = 0, refused = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const bool daemon = verdicts[i].starts_with("ok ");
    EXPECT_EQ(wizardReads(texts[i], path), daemon) << "file " << i << ":\n"
                                                   << texts[i] << "\njudge: " << verdicts[i];
    agreed += wizardReads(texts[i], path) == daemon;
    if (!daemon) {
      ++refused;
      continue;
    }
    if (auto t = config::placeKeyEntry(texts[i], added, path)) {
      written.push_back(*t);
      what.push_back(fmt::format("file {} with key 5 added", i));
    }
    if (auto t = config::removeKeyEntry(texts[i], 1, path)) {
      written.push_back(*t);
      what.push_back(fmt::format("file {} with key 1 removed", i));
    }
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    const std::string name = fmt::format("out-{}.yaml", i);
    ASSERT_OK(dir.write(name, written[i]));
    writtenFiles.push_back(dir.file(name));
  }
  const auto after = judge(writtenFiles);
  ASSERT_EQ(after.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_TRUE(after[i].starts_with("ok ")) << what[i] << ":\n" << written[i] << "\n" << after[i];
    if (what[i].ends_with("added")) {
      EXPECT_NE(after[i].find("key 5: {Icon:a.png Command:echo x "), std::string::npos)
          << what[i] << ":\n"
          << written[i] << "\n"
          << after[i];
    }
  }
  // The table must reach both sides of the rule, and the writer must have had work.
  EXPECT_GT(refused, kFiles / 10);
  EXPECT_LT(refused, kFiles * 9 / 10);
  EXPECT_GT(written.size(), static_cast<std::size_t>(kFiles / 4));
  RecordProperty("agreed", agreed);
}

}  // namespace
}  // namespace keyloom::e2e

namespace keyloom::e2e {
namespace {

class TabbedCommentsE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override { ASSERT_OK(makeHome()); }
};

// Files whose comments an editor indented with tabs: the wizard reports a key added only when
// the daemon reads the result, and never moves a comment to where the daemon refuses it.
TEST_F(TabbedCommentsE2E, AKeyIsAddedOnlyWhereTheDaemonReadsTheResult) {
  const std::string tab =
      "it does not accept the tab before this comment (found character that cannot start any "
      "token)";
  struct Case {
    std::string before;
    std::string warning;  // before the grid
    std::string error;    // the run's end; none: the key is added
    std::string after;    // the file then, when the key is added
  };
  const Case cases[] = {
      // The entry's last value would stand right above the comment, where the daemon refuses
      // the tab; below `keys:` it refuses it too.
      {"keys: ~\n \t# x\nbrightness: 1\n", "",
       "error: write config: config.yaml line 2: the daemon could not read the file with this "
       "change: " +
           tab + "\n",
       ""},
      // After a closing brace the daemon takes it: the entry goes inside the braces.
      {"keys:\n  {} \t# x\n", "", "",
       "keys:\n  {5: {icon: \"a.png\", command: \"echo x\"}} \t# x\n"},
      // After a value on its line too.
      {"keys: ~ \t# x\nbrightness: 1\n", "", "",
       "keys: \t# x\n  5:\n    icon: a.png\n    command: \"echo x\"\nbrightness: 1\n"},
      // Files the daemon already refuses: told before the grid, and no write.
      {"keys:\n  1: {icon: a, command: b}\n \t# x\nbrightness: 1\n",
       "warning: config.yaml line 3: the daemon cannot read this file: " + tab + "\n",
       "error: write config: config.yaml line 3: the daemon cannot read this file: " + tab + "\n",
       ""},
      {"keys: ~\nicons_dir: \"i\"\n\t# x\n",
       "warning: config.yaml line 3: the daemon cannot read this file: " + tab + "\n",
       "error: write config: config.yaml line 3: the daemon cannot read this file: " + tab + "\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    write(cfgPath_, c.before);
    auto r = runPiped(wizard({}, KEYLOOM_BIN, terminalEnv()), "5\n2\necho x\na.png\ny\nn\n");
    ASSERT_OK(r);
    if (c.warning.empty()) {
      EXPECT_EQ(r->err.find("warning:"), std::string::npos) << r->err;
    } else {
      EXPECT_TRUE(r->err.starts_with(c.warning)) << r->err;
    }
    if (c.error.empty()) {
      EXPECT_TRUE(r->status.success()) << r->err;
      EXPECT_NE(r->out.find("  ✓ Key 5 added to config.\n"), std::string::npos) << r->out;
      EXPECT_EQ(read(cfgPath_), c.after);
      Command judge;
      judge.argv = {PROGRAMS_DIR "/daemon_read", cfgPath_};
      auto j = runPiped(judge, "");
      ASSERT_OK(j);
      EXPECT_TRUE(j->status.success()) << j->err;
    } else {
      EXPECT_EQ(r->status.code, 1);
      EXPECT_TRUE(r->err.ends_with(c.error)) << r->err;
      EXPECT_EQ(r->out.find("✓ Key"), std::string::npos) << r->out;
      EXPECT_EQ(read(cfgPath_), c.before);
    }
  }
}

}  // namespace
}  // namespace keyloom::e2e
