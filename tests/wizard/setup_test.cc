/*
 * Runs the wizard's first-time setup against real folders and checks what it leaves on disk, what
 * it reports and how it fails. The run helper calls bootstrap and gathers its report lines in
 * lines_, which the tests compare along with file contents, modes and error messages. Setup makes
 * the icons folder first, then the configuration file, then the module registry, and the failure
 * tests rely on that order. The fixture changes the working folder and the umask, which belong to
 * the whole process, so both are put back after each test.
 */
#include "wizard/setup.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "config/config.h"
#include "defaults/defaults.h"
#include "support/default_config.h"

namespace keyloom::wizard {
namespace {

namespace fs = std::filesystem;

// A failed read gives a marker text instead of an error, so a missing file shows up as a plain
// mismatch in the comparison.
std::string slurp(const std::string& path) {
  return readFile(path).value_or("<unreadable>");
}

void spit(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Looks at the path itself without following a link, so a link whose target is missing still
// counts as existing.
bool exists(const std::string& path) {
  return fs::exists(fs::symlink_status(path));
}

mode_t modeOf(const std::string& path) {
  return static_cast<mode_t>(fs::symlink_status(path).permissions());
}

// Takes the icons_dir value as it is written in the file, including its quotes where YAML needs
// them.
std::string configWithIcons(const std::string& iconsValue) {
  return test::defaultConfig(iconsValue);
}

// Every test works in a fresh folder, which is also the working folder; the umask is fixed.
class Bootstrap : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/keyloom-setup-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    oldCwd_ = fs::current_path();
    fs::current_path(root_);
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    // The test folder is the working folder, so the process steps out of it before it is deleted.
    // The error_code overload keeps a failed removal from throwing.
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Clears the lines first, so that lines_ describes the latest run alone. The views are copied
  // into strings because the text behind them need not outlive the callback.
  Status run(const std::string& cfgPath) {
    lines_.clear();
    return bootstrap(cfgPath, [this](std::string_view line) { lines_.emplace_back(line); });
  }

  std::string root_;
  fs::path oldCwd_;
  mode_t oldMask_ = 022;
  std::vector<std::string> lines_;
};

TEST_F(Bootstrap, FirstRunMakesFoldersAndBothFilesInOrder) {
  std::string dir = root_ + "/a/keyloom";
  std::string cfg = dir + "/config.yaml";
  ASSERT_TRUE(run(cfg).has_value());
  EXPECT_EQ(lines_, (std::vector<std::string>{"Created " + cfg + "\n",
                                              "Created " + dir + "/modules.yaml\n"}));
  EXPECT_TRUE(fs::is_directory(dir + "/icons"));
  EXPECT_EQ(slurp(cfg), configWithIcons(dir + "/icons"));
  EXPECT_EQ(slurp(dir + "/modules.yaml"), defaults::ModulesExampleYAML);
}

TEST_F(Bootstrap, DefaultConfigLoadsAsTheDefaults) {
  std::string cfg = root_ + "/config.yaml";
  ASSERT_TRUE(run(cfg).has_value());
  auto loaded = config::Load(cfg);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(loaded->IconsDir, root_ + "/icons");
  EXPECT_EQ(loaded->Brightness, 70);
  EXPECT_EQ(loaded->Device.VendorID, 0x0FD9);
  EXPECT_EQ(loaded->Device.ProductID, 0x00BA);
  EXPECT_TRUE(!loaded->Keys || loaded->Keys->empty());
}

TEST_F(Bootstrap, ModesFollowTheUmask) {
  // Mask 077 turns 0755 into 0700 and 0644 into 0600. Mask 0 takes nothing away, so it shows the
  // requested modes themselves: a file asked for with 0666 would pass under 022 but fail here.
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    std::string top = root_ + "/m" + std::to_string(mask);
    ::umask(mask);
    ASSERT_TRUE(run(top + "/k/config.yaml").has_value());
    for (const std::string& folder : {top, top + "/k", top + "/k/icons"}) {
      EXPECT_EQ(modeOf(folder), 0755 & ~mask) << folder;
    }
    EXPECT_EQ(modeOf(top + "/k/config.yaml"), 0644 & ~mask);
    EXPECT_EQ(modeOf(top + "/k/modules.yaml"), 0644 & ~mask);
  }
}

TEST_F(Bootstrap, ExistingPathsAreLeftAlone) {
  struct Case {
    std::string name;
    std::function<void(const std::string& dir)> prepare;
    std::vector<std::string> created;  // file names, in order
  };
  // Whatever already stands at a path counts as present, even text that is not valid YAML, an
  // empty file or a folder. The other file and the icons folder are still made.
  const Case cases[] = {
      {"config present",
       [](const std::string& d) { spit(d + "/config.yaml", "x: [\n"); },
       {"modules.yaml"}},
      {"empty config present",
       [](const std::string& d) { spit(d + "/config.yaml", ""); },
       {"modules.yaml"}},
      {"config is a folder",
       [](const std::string& d) { fs::create_directory(d + "/config.yaml"); },
       {"modules.yaml"}},
      {"registry present",
       [](const std::string& d) { spit(d + "/modules.yaml", "mine\n"); },
       {"config.yaml"}},
      {"both present",
       [](const std::string& d) {
         spit(d + "/config.yaml", "");
         spit(d + "/modules.yaml", "");
       },
       {}},
      {"icons already there",
       [](const std::string& d) { fs::create_directory(d + "/icons"); },
       {"config.yaml", "modules.yaml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's position in the array names its folder. This needs c to be a reference, since the
    // address of a copy would not lie in the array.
    std::string dir = root_ + "/" + std::to_string(&c - cases);
    fs::create_directory(dir);
    c.prepare(dir);
    std::vector<std::pair<std::string, std::string>> before;
    for (const char* name : {"config.yaml", "modules.yaml"}) {
      std::string p = dir + "/" + name;
      if (fs::is_regular_file(p)) before.emplace_back(p, slurp(p));
    }
    ASSERT_TRUE(run(dir + "/config.yaml").has_value());
    std::vector<std::string> want;
    for (const auto& name : c.created) want.push_back("Created " + dir + "/" + name + "\n");
    EXPECT_EQ(lines_, want);
    for (const auto& [p, text] : before) EXPECT_EQ(slurp(p), text) << p;
    EXPECT_TRUE(fs::is_directory(dir + "/icons"));
  }
}

TEST_F(Bootstrap, SecondRunPrintsNothing) {
  std::string cfg = root_ + "/k/config.yaml";
  ASSERT_TRUE(run(cfg).has_value());
  ASSERT_TRUE(run(cfg).has_value());
  // The first run's lines were cleared at the start of the second, so this looks at the second
  // alone.
  EXPECT_TRUE(lines_.empty());
}

// The folder setup creates is the one Load resolves icons_dir to.
TEST_F(Bootstrap, IconsDirLineNamesTheCreatedFolder) {
  struct Case {
    std::string cfgPath;
    std::string line;  // icons_dir as written; <root> is the working folder, <parent> above it
  };
  fs::create_directory(root_ + "/work");
  fs::current_path(root_ + "/work");
  // A file directly in the working folder gets the relative "icons"; other paths are made
  // absolute, with ".." resolved and "~" kept as a plain name. Quotes appear where a bare value
  // would be misread: ": " starts a mapping, " #" starts a comment and a line feed ends the line.
  // A quote mark in the middle of a value needs none.
  const Case cases[] = {
      {"<root>/abs/config.yaml", "<root>/abs/icons"},
      {"my.yaml", "icons"},
      {"./other.yaml", "icons"},
      {"conf/config.yaml", "<root>/conf/icons"},
      {"../up/config.yaml", "<parent>/up/icons"},
      {"<root>/~/config.yaml", "<root>/~/icons"},
      {"<root>/with space/config.yaml", "<root>/with space/icons"},
      {"<root>/a: b/config.yaml", "\"<root>/a: b/icons\""},
      {"<root>/x #y/config.yaml", "\"<root>/x #y/icons\""},
      {"<root>/quote\"d/config.yaml", "<root>/quote\"d/icons"},
      {"<root>/new\nline/config.yaml", "\"<root>/new\\nline/icons\""},
      {"rel: ative/config.yaml", "\"<root>/rel: ative/icons\""},
  };
  std::string cwd = root_ + "/work";
  auto expand = [&](std::string s) {
    for (size_t at; (at = s.find("<root>")) != std::string::npos;) s.replace(at, 6, cwd);
    if (s.starts_with("<parent>")) s.replace(0, 8, root_);
    return s;
  };
  for (const Case& c : cases) {
    std::string cfg = expand(c.cfgPath);
    SCOPED_TRACE(cfg);
    // Deleting the working folder leaves the process in a folder that is gone, so it has to be
    // made and entered again before the relative paths of the case can work. The "up" folder lies
    // beside it and is removed separately.
    fs::remove_all(cwd);
    fs::create_directory(cwd);
    fs::current_path(cwd);
    fs::remove_all(root_ + "/up");
    ASSERT_TRUE(run(cfg).has_value());
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_[0], "Created " + cfg + "\n");
    EXPECT_EQ(slurp(cfg), configWithIcons(expand(c.line)));
    auto loaded = config::Load(cfg);
    // Moves on to the next case instead of ending the test, while still keeping clear of the
    // missing value below.
    if (!loaded) {
      ADD_FAILURE() << loaded.error().message();
      continue;
    }
    EXPECT_TRUE(fs::is_directory(loaded->IconsDir)) << loaded->IconsDir;
    // Compares the folders themselves and not their spelling. For "my.yaml" the parent path is
    // empty, so the right side is just "icons", read against the working folder.
    EXPECT_TRUE(fs::equivalent(loaded->IconsDir, fs::path(cfg).parent_path() / "icons"))
        << loaded->IconsDir;
  }
}

// No YAML form holds invalid UTF-8, so a folder named so is written as "icons", which Load reads
// against the file's folder: the file loads and names the folder that setup made.
TEST_F(Bootstrap, IconsPathThatYamlCannotHoldIsWrittenBesideTheFile) {
  // 0xFF never occurs in UTF-8, while 0xE9 and 0xC3 open sequences of three and two bytes whose
  // remaining bytes are missing.
  for (std::string name : {"bad\xff", "jos\xe9", "half\xc3"}) {
    SCOPED_TRACE(name);
    std::string dir = root_ + "/" + name;
    ASSERT_TRUE(run(dir + "/config.yaml").has_value());
    EXPECT_EQ(slurp(dir + "/config.yaml"), configWithIcons("icons"));
    auto loaded = config::Load(dir + "/config.yaml");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    EXPECT_EQ(loaded->IconsDir, dir + "/icons");
    EXPECT_TRUE(fs::is_directory(loaded->IconsDir));
  }
}

TEST_F(Bootstrap, FailuresComeBackUnchangedAndWriteNothing) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string cfgPath;
    std::string message;
    std::vector<std::string> after;  // every path under the working folder afterwards
  };
  // The message names the first path that could not be a folder, so "conf/k/config.yaml" fails at
  // "conf". The empty path gets further: the icons folder is made in the working folder and only
  // opening the file fails, which is why "icons" remains.
  const Case cases[] = {
      {"file named icons",
       [] { spit("icons", ""); },
       "config.yaml",
       "mkdir icons: not a directory",
       {"icons"}},
      {"file where the folder belongs",
       [] { spit("conf", ""); },
       "conf/k/config.yaml",
       "mkdir conf: not a directory",
       {"conf"}},
      {"file named icons, absolute",
       [] {
         fs::create_directory("k");
         spit("k/icons", "");
       },
       "<root>/k/config.yaml",
       "mkdir <root>/k/icons: not a directory",
       {"k", "k/icons"}},
      {"empty path", [] {}, "", "open : no such file or directory", {"icons"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(root_)) fs::remove_all(e.path());
    c.prepare();
    auto expand = [&](std::string s) {
      if (auto at = s.find("<root>"); at != std::string::npos) s.replace(at, 6, root_);
      return s;
    };
    auto st = run(expand(c.cfgPath));
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), expand(c.message));
    EXPECT_TRUE(lines_.empty());
    std::vector<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      after.push_back(fs::relative(e.path(), root_).string());
    }
    // Directory iteration has no defined order, so the list is sorted before it is compared.
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(Bootstrap, StatusQueryFailingOtherwiseLeavesThePathAlone) {
  // With ".yaml" the name has 305 bytes, above the usual Linux limit of 255, so the status query
  // fails for a reason other than a missing file. Setup then passes over the configuration file,
  // still succeeds and makes the registry.
  std::string cfg = root_ + "/" + std::string(300, 'c') + ".yaml";  // longer than a name may be
  ASSERT_TRUE(run(cfg).has_value());
  EXPECT_EQ(lines_, (std::vector<std::string>{"Created " + root_ + "/modules.yaml\n"}));
}

