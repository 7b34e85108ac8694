// The built program run as a process with its standard streams on pipes: command line, first-run
// setup, what reaches each stream and the exit status. Every test gets its own temporary HOME.
// The exact default texts are pinned by the unit tests; here the files must hold them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "defaults/defaults.h"
#include "expect_ok.h"
#include "pipe_process.h"
#include "temp_dir.h"
#include "wizard/setup.h"
#include "wizard/version.h"

namespace keyloom::e2e {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

struct Options {
  std::vector<std::string> args;
  std::string cwd;
  std::optional<std::string> home, xdg;  // unset when empty optional
  std::string program = KEYLOOM_BIN;
  std::string umask = "022";
  bool unprivileged = false;                // run as nobody when the tests run as root
  std::string fileSizeLimit = "unlimited";  // in the shell's ulimit -f blocks
};

// The program as nobody can start it: the built one when every folder above it lets others in
// (a checkout under /root does not), else a copy in `spare`, a folder others can enter.
std::string programForNobody(const std::string& spare) {
  bool open = (fs::status(KEYLOOM_BIN).permissions() & fs::perms::others_exec) != fs::perms::none;
  for (fs::path p = fs::path(KEYLOOM_BIN).parent_path(); open && p != p.root_path();
       p = p.parent_path()) {
    open = (fs::status(p).permissions() & fs::perms::others_exec) != fs::perms::none;
  }
  if (open) return KEYLOOM_BIN;
  std::string copy = spare + "/keyloom-init";
  fs::copy_file(KEYLOOM_BIN, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms(0755));
  return copy;
}

// The shell sets the umask and the file size limit, ignores SIGXFSZ so that a write past the
// limit fails with EFBIG (an ignored signal stays ignored across exec), then becomes the program.
Outcome runProgram(const Options& o) {
  Command cmd;
  cmd.argv = {
      "/bin/sh", "-c",    "umask $1 && ulimit -f $2 && trap '' XFSZ && shift 2 && exec \"$@\"",
      "sh",      o.umask, o.fileSizeLimit};
  if (o.unprivileged && ::geteuid() == 0) {
    cmd.argv.insert(cmd.argv.end(),
                    {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
  }
  cmd.argv.push_back(o.program);
  cmd.argv.insert(cmd.argv.end(), o.args.begin(), o.args.end());
  cmd.env = {"TERM=dumb", o.home ? "HOME=" + *o.home : "HOME",
             o.xdg ? "XDG_CONFIG_HOME=" + *o.xdg : "XDG_CONFIG_HOME"};
  cmd.cwd = o.cwd;
  auto r = runPiped(cmd, "", Millis(20000));
  EXPECT_OK(r);
  if (!r) return {};
  return {r->status.exited ? r->status.code : 128 + r->status.signal, r->out, r->err};
}

std::string slurp(const std::string& path) {
  return readFile(path).value_or("<unreadable>");
}

void spit(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::set<std::string> tree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    names.insert(fs::relative(e.path(), root).string());
  }
  return names;
}

std::string usage(const std::string& program, const std::string& quotedDefault) {
  return "Usage of " + program +
         ":\n"
         "  -command TEXT\n    \tthe key runs this shell command\n"
         "  -config string\n    \tpath to config file (default " +
         quotedDefault +
         ")\n"
         "  -copy N:M\n    \tcopy key N to key M\n"
         "  -function MODULE.FUNCTION\n    \tthe key runs this function of modules.yaml\n"
         "  -icon NAME\n    \tthe key shows this icon file\n"
         "  -json\n    \twith -list: the keys as a JSON array, for scripts\n"
         "  -key N\n    \tthe key to set up, 0 to 31\n"
         "  -list\n    \tprint every key the config file binds, one line each, and exit (nothing "
         "is created)\n"
         "  -move N:M\n    \tmove key N to key M\n"
         "  -param NAME=VALUE\n    \ta parameter of -function (repeatable); the others keep the "
         "key's value or their default\n"
         "  -remove N\n    \tremove key N from the config file\n"
         "  -replace\n    \twith -move or -copy: an occupied target's entry is replaced\n"
         "  -swap\n    \twith -move: an occupied target moves to the key moved\n"
         "  -undo\n    \tput the config file back as it was before the wizard's last write to "
         "it\n"
         "  -version\n    \tprint the version and exit\n"
         "  -yes\n    \tanswer yes to writing, removing, moving or copying the key; questions "
         "no flag answers take the key's current value\n";
}

std::string lastLine(const std::string& text) {
  size_t end = text.ends_with('\n') ? text.size() - 1 : text.size();
  size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// After setup the dialogue runs with standard input at its end, so its first question (or a
// file it cannot load) ends the run with an "error: " line; never with a setup error.
void expectSetupPassed(const Outcome& r) {
  EXPECT_EQ(r.err.find("setup error"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(lastLine(r.err).starts_with("error: ")) << r.err;
}

// A setup that must fail: status 1, its message, nothing on standard output, no file written.
struct Failure {
  std::string name;
  std::function<void(const std::string& root)> prepare;
  std::vector<std::string> args;  // relative paths resolve in <root>/work
  std::string err;                // with <root> for the temporary root
  std::set<std::string> after;    // the whole tree under root afterwards
  std::vector<std::pair<std::string, fs::perms>> closed = {};  // folders under root, their mode
};

class Cli : public testing::Test {
 protected:
  void SetUp() override {
    auto dir = TempDir::make();
    ASSERT_OK(dir);
    dir_.emplace(std::move(*dir));
    root_ = dir_->path();
    fs::permissions(root_, fs::perms(0755));  // nobody must be able to look in
    home_ = root_ + "/home";
    work_ = root_ + "/work";
    fs::create_directory(home_);
    fs::create_directory(work_);
  }

  Options opts(std::vector<std::string> args = {}) {
    Options o;
    o.args = std::move(args);
    o.cwd = work_;
    o.home = home_;
    return o;
  }
  std::string defaultDir() const { return home_ + "/.config/keyloom"; }

  void expectFailure(const Failure& f, bool unprivileged) {
    SCOPED_TRACE(f.name);
    fs::remove_all(home_);
    fs::remove_all(work_);
    fs::create_directory(home_);
    fs::create_directory(work_);
    f.prepare(root_);
    for (const auto& [dir, mode] : f.closed) fs::permissions(root_ + "/" + dir, mode);
    Options o = opts(f.args);
    o.unprivileged = unprivileged;
    if (unprivileged && ::geteuid() == 0) {
      if (!spare_) {
        auto spare = TempDir::make();
        ASSERT_OK(spare);
        spare_.emplace(std::move(*spare));
        fs::permissions(spare_->path(), fs::perms(0755));
      }
      o.program = programForNobody(spare_->path());
    }
    Outcome r = runProgram(o);
    for (const auto& [dir, mode] : f.closed) fs::permissions(root_ + "/" + dir, fs::perms(0755));
    std::string err = f.err;
    if (auto at = err.find("<root>"); at != std::string::npos) err.replace(at, 6, root_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(tree(root_) == f.after) << testing::PrintToString(tree(root_));
  }

  std::optional<TempDir> dir_;
  std::optional<TempDir> spare_;  // outside the tree the tests compare
  std::string root_, home_, work_;
};

TEST_F(Cli, FirstRunCreatesFoldersAndFilesInOrder) {
  const std::pair<std::string, mode_t> masks[] = {{"022", 022}, {"077", 077}, {"002", 002}};
  for (const auto& [umask, mask] : masks) {
    SCOPED_TRACE(umask);
    fs::remove_all(home_ + "/.config");
    Options o = opts();
    o.umask = umask;
    Outcome r = runProgram(o);
    std::string dir = defaultDir();
    EXPECT_TRUE(
        r.out.starts_with("Created " + dir + "/config.yaml\nCreated " + dir + "/modules.yaml\n"))
        << r.out;
    expectSetupPassed(r);
    EXPECT_EQ(slurp(dir + "/config.yaml"), wizard::defaultConfigText(dir + "/config.yaml"));
    EXPECT_EQ(slurp(dir + "/modules.yaml"), defaults::ModulesExampleYAML);
    for (const std::string& folder : {home_ + "/.config", dir, dir + "/icons"}) {
      EXPECT_EQ(modeOf(folder), 0755 & ~mask) << folder;
    }
    EXPECT_EQ(modeOf(dir + "/config.yaml"), 0644 & ~mask);
    EXPECT_EQ(modeOf(dir + "/modules.yaml"), 0644 & ~mask);
  }
}

TEST_F(Cli, SecondRunPrintsNothingAndChangesNothing) {
  Outcome first = runProgram(opts());
  expectSetupPassed(first);
  std::string dir = defaultDir();
  spit(dir + "/config.yaml", "# mine\n");
  fs::permissions(dir + "/config.yaml", fs::perms(0600));
  std::string modules = slurp(dir + "/modules.yaml");

  Outcome second = runProgram(opts());
  EXPECT_EQ(second.out.find("Created"), std::string::npos) << second.out;
  expectSetupPassed(second);
  EXPECT_EQ(slurp(dir + "/config.yaml"), "# mine\n");
  EXPECT_EQ(modeOf(dir + "/config.yaml"), 0600u);
  EXPECT_EQ(slurp(dir + "/modules.yaml"), modules);
}

TEST_F(Cli, OnlyTheMissingFileIsCreated) {
  struct Case {
    std::string present;  // file that exists beforehand
    std::string created;  // the one Created line's file
  };
  for (const Case& c : {Case{"config.yaml", "modules.yaml"}, Case{"modules.yaml", "config.yaml"}}) {
    SCOPED_TRACE(c.present);
    fs::remove_all(home_ + "/.config");
    std::string dir = defaultDir();
    fs::create_directories(dir);
    spit(dir + "/" + c.present, "");
    Outcome r = runProgram(opts());
    EXPECT_TRUE(r.out.starts_with("Created " + dir + "/" + c.created + "\n")) << r.out;
    EXPECT_EQ(r.out.find("Created " + dir + "/" + c.present), std::string::npos) << r.out;
    expectSetupPassed(r);
    EXPECT_EQ(slurp(dir + "/" + c.present), "");
    EXPECT_TRUE(fs::is_directory(dir + "/icons"));
  }
}

TEST_F(Cli, ConfigPathThatIsAFolderIsLeftAlone) {
  std::string cfg = work_ + "/conf.yaml";
  fs::create_directory(cfg);
  Outcome r = runProgram(opts({"-config", cfg}));
  // Setup leaves it; the dialogue then fails to read it, before anything is asked.
  EXPECT_EQ(r.out, "Created " + work_ + "/modules.yaml\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("error: load config: read config \"" + cfg + "\": ")) << r.err;
  EXPECT_TRUE(fs::is_directory(cfg));
}

// Setup makes a file that the first dialogue loads, also where the folder's name is not UTF-8
// and where config.yaml is a link to a file not made yet.
TEST_F(Cli, FirstRunFileLoadsInUnusualPlaces) {
  struct Case {
    std::string name;
    std::string cfg;     // under the work folder
    std::string target;  // the file that gets the default text
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"a folder named in Latin-1", "jos\xe9/config.yaml", "jos\xe9/config.yaml", [] {}},
      {"a link to a file not made yet", "k/config.yaml", "dots/kl.yaml",
       [this] {
         fs::create_directories(work_ + "/k");
         fs::create_directories(work_ + "/dots");
         fs::create_symlink("../dots/kl.yaml", work_ + "/k/config.yaml");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    std::string cfg = work_ + "/" + c.cfg;
    Outcome r = runProgram(opts({"-config", cfg}));
    EXPECT_TRUE(r.out.starts_with("Created " + cfg + "\n")) << r.out;
    expectSetupPassed(r);
    EXPECT_EQ(r.err.find("load config"), std::string::npos) << r.err;
    EXPECT_EQ(lastLine(r.err), "error: user aborted") << r.err;
    EXPECT_EQ(slurp(work_ + "/" + c.target), wizard::defaultConfigText(cfg));
  }
}

TEST_F(Cli, DefaultPathFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> home, xdg;
    std::string dir;  // relative to the temporary root unless it starts with "/"
  };
  std::string xdg = root_ + "/xdg";
  const Case cases[] = {
      {home_, xdg, xdg + "/keyloom"},
      {home_, xdg + "/", xdg + "/keyloom"},
      {home_, "", home_ + "/.config/keyloom"},
      {home_, std::nullopt, home_ + "/.config/keyloom"},
      {std::nullopt, std::nullopt, work_ + "/.config/keyloom"},
      {"", "", work_ + "/.config/keyloom"},
      {home_, "cfg", work_ + "/cfg/keyloom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    fs::remove_all(work_);
    fs::create_directory(work_);
    fs::remove_all(xdg);
    fs::remove_all(home_ + "/.config");
    Options o = opts();
    o.home = c.home;
    o.xdg = c.xdg;
    Outcome r = runProgram(o);
    // Relative defaults are printed as worked out, relative to the working folder.
    std::string shown = c.dir.starts_with(work_ + "/") ? c.dir.substr(work_.size() + 1) : c.dir;
    EXPECT_TRUE(r.out.starts_with("Created " + shown + "/config.yaml\nCreated " + shown +
                                  "/modules.yaml\n"))
        << r.out;
    expectSetupPassed(r);
    // A relative folder is written absolute, so the daemon and the wizard find the same one.
    EXPECT_EQ(slurp(c.dir + "/config.yaml"), wizard::defaultConfigText(c.dir + "/config.yaml"));
    EXPECT_TRUE(fs::is_directory(c.dir + "/icons"));
  }
}

TEST_F(Cli, ConfigWithoutFolderPartLivesInTheWorkingFolder) {
  Outcome r = runProgram(opts({"-config", "my.yaml"}));
  EXPECT_TRUE(r.out.starts_with("Created my.yaml\nCreated modules.yaml\n")) << r.out;
  expectSetupPassed(r);
  EXPECT_EQ(slurp(work_ + "/my.yaml"), wizard::defaultConfigText("my.yaml"));
  EXPECT_TRUE(fs::is_directory(work_ + "/icons"));
  EXPECT_TRUE(exists(work_ + "/modules.yaml"));
  EXPECT_FALSE(exists(home_ + "/.config"));
}

TEST_F(Cli, OptionFormsChooseTheConfigPath) {
  struct Case {
    std::vector<std::string> args;
    std::string cfg;  // under the working folder; empty: the default path
  };
  const Case cases[] = {
      {{"-config", "a/c.yaml"}, "a/c.yaml"},
      {{"-config=a/c.yaml"}, "a/c.yaml"},
      {{"--config", "a/c.yaml"}, "a/c.yaml"},
      {{"--config=a/c.yaml"}, "a/c.yaml"},
      {{"-config", "x/c.yaml", "--config=a/c.yaml"}, "a/c.yaml"},
      {{"extra", "-config", "a/c.yaml"}, ""},
      {{"-", "-config", "a/c.yaml"}, ""},
      {{"--", "-config", "a/c.yaml"}, ""},
      {{"-config", "a/c.yaml", "--", "-bogus"}, "a/c.yaml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fs::remove_all(work_);
    fs::create_directory(work_);
    fs::remove_all(home_ + "/.config");
    Outcome r = runProgram(opts(c.args));
    std::string shown = c.cfg.empty() ? defaultDir() + "/config.yaml" : c.cfg;
    EXPECT_TRUE(r.out.starts_with("Created " + shown + "\n")) << r.out;
    expectSetupPassed(r);
    std::string absolute = c.cfg.empty() ? shown : work_ + "/" + c.cfg;
    EXPECT_TRUE(exists(absolute)) << absolute;
    EXPECT_EQ(exists(home_ + "/.config"), c.cfg.empty());
  }
}

TEST_F(Cli, HelpPrintsUsageAndCreatesNothing) {
  std::string quoted = "\"" + defaultDir() + "/config.yaml\"";
  for (std::string flag : {"-h", "-help", "--h", "--help"}) {
    SCOPED_TRACE(flag);
    Outcome r = runProgram(opts({flag}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage(KEYLOOM_BIN, quoted));
    EXPECT_TRUE(tree(root_) == (std::set<std::string>{"home", "work"}));
  }
}

TEST_F(Cli, VersionPrintsOnStandardOutputAndCreatesNothing) {
  for (std::string flag : {"-version", "--version", "-version=true"}) {
    SCOPED_TRACE(flag);
    Outcome r = runProgram(opts({flag}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "keyloom-init " + std::string(wizard::kVersion) + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(tree(root_) == (std::set<std::string>{"home", "work"}));
  }
  // Whatever name it was started by, it says what it is.
  fs::create_symlink(KEYLOOM_BIN, work_ + "/kl");
  Options o = opts({"--version"});
  o.program = "./kl";
  EXPECT_EQ(runProgram(o).out, "keyloom-init " + std::string(wizard::kVersion) + "\n");
}

// An argument that is no option changes nothing, but the user learns that it was ignored and
// how a config file is chosen.
TEST_F(Cli, StrayArgumentsAreNamedAndIgnored) {
  struct Case {
    std::vector<std::string> args;
    std::string warning;  // empty: none
  };
  const std::string hint =
      ": a config file is chosen with -config PATH, before any other argument\n";
  const Case cases[] = {
      {{"myconfig.yaml"}, "warning: ignored argument \"myconfig.yaml\"" + hint},
      {{"extra", "-config", "a.yaml"},
       "warning: ignored arguments \"extra\" \"-config\" \"a.yaml\"" + hint},
      {{"-", "x"}, "warning: ignored arguments \"-\" \"x\"" + hint},
      {{"--", "-config", "a.yaml"}, "warning: ignored arguments \"-config\" \"a.yaml\"" + hint},
      {{"--"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fs::remove_all(work_);
    fs::create_directory(work_);
    fs::remove_all(home_ + "/.config");
    Outcome r = runProgram(opts(c.args));
    // The default configuration is the one set up and used, and nothing is made for the rest.
    EXPECT_TRUE(r.out.starts_with("Created " + defaultDir() + "/config.yaml\n")) << r.out;
    expectSetupPassed(r);
    EXPECT_EQ(r.err.substr(0, c.warning.size()), c.warning);
    EXPECT_EQ(r.err.find("warning:") != std::string::npos, !c.warning.empty()) << r.err;
    EXPECT_TRUE(tree(work_).empty()) << testing::PrintToString(tree(work_));
  }
  // With -version, still named; the version still alone on standard output.
  Outcome r = runProgram(opts({"-version", "x"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "keyloom-init " + std::string(wizard::kVersion) + "\n");
  EXPECT_EQ(r.err, "warning: ignored argument \"x\"" + hint);
}

TEST_F(Cli, UsageNamesTheProgramAsInvokedAndQuotesTheDefault) {
  fs::create_symlink(KEYLOOM_BIN, work_ + "/kl");
  Options o = opts({"-h"});
  o.program = "./kl";
  o.xdg = root_ + "/a \"b\"\tc";
  Outcome r = runProgram(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, usage("./kl", "\"" + root_ + "/a \\\"b\\\"\\tc/keyloom/config.yaml\""));
}

TEST_F(Cli, CommandLineErrorsExitWithTwoAndCreateNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--verbose=1"}, "flag provided but not defined: -verbose"},
      {{"-config", "a.yaml", "-x"}, "flag provided but not defined: -x"},
      {{"-config"}, "flag needs an argument: -config"},
      {{"--config"}, "flag needs an argument: -config"},
      {{"---config", "a.yaml"}, "bad flag syntax: ---config"},
      {{"-=a.yaml"}, "bad flag syntax: -=a.yaml"},
      {{"-version=yes"}, "invalid boolean value \"yes\" for -version: parse error"},
  };
  std::string quoted = "\"" + defaultDir() + "/config.yaml\"";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome r = runProgram(opts(c.args));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n" + usage(KEYLOOM_BIN, quoted));
    EXPECT_TRUE(tree(root_) == (std::set<std::string>{"home", "work"}));
  }
}

TEST_F(Cli, SetupFailuresEndWithStatusOneAndWriteNothing) {
  const Failure cases[] = {
      {"file named icons",
       [](const std::string& root) { spit(root + "/work/icons", "x"); },
       {"-config", "config.yaml"},
       "setup error: mkdir icons: not a directory\n",
       {"home", "work", "work/icons"}},
      {"file where the config folder belongs",
       [](const std::string& root) { spit(root + "/work/conf", "x"); },
       {"-config", "conf/sub/config.yaml"},
       "setup error: mkdir conf: not a directory\n",
       {"home", "work", "work/conf"}},
      {"file where the home's .config belongs",
       [](const std::string& root) { spit(root + "/home/.config", ""); },
       {},
       "setup error: mkdir <root>/home/.config: not a directory\n",
       {"home", "home/.config", "work"}},
      {"empty -config",
       [](const std::string&) {},
       {"-config="},
       "setup error: open : no such file or directory\n",
       {"home", "work", "work/icons"}},
  };
  for (const Failure& c : cases) expectFailure(c, false);
}

TEST_F(Cli, RegistryThatCannotBeWrittenKeepsTheConfigAndItsLine) {
  Options o = opts({"-config", work_ + "/config.yaml"});
  o.fileSizeLimit = "1";  // one block: the default config fits, the example registry does not
  Outcome r = runProgram(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Created " + work_ + "/config.yaml\n");
  EXPECT_EQ(r.err, "setup error: write " + work_ + "/modules.yaml: file too large\n");
  EXPECT_EQ(slurp(work_ + "/config.yaml"), wizard::defaultConfigText(work_ + "/config.yaml"));
  // No half-written registry stays behind to pass for a real one next time.
  EXPECT_FALSE(exists(work_ + "/modules.yaml"));
}

// Permission cases run as nobody when the tests run as root, so the folders are really closed.
TEST_F(Cli, PermissionFailures) {
  const Failure cases[] = {
      {"home not writable",
       [](const std::string&) {},
       {},
       "setup error: mkdir <root>/home/.config: permission denied\n",
       {"home", "work"},
       {{"home", fs::perms(0555)}}},
      {"config folder not writable",
       [](const std::string& root) {
         fs::create_directories(root + "/home/.config/keyloom/icons");
       },
       {},
       "setup error: open <root>/home/.config/keyloom/config.yaml: permission denied\n",
       {"home", "work", "home/.config", "home/.config/keyloom", "home/.config/keyloom/icons"},
       {{"home/.config/keyloom", fs::perms(0555)}}},
      {"registry not writable, config present",
       [](const std::string& root) {
         fs::create_directories(root + "/home/.config/keyloom/icons");
         spit(root + "/home/.config/keyloom/config.yaml", "keys: {}\n");
       },
       {},
       "setup error: open <root>/home/.config/keyloom/modules.yaml: permission denied\n",
       {"home", "work", "home/.config", "home/.config/keyloom", "home/.config/keyloom/icons",
        "home/.config/keyloom/config.yaml"},
       {{"home/.config/keyloom", fs::perms(0555)}}},
      {"config folder not searchable",
       [](const std::string& root) { fs::create_directories(root + "/work/conf"); },
       {"-config", "conf/config.yaml"},
       "setup error: mkdir conf/icons: permission denied\n",
       {"home", "work", "work/conf"},
       {{"work/conf", fs::perms(0600)}}},
  };
  for (const Failure& c : cases) expectFailure(c, true);
}

}  // namespace
}  // namespace keyloom::e2e
