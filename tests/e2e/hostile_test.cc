// The real binary against hostile files and faults: huge, deeply nested, alias-laden, binary
// and malformed configuration and registry files; folders and files in each other's place;
// paths it may not read; a file-size limit; signals at every prompt. Each ends with a clear
// error or a clean end, and the configuration file is never lost.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "expect_ok.h"
#include "modules/modules.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kConfig = "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n";
const std::string kRegistry =
    "modules:\n  music:\n    play:\n      exec: mpc play\n      params:\n        track: \"1\"\n";
// Huge inputs take a while under the sanitizers; a hang still fails.
constexpr Millis kRunTimeout{60000};

std::string repeat(std::string_view s, std::size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

// Billion laughs: level i holds ten references to level i-1, so the last level stands for
// 10^levels scalars if aliases were ever copied.
std::string aliasBomb(std::string_view top, int levels) {
  std::string s = "l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int i = 1; i <= levels; ++i) {
    s += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) s += (k ? ", *l" : "*l") + std::to_string(i - 1);
    s += "]\n";
  }
  return s + std::string(top) + "*l" + std::to_string(levels) + "\n";
}

// The same nesting for mappings, where the keys' records expect text.
std::string mappingBomb(int levels) {
  std::string s = "p0: &p0 {a: x, b: y}\n";
  for (int i = 1; i <= levels; ++i) {
    s += "p" + std::to_string(i) + ": &p" + std::to_string(i) + " {a: *p" + std::to_string(i - 1) +
         ", b: *p" + std::to_string(i - 1) + "}\n";
  }
  const std::string last = "*p" + std::to_string(levels);
  return s + "keys:\n  1: {icon: a.png, params: " + last + ", poll: " + last + "}\n  2: " + last +
         "\n";
}

std::string garbage(std::size_t n) {
  std::mt19937 gen(20261220);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

std::string deepBlock(int depth) {
  std::string s = "keys: {}\nnested:\n";
  for (int d = 1; d <= depth; ++d) s += std::string(2 * d, ' ') + "a:\n";
  return s;
}

std::string utf16(std::string_view ascii) {
  std::string s = "\xff\xfe";
  for (char c : ascii) {
    s += c;
    s += '\0';
  }
  return s;
}

// What the program wrote to the terminal must not carry bytes of the file that a terminal
// would act on.
bool hasControlBytes(std::string_view s) {
  for (unsigned char c : s) {
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return true;
  }
  return false;
}

class HostileE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, kConfig);
    write(regPath_, kRegistry);
  }
  void TearDown() override {
    // Give back what a case closed, so the folder can be removed.
    for (const auto& entry :
         fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied)) {
      std::error_code ec;
      if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms(0755), ec);
    }
    std::error_code ec;
    fs::permissions(cfgDir_, fs::perms(0755), ec);
  }

  static std::string read(const std::string& path) {
    return WizardHome::read(path, std::size_t{1} << 30);
  }

  // `prefix` goes before the program: privileges dropped, a resource limit.
  Command command(std::vector<std::string> prefix = {}, std::string program = KEYLOOM_BIN) const {
    return wizard(std::move(prefix), std::move(program),
                  {"HOME=" + home_, "XDG_CONFIG_HOME", "TERM=dumb"});
  }

  // As nobody when the tests run as root, from a copy of the program that nobody may run.
  Command unprivileged() {
    if (::geteuid() != 0) return command();
    if (!spare_) {
      auto spare = TempDir::make();
      EXPECT_OK(spare);
      if (!spare) return command();
      spare_.emplace(std::move(*spare));
      fs::permissions(spare_->path(), fs::perms(0755));
      fs::copy_file(KEYLOOM_BIN, spare_->file("keyloom-init"));
      fs::permissions(spare_->file("keyloom-init"), fs::perms(0755));
    }
    return command(asNobody(), spare_->file("keyloom-init"));
  }

  PipeRun run(const Command& cmd, std::string_view answers = "") {
    auto r = runPiped(cmd, answers, kRunTimeout);
    EXPECT_OK(r);
    return r ? *r : PipeRun{};
  }

  // Ended with status 1 and one message that starts with `prefix` and holds `has`, before the
  // grid, leaving both files as they were.
  void expectLoadError(const PipeRun& r, const std::string& prefix, const std::string& has,
                       const std::string& config, const std::string& registry) {
    EXPECT_TRUE(r.status.exited && r.status.code == 1) << r.status.describe();
    EXPECT_TRUE(r.err.starts_with(prefix)) << r.err.substr(0, 400);
    EXPECT_NE(r.err.find(has), std::string::npos) << r.err.substr(0, 400);
    EXPECT_TRUE(r.err.ends_with("\n"));
    EXPECT_FALSE(hasControlBytes(r.err)) << r.err.substr(0, 400);
    EXPECT_EQ(r.out, "") << "nothing printed before the files load";
    EXPECT_TRUE(read(cfgPath_) == config) << "the configuration file changed";
    EXPECT_TRUE(read(regPath_) == registry) << "the registry changed";
  }

  std::optional<TempDir> spare_;
};