// A link to a file not made yet: the file is made where the link points, the link stays, and
// the line names the path as given.
TEST_F(Bootstrap, LinkToAMissingFileGetsItsTargetMade) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points at
    std::string target;                                      // relative to the case's folder
  };
  const std::vector<Case> cases = {
      {"absolute", {{"config.yaml", "<dir>/dots/kl.yaml"}}, "dots/kl.yaml"},
      {"relative to the link's folder", {{"config.yaml", "dots/kl.yaml"}}, "dots/kl.yaml"},
      {"through a second link",
       {{"config.yaml", "hop.yaml"}, {"hop.yaml", "dots/kl.yaml"}},
       "dots/kl.yaml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = root_ + "/" + std::to_string(&c - cases.data());
    fs::create_directories(dir + "/dots");
    // Binds to a copy of the pair, because the placeholder in the target is replaced in place and
    // the cases are const.
    for (auto [link, to] : c.links) {
      if (to.starts_with("<dir>")) to.replace(0, 5, dir);
      fs::create_symlink(to, dir + "/" + link);
    }
    ASSERT_TRUE(run(dir + "/config.yaml").has_value());
    EXPECT_EQ(lines_, (std::vector<std::string>{"Created " + dir + "/config.yaml\n",
                                                "Created " + dir + "/modules.yaml\n"}));
    EXPECT_TRUE(fs::is_symlink(dir + "/config.yaml"));
    EXPECT_EQ(slurp(dir + "/" + c.target), configWithIcons(dir + "/icons"));
    EXPECT_EQ(modeOf(dir + "/" + c.target), mode_t{0644});
  }
}

