#include "wizard/dialogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "support/temp_dir.h"
#include "tui/form.h"

namespace keyloom::wizard {
namespace {

// A dialogue whose questions are answered by the test, recording what was asked.
class Dialogue : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (HasFatalFailure()) return;
    cfgPath_ = dir_ + "/config.yaml";
    write(cfgPath_, "icons_dir: icons\nbrightness: 70\n\nkeys: {}\n");

    io_.renderGrid = [this](const std::optional<config::KeyMap>& keys) {
      log_.push_back("grid");
      gridKeys_.push_back(keys ? keys->size() : 0);
      return std::string("GRID\n");
    };
    io_.pickKeySlot = [this](const std::optional<config::KeyMap>& keys) -> Result<std::int64_t> {
      log_.push_back("slot");
      slotKeys_.push_back(keys.value_or(config::KeyMap{}));
      if (failAt_ == "slot") return fail(failure_);
      return slot_;
    };
    io_.pickActionType = [this]() -> Result<std::string> {
      log_.push_back("action");
      if (failAt_ == "action") return fail(failure_);
      return action_;
    };
    io_.configureModuleKey = [this](std::int64_t idx,
                                    const modules::Registry& reg) -> Result<keyEntry> {
      log_.push_back("module");
      moduleCount_ = reg.Modules ? reg.Modules->size() : 0;
      if (failAt_ == "module") return fail(failure_);
      keyEntry e = moduleEntry_;
      e.Index = idx;
      return e;
    };
    io_.configureCommandKey = [this](std::int64_t idx) -> Result<keyEntry> {
      log_.push_back("command");
      if (failAt_ == "command") return fail(failure_);
      keyEntry e;
      e.Index = idx;
      e.Command = command_;
      return e;
    };
    io_.pickIcon = [this](const std::string& dir) -> Result<std::string> {
      log_.push_back("icon");
      iconsDir_ = dir;
      if (beforeIcon_) beforeIcon_();
      if (failAt_ == "icon") return fail(failure_);
      return icon_;
    };
    io_.confirm = [this](const std::string& title) -> Result<bool> {
      log_.push_back(title);
      if (failAt_ == title) return fail(failure_);
      if (answers_.empty()) return false;
      bool a = answers_.front();
      answers_.erase(answers_.begin());
      return a;
    };
    io_.out = [this](std::string_view s) { out_ += s; };
    io_.err = [this](std::string_view s) { err_ += s; };
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const std::string& path) {
    auto r = readFile(path);
    return r ? *r : "<" + r.error().message() + ">";
  }

  std::string cfgPath_;
  DialogueIO io_;
  std::vector<std::string> log_;
  std::vector<size_t> gridKeys_;
  std::vector<config::KeyMap> slotKeys_;
  size_t moduleCount_ = 0;
  std::string failAt_;
  Error failure_ = tui::abortError();
  std::int64_t slot_ = 5;
  std::string action_ = "command";
  std::string command_ = "open -a Firefox";
  keyEntry moduleEntry_;
  std::string icon_ = "myicon.png";
  std::string iconsDir_;
  std::function<void()> beforeIcon_;
  std::vector<bool> answers_;
  std::string out_, err_;
};

const std::string kSummary5 =
    "\n  Summary:\n    Key:      5\n    Icon:     myicon.png\n    Command:  open -a Firefox\n\n";

TEST_F(Dialogue, CommandKeyWrittenAfterYes) {
  answers_ = {true};
  auto st = runOnce(cfgPath_, io_);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(log_, (std::vector<std::string>{"grid", "slot", "action", "command", "icon",
                                            "Write this key to config?"}));
  EXPECT_EQ(iconsDir_, dir_ + "/icons");
  EXPECT_EQ(out_, "GRID\n" + kSummary5 + "  ✓ Key 5 added to config.\n");
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\nbrightness: 70\n\nkeys:\n  5:\n    icon: myicon.png\n"
            "    command: \"open -a Firefox\"\n");
  EXPECT_EQ(err_, "");
}

TEST_F(Dialogue, NoLeavesTheFileAlone) {
  const std::string before = read(cfgPath_);
  auto st = runOnce(cfgPath_, io_);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(out_, "GRID\n" + kSummary5 + "  Skipped.\n");
  EXPECT_EQ(read(cfgPath_), before);
}