struct BadFile {
  std::string name;
  std::string bytes;
  std::string has;  // part of the message
};

std::vector<BadFile> badYaml(const std::string& top) {
  return {
      {"40 MiB", top + "\n" + repeat("# " + std::string(78, 'x') + "\n", 40 << 14),
       "file too large"},
      {"flow nesting 100000 deep", top + " " + repeat("[", 100000), "nesting is too deep"},
      {"block nesting 3000 deep", deepBlock(3000), "nesting is too deep"},
      {"binary garbage", garbage(65536), "yaml: "},
      {"invalid UTF-8", top + "\n  x: \"\xff\xfe\xc3\"\n", "yaml: "},
      {"a NUL byte", top + "\n  x: a\0b\n"s, "yaml: "},
      {"UTF-16", utf16(top + " {}\n"), "yaml: "},
      {"a tab for indentation", top + "\n\tx: 1\n", "yaml: "},
      {"escape sequences in a wrong value", top + " \"\\e]0;owned\\a\\e[2J\"\n", "expected"},
  };
}

TEST_F(HostileE2E, HostileConfigurationFilesEndWithALoadError) {
  std::vector<BadFile> cases = badYaml("keys:");
  cases.push_back({"an alias bomb where text belongs", mappingBomb(40), "expected a text"});
  cases.push_back({"an alias bomb as the keys", aliasBomb("keys: ", 9), "expected a mapping"});
  cases.push_back({"a key number beyond 64 bits", "keys:\n  99999999999999999999: {}\n", "line 2"});
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, c.bytes);
    PipeRun r = run(command());
    expectLoadError(r, "error: load config: ", c.has, c.bytes, kRegistry);
  }
}

TEST_F(HostileE2E, HostileRegistriesEndWithALoadErrorBeforeTheGrid) {
  std::vector<BadFile> cases = badYaml("modules:");
  cases.push_back({"an alias bomb as the modules", aliasBomb("modules: ", 9), "expected"});
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    write(regPath_, c.bytes);
    PipeRun r = run(command(), "2\n");
    expectLoadError(r, "error: load modules: ", c.has, kConfig, c.bytes);
  }
}

// Odd but valid files load, and the dialogue runs on them: the grid shows, the first answer is
// taken, and the end of the answers aborts without touching anything.
TEST_F(HostileE2E, StrangeButValidFilesStillLoad) {
  const std::string keyLines = "  3:\n    icon: " + std::string(1 << 20, 'i') +
                               "\n    command: \"\\e[2J\\e]0;owned\\a\"\n"
                               "  -5: {icon: negative.png}\n"
                               "  9223372036854775807: {icon: far.png}\n";
  struct Case {
    std::string name;
    std::string config;
  };
  const std::vector<Case> cases = {
      {"an alias bomb under a key the wizard ignores", aliasBomb("laughs: ", 12) + "keys: {}\n"},
      {"12 MiB of comments", repeat("# " + std::string(78, 'c') + "\n", (12 << 20) / 81) + kConfig},
      {"a 1 MiB label, escape sequences, keys outside the grid", "keys:\n" + keyLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, c.config);
    PipeRun r = run(command(), "1\n");
    EXPECT_TRUE(r.status.exited && r.status.code == 1) << r.status.describe() << r.err;
    EXPECT_NE(r.out.find("[n] = free"), std::string::npos) << "the grid is printed";
    EXPECT_TRUE(r.err.ends_with("error: user aborted\n")) << r.err.substr(0, 400);
    EXPECT_FALSE(hasControlBytes(r.out)) << "file bytes reached the terminal";
    EXPECT_FALSE(hasControlBytes(r.err)) << "file bytes reached the terminal";
    EXPECT_TRUE(read(cfgPath_) == c.config);
  }
}