// Where the link points into a folder that does not exist, the write fails as through any
// missing folder, and the registry is not looked at.
TEST_F(Bootstrap, LinkIntoAMissingFolderFails) {
  fs::create_symlink(root_ + "/nowhere/kl.yaml", root_ + "/config.yaml");
  auto st = run(root_ + "/config.yaml");
  ASSERT_FALSE(st.has_value());
  // The message names the link that was asked for, not the target that could not be made.
  EXPECT_EQ(st.error().message(), "open " + root_ + "/config.yaml: no such file or directory");
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(fs::is_symlink(root_ + "/config.yaml"));
  EXPECT_FALSE(exists(root_ + "/modules.yaml"));
}

// A registry that cannot be written whole is removed again; the configuration file stays.
TEST_F(Bootstrap, HalfWrittenRegistryIsRemoved) {
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with EFBIG and setup can report it.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again without privileges. The value has to
  // lie between the two sizes: the configuration file must fit in 512 bytes and the registry must
  // not.
  small.rlim_cur = 512;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string cfg = root_ + "/config.yaml";
  // The status is only stored here. The limit and the handler are put back before the first
  // assertion, since a failing ASSERT would leave the function and skip that.
  auto st = run(cfg);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "write " + root_ + "/modules.yaml: file too large");
  EXPECT_EQ(lines_, (std::vector<std::string>{"Created " + cfg + "\n"}));
  EXPECT_EQ(slurp(cfg), configWithIcons(root_ + "/icons"));
  EXPECT_FALSE(exists(root_ + "/modules.yaml"));
}

}  // namespace
}  // namespace keyloom::wizard