TEST_F(Dialogue, ModuleAnswerTakesTheModuleChainWithTheRegistry) {
  write(dir_ + "/modules.yaml",
        "modules:\n  slack:\n    set_status:\n      exec: x\n  git:\n    pull:\n      exec: y\n");
  action_ = "module";
  moduleEntry_.Module = "slack";
  moduleEntry_.Function = "set_status";
  moduleEntry_.Params = std::map<std::string, std::string>{{"text", "hi"}, {"emoji", ":x:"}};
  moduleEntry_.Icon = "dropped.png";  // the icon prompt decides the icon
  answers_ = {true};
  auto st = runOnce(cfgPath_, io_);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(log_, (std::vector<std::string>{"grid", "slot", "action", "module", "icon",
                                            "Write this key to config?"}));
  EXPECT_EQ(moduleCount_, 2u);
  EXPECT_EQ(out_,
            "GRID\n\n  Summary:\n    Key:      5\n    Icon:     myicon.png\n    Module:   slack\n"
            "    Function: set_status\n    Params:\n      emoji: :x:\n      text: hi\n\n"
            "  ✓ Key 5 added to config.\n");
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\nbrightness: 70\n\nkeys:\n  5:\n    icon: myicon.png\n"
            "    module: slack\n    function: set_status\n    params:\n      emoji: \":x:\"\n"
            "      text: \"hi\"\n");
}

TEST_F(Dialogue, AnyOtherAnswerIsACommand) {
  for (std::string answer : {"command", "", "Module", "modules"}) {
    log_.clear();
    action_ = answer;
    ASSERT_TRUE(runOnce(cfgPath_, io_).has_value());
    EXPECT_EQ(log_[3], "command") << answer;
  }
}

TEST_F(Dialogue, EmptyIconIsKept) {
  icon_ = "";
  command_ = "";
  runOnce(cfgPath_, io_);
  EXPECT_NE(out_.find("    Icon:     \n    Command:  \n"), std::string::npos) << out_;
}

TEST_F(Dialogue, FailuresOfEachStagePassUnchangedAndWriteNothing) {
  const std::string before = read(cfgPath_);
  struct Case {
    std::string stage;
    std::string action;
    size_t asked;  // questions asked before it ended
  };
  const std::vector<Case> cases = {
      {"slot", "command", 2},    {"action", "command", 3},
      {"command", "command", 4}, {"module", "module", 4},
      {"icon", "command", 5},    {"Write this key to config?", "command", 6},
  };
  for (const Error& cause : {tui::abortError(), Error("terminal: input/output error")}) {
    for (const Case& c : cases) {
      log_.clear();
      out_.clear();
      failAt_ = c.stage;
      action_ = c.action;
      failure_ = cause;
      answers_ = {true};
      auto st = runOnce(cfgPath_, io_);
      ASSERT_FALSE(st.has_value()) << c.stage;
      EXPECT_EQ(st.error().message(), cause.message()) << c.stage;
      EXPECT_EQ(tui::isAbort(st.error()), tui::isAbort(cause)) << c.stage;
      EXPECT_EQ(log_.size(), c.asked) << c.stage;
      EXPECT_EQ(out_.find("Skipped"), std::string::npos);
      EXPECT_EQ(out_.find("added"), std::string::npos);
      EXPECT_EQ(read(cfgPath_), before) << c.stage;
    }
  }
}

TEST_F(Dialogue, LoadFailuresComeBeforeTheGrid) {
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing config", [&] { ::unlink(cfgPath_.c_str()); },
       "load config: read config \"" + cfgPath_ + "\": open " + cfgPath_ +
           ": no such file or directory"},
      {"registry is a folder",
       [&] { ASSERT_EQ(::mkdir((dir_ + "/modules.yaml").c_str(), 0755), 0); },
       "load modules: read modules \"" + dir_ + "/modules.yaml\": read " + dir_ +
           "/modules.yaml: is a directory"},
  };
  for (const Case& c : cases) {
    log_.clear();
    write(cfgPath_, "keys: {}\n");
    c.setup();
    auto st = runOnce(cfgPath_, io_);
    ASSERT_FALSE(st.has_value()) << c.name;
    EXPECT_EQ(st.error().message(), c.message) << c.name;
    EXPECT_TRUE(log_.empty()) << c.name;
    EXPECT_EQ(out_, "") << c.name;
  }
}

TEST_F(Dialogue, ParseFailureIsPrefixed) {
  write(cfgPath_, "keys: [\n");
  auto st = runOnce(cfgPath_, io_);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().message().starts_with("load config: parse config: "))
      << st.error().message();
  write(cfgPath_, "keys: {}\n");
  write(dir_ + "/modules.yaml", "modules: [\n");
  st = runOnce(cfgPath_, io_);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().message().starts_with("load modules: parse modules \"" + dir_ +
                                               "/modules.yaml\": "))
      << st.error().message();
}