TEST_F(HostileE2E, FoldersFilesAndLinksInTheWrongPlace) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string cfgPath;  // empty: the usual one
    std::string err;      // the whole first line, <cfg> standing for the configuration folder
  };
  const std::string plain = root_ + "/plain";
  auto linkTo = [&](std::string target) {
    return [this, target] {
      fs::remove(cfgPath_);
      fs::create_symlink(target, cfgPath_);
    };
  };
  const std::vector<Case> cases = {
      {"a folder as the configuration file",
       [&] {
         fs::remove(cfgPath_);
         fs::create_directory(cfgPath_);
       },
       "",
       "error: load config: read config \"<cfg>/config.yaml\": read <cfg>/config.yaml: is a "
       "directory"},
      {"a file as the configuration folder", [&] { write(plain, "x"); }, plain + "/config.yaml",
       "setup error: mkdir " + plain + ": not a directory"},
      {"a link to itself", linkTo("config.yaml"), "",
       "error: load config: read config \"<cfg>/config.yaml\": open <cfg>/config.yaml: too many "
       "levels of symbolic links"},
      {"a link to an endless device", linkTo("/dev/zero"), "",
       "error: load config: read config \"<cfg>/config.yaml\": open <cfg>/config.yaml: not a "
       "regular file but a character device"},
      {"a named pipe",
       [&] {
         fs::remove(cfgPath_);
         ASSERT_EQ(::mkfifo(cfgPath_.c_str(), 0644), 0);
       },
       "",
       "error: load config: read config \"<cfg>/config.yaml\": open <cfg>/config.yaml: not a "
       "regular file but a named pipe"},
      {"a named pipe as the module registry",
       [&] {
         fs::remove(regPath_);
         ASSERT_EQ(::mkfifo(regPath_.c_str(), 0644), 0);
       },
       "",
       "error: load modules: read modules \"<cfg>/modules.yaml\": open <cfg>/modules.yaml: not a "
       "regular file but a named pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cfgDir_);
    fs::create_directories(cfgDir_ + "/icons");
    write(cfgPath_, kConfig);
    write(regPath_, kRegistry);
    c.prepare();
    Command cmd = command();
    if (!c.cfgPath.empty()) cmd.argv.back() = c.cfgPath;
    PipeRun r = run(cmd, "1\n2\nls\n\ny\nn\n");
    std::string err = c.err;
    for (std::size_t at; (at = err.find("<cfg>")) != std::string::npos;)
      err.replace(at, 5, cfgDir_);
    EXPECT_TRUE(r.status.exited && r.status.code == 1) << r.status.describe();
    EXPECT_EQ(r.err, err + "\n");
  }
}

TEST_F(HostileE2E, UnreadablePathsAsAnOrdinaryUser) {
  struct Case {
    std::string name;
    std::string closed;  // made mode 0
    std::string err;
  };
  const std::vector<Case> cases = {
      {"configuration file", cfgPath_,
       "error: load config: read config \"" + cfgPath_ + "\": open " + cfgPath_ +
           ": permission denied\n"},
      {"registry", regPath_,
       "error: load modules: read modules \"" + regPath_ + "\": open " + regPath_ +
           ": permission denied\n"},
      {"configuration folder", cfgDir_,
       "setup error: mkdir " + cfgDir_ + "/icons: permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(c.closed, fs::perms::none);
    PipeRun r = run(unprivileged(), "1\n2\nls\n\ny\nn\n");
    fs::permissions(c.closed, c.closed == cfgDir_ ? fs::perms(0755) : fs::perms(0644));
    EXPECT_TRUE(r.status.exited && r.status.code == 1) << r.status.describe();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read(cfgPath_), kConfig);
    EXPECT_EQ(read(regPath_), kRegistry);
  }
}