TEST_F(Dialogue, WriteFailureIsPrefixedAndKeepsItsCause) {
  beforeIcon_ = [&] { ::unlink(cfgPath_.c_str()); };
  answers_ = {true};
  auto st = runOnce(cfgPath_, io_);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().message().starts_with("write config: ")) << st.error().message();
  EXPECT_TRUE(st.error().notExist());
  EXPECT_EQ(out_.find("added"), std::string::npos);
}

TEST_F(Dialogue, TwoKeysInOneRunTheSecondSeesTheFirst) {
  answers_ = {true, true, true, false};  // write, again, write, no more
  std::vector<std::int64_t> slots = {5, 6};
  io_.pickKeySlot = [&](const std::optional<config::KeyMap>& keys) -> Result<std::int64_t> {
    log_.push_back("slot");
    slotKeys_.push_back(keys.value_or(config::KeyMap{}));
    std::int64_t s = slots.front();
    slots.erase(slots.begin());
    return s;
  };
  EXPECT_EQ(runDialogues(cfgPath_, io_), 0);
  ASSERT_EQ(slotKeys_.size(), 2u);
  EXPECT_TRUE(slotKeys_[0].empty());
  ASSERT_EQ(slotKeys_[1].size(), 1u);
  EXPECT_EQ(slotKeys_[1].at(5).Command, "open -a Firefox");
  EXPECT_EQ(gridKeys_, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(log_, (std::vector<std::string>{"grid", "slot", "action", "command", "icon",
                                            "Write this key to config?", "Add another key?", "grid",
                                            "slot", "action", "command", "icon",
                                            "Write this key to config?", "Add another key?"}));
  EXPECT_TRUE(
      out_.ends_with("  ✓ Key 6 added to config.\n"
                     "✓ Done — the daemon will auto-reload your config.\n"))
      << out_;
  EXPECT_EQ(err_, "");
}

TEST_F(Dialogue, HandEditsBetweenDialoguesCount) {
  answers_ = {false, true, false};  // skip, again, skip
  int dialogues = 0;
  io_.pickKeySlot = [&](const std::optional<config::KeyMap>& keys) -> Result<std::int64_t> {
    if (dialogues++ == 0) {
      EXPECT_FALSE(keys && keys->contains(9));
      write(cfgPath_, "keys:\n  9:\n    command: \"by hand\"\n");
    } else {
      EXPECT_TRUE(keys && keys->contains(9));
    }
    return 1;
  };
  EXPECT_EQ(runDialogues(cfgPath_, io_), 0);
  EXPECT_EQ(dialogues, 2);
}

TEST_F(Dialogue, AddAnotherEndsTheRunCleanly) {
  // Declined, aborted, or the terminal failing: the closing line and status 0.
  for (const std::string& how : {std::string("no"), std::string("abort"), std::string("fail")}) {
    out_.clear();
    err_.clear();
    log_.clear();
    answers_ = {false, false};
    failAt_ = how == "no" ? "" : "Add another key?";
    failure_ = how == "abort" ? tui::abortError() : Error("read terminal: input/output error");
    EXPECT_EQ(runDialogues(cfgPath_, io_), 0) << how;
    EXPECT_TRUE(out_.ends_with("  Skipped.\n✓ Done — the daemon will auto-reload your config.\n"))
        << how << out_;
    EXPECT_EQ(err_, "") << how;
  }
}

TEST_F(Dialogue, AFailedDialogueEndsTheRunWithStatusOne) {
  struct Case {
    std::string stage;
    Error failure;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"slot", tui::abortError(), "error: user aborted\n"},
      {"Write this key to config?", tui::abortError(), "error: user aborted\n"},
      {"module", Error("no modules defined in modules.yaml"),
       "error: no modules defined in modules.yaml\n"},
  };
  for (const Case& c : cases) {
    out_.clear();
    err_.clear();
    log_.clear();
    failAt_ = c.stage;
    failure_ = c.failure;
    action_ = c.stage == "module" ? "module" : "command";
    EXPECT_EQ(runDialogues(cfgPath_, io_), 1) << c.stage;
    EXPECT_EQ(err_, c.err) << c.stage;
    EXPECT_EQ(out_.find("Done"), std::string::npos) << c.stage;
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "Add another key?"), 0) << c.stage;
  }
  ::unlink(cfgPath_.c_str());
  err_.clear();
  EXPECT_EQ(runDialogues(cfgPath_, io_), 1);
  EXPECT_TRUE(err_.starts_with("error: load config: read config \"")) << err_;
}

}  // namespace
}  // namespace keyloom::wizard