// A file-size limit set from outside (no shell in between to ignore SIGXFSZ): first-run setup
// fails with a message and leaves no half-written file, so the next run makes it whole.
TEST_F(HostileE2E, FirstRunUnderAFileSizeLimit) {
  fs::remove_all(cfgDir_);
  PipeRun r = run(command({"/usr/bin/prlimit", "--fsize=512", "--"}));
  EXPECT_TRUE(r.status.exited && r.status.code == 1) << r.status.describe();
  EXPECT_TRUE(r.err.starts_with("setup error: ")) << r.err;
  EXPECT_NE(r.err.find("file too large"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(regPath_)) << "a half-written registry stays behind";
  ASSERT_TRUE(config::Load(cfgPath_).has_value()) << "the configuration file is whole";

  PipeRun again = run(command());
  EXPECT_NE(again.out.find("Created " + regPath_), std::string::npos) << again.out << again.err;
  EXPECT_TRUE(modules::LoadRegistry(regPath_).has_value());
}

// Every prompt of a dialogue, how to answer it, and the text that shows it is up.
struct Prompt {
  const char* shows;
  std::string answer;
};
const std::vector<Prompt> kPrompts = {
    {"Pick a key slot", std::string(keyBytes(Key::Enter))},
    {"What should this key do?",
     std::string(keyBytes(Key::Down)) + std::string(keyBytes(Key::Enter))},
    {"e.g. open -a Firefox", "ls" + std::string(keyBytes(Key::Enter))},
    {"e.g. myicon.png", "x.png" + std::string(keyBytes(Key::Enter))},
    {"Write this key to config?", "y"},
    {"Add another key?", ""},
};

TEST_F(HostileE2E, SignalsAtEveryPromptLeaveTheConfigurationWhole) {
  const std::set<std::string> files = {"config.yaml", "icons", "modules.yaml"};
  for (int sig : {SIGTERM, SIGHUP, SIGKILL}) {
    for (std::size_t at = 0; at < kPrompts.size(); ++at) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " at " + kPrompts[at].shows);
      write(cfgPath_, kConfig);
      PtyOptions o;
      o.cmd = command();
      o.cmd.env = {"HOME=" + home_, "XDG_CONFIG_HOME", "NO_COLOR"};
      o.cols = 100;
      o.rows = 50;
      auto started = PtyProcess::start(std::move(o));
      ASSERT_OK(started);
      PtyProcess& p = **started;
      for (std::size_t i = 0; i < at; ++i) {
        ASSERT_OK(p.waitForText(kPrompts[i].shows));
        ASSERT_OK(p.send(kPrompts[i].answer));
      }
      ASSERT_OK(p.waitForText(kPrompts[at].shows));
      ASSERT_OK(p.signal(sig));
      auto st = p.waitExit();
      ASSERT_OK(st);
      EXPECT_TRUE(st->killedBy(sig)) << st->describe();
      if (sig != SIGKILL) {
        EXPECT_OK(p.checkTermiosRestored());
        EXPECT_TRUE(p.cursorVisible()) << p.describe();
      }
      auto cfg = config::Load(cfgPath_);
      ASSERT_TRUE(cfg.has_value()) << cfg.error().message();
      const bool written = at + 1 == kPrompts.size();
      EXPECT_EQ(cfg->Keys.has_value() && cfg->Keys->contains(0), written);
      if (!written) {
        EXPECT_EQ(read(cfgPath_), kConfig);
      }
      EXPECT_EQ(namesInCfgDir(), files) << "a temporary file stays behind";
    }
  }
}

}  // namespace
}  // namespace keyloom::e2e
