// Keys added, replaced and removed by command-line flags alone, or flags mixed with line
// answers; the flags' errors; -list and -list -json, the JSON read back by a JSON parser and
// held against the daemon's own reading (tests/e2e/judge).

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "support/default_config.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

using testing::HasSubstr;
using Json = nlohmann::json;

const std::string kRegistry =
    "modules:\n"
    "  slack:\n"
    "    set_status:\n"
    "      params:\n"
    "        emoji: \":coffee:\"\n"
    "        text: \"In a meeting\"\n"
    "    clear_status: {}\n";

// Key 3 runs set_status with a text of its own and a parameter the registry does not list.
const std::string kConfig = test::defaultConfigHead("icons") +
                            "keys:\n"
                            "  2:\n"
                            "    command: status\n"
                            "    icon: s.png\n"
                            "  3:\n"
                            "    icon: busy.png\n"
                            "    module: slack\n"
                            "    function: set_status\n"
                            "    params:\n"
                            "      text: away\n"
                            "      old: kept\n";

class AnswerFlagsE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, kConfig);
    write(regPath_, kRegistry);
  }

  Command command(const std::vector<std::string>& flags) const {
    Command c = wizard({}, KEYLOOM_BIN, terminalEnv());
    c.argv.insert(c.argv.end(), flags.begin(), flags.end());
    return c;
  }
  PipeRun run(const std::vector<std::string>& flags, const std::string& input = "") {
    auto r = runPiped(command(flags), input);
    EXPECT_OK(r);
    return r ? *r : PipeRun{};
  }

  // The daemon's reading of the keys of `path`, as JSON.
  static Json daemonKeys(const std::string& path) {
    Command c;
    c.argv = {PROGRAMS_DIR "/daemon_read", "-keys-json", path};
    auto r = runPiped(c, "");
    EXPECT_OK(r);
    if (!r) return {};
    EXPECT_TRUE(r->status.success()) << r->err;
    return Json::parse(r->out, nullptr, false);
  }
  Json keysNow() const { return daemonKeys(cfgPath_); }
  // The daemon's reading before the change, key `n` set to `entry` (null: removed).
  Json keysBeforeWith(std::int64_t n, const Json& entry) const {
    const std::string before = root_ + "/before.yaml";
    write(before, kConfig);
    Json keys = daemonKeys(before);
    Json out = Json::array();
    bool placed = false;
    for (const Json& k : keys) {
      if (!placed && k["key"].get<std::int64_t>() >= n && !entry.is_null()) {
        out.push_back(entry);
        placed = true;
      }
      if (k["key"].get<std::int64_t>() != n) out.push_back(k);
    }
    if (!placed && !entry.is_null()) out.push_back(entry);
    return out;
  }
};

TEST_F(AnswerFlagsE2E, AddReplaceAndRemoveByFlagsAlone) {
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::int64_t key;
    Json entry;  // what the daemon reads in the key afterwards; null: removed
    std::string result;
  };
  const std::vector<Case> cases = {
      {"a free key",
       {"-key", "5", "-command", "open -a Firefox", "-icon", "firefox.png", "-yes"},
       5,
       {{"key", 5}, {"icon", "firefox.png"}, {"command", "open -a Firefox"}},
       "  ✓ Key 5 added to config.\n"},
      {"two dashes and =",
       {"--key=5", "--function=slack.clear_status", "--yes"},
       5,
       {{"key", 5}, {"module", "slack"}, {"function", "clear_status"}},
       "  ✓ Key 5 added to config.\n"},
      // A parameter not given: the key's value, as it runs this very function; the one the
      // registry no longer lists stays as it is.
      {"a function the key runs",
       {"-key", "3", "-function", "slack.set_status", "-param", "emoji=:tea:", "-yes"},
       3,
       {{"key", 3},
        {"icon", "busy.png"},
        {"module", "slack"},
        {"function", "set_status"},
        {"params", {{"emoji", ":tea:"}, {"old", "kept"}, {"text", "away"}}}},
       "  ✓ Key 3 added to config.\n"},
      // Another function: the registry's defaults.
      {"a command key turned into a function",
       {"-key", "2", "-function", "slack.set_status", "-icon", "", "-yes"},
       2,
       {{"key", 2},
        {"module", "slack"},
        {"function", "set_status"},
        {"params", {{"emoji", ":coffee:"}, {"text", "In a meeting"}}}},
       "  ✓ Key 2 added to config.\n"},
      // Only the icon: the key's action stays, every parameter with it.
      {"the icon alone",
       {"-key", "3", "-icon", "new.png", "-yes"},
       3,
       {{"key", 3},
        {"icon", "new.png"},
        {"module", "slack"},
        {"function", "set_status"},
        {"params", {{"old", "kept"}, {"text", "away"}}}},
       "  ✓ Key 3 added to config.\n"},
      {"the command alone",
       {"-key", "2", "-command", "uptime", "-yes"},
       2,
       {{"key", 2}, {"icon", "s.png"}, {"command", "uptime"}},
       "  ✓ Key 2 added to config.\n"},
      {"a removal", {"-remove", "3", "-yes"}, 3, nullptr, "  ✓ Key 3 removed from config.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(cfgPath_, kConfig);
    PipeRun r = run(c.flags);
    EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
    EXPECT_TRUE(r.out.ends_with(c.result + "✓ Done — the daemon will auto-reload your config.\n"))
        << r.out;
    // Nothing was asked.
    EXPECT_THAT(r.err, testing::Not(HasSubstr("?")));
    EXPECT_EQ(keysNow(), keysBeforeWith(c.key, c.entry)) << read(cfgPath_);
  }
}

TEST_F(AnswerFlagsE2E, FlagsMixedWithLineAnswers) {
  // The slot and the command from the flags; the icon and the write from the lines. No "Add
  // another key?": the lines after are never read.
  PipeRun r = run({"-key", "6", "-command", "ls -l"}, "l.png\ny\ny\n5\n");
  EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
  EXPECT_THAT(r.err, testing::Not(HasSubstr("Pick a key slot")));
  EXPECT_THAT(r.err, testing::Not(HasSubstr("Shell command")));
  EXPECT_THAT(r.err, testing::Not(HasSubstr("Add another key?")));
  EXPECT_THAT(r.err, HasSubstr("Icon filename"));
  EXPECT_EQ(keysNow(), keysBeforeWith(6, {{"key", 6}, {"icon", "l.png"}, {"command", "ls -l"}}));

  // The action asked, everything else given.
  write(cfgPath_, kConfig);
  r = run({"-key", "7", "-icon", "x.png", "-yes"}, "2\necho 7\n");
  EXPECT_EQ(r.status.code, 2) << r.err;  // a free key with -yes and no one there: a usage error
  EXPECT_EQ(read(cfgPath_), kConfig);
  r = run({"-key", "7", "-icon", "x.png"}, "2\necho 7\ny\n");
  EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
  EXPECT_EQ(keysNow(), keysBeforeWith(7, {{"key", 7}, {"icon", "x.png"}, {"command", "echo 7"}}));

  // Without -yes the removal is asked.
  write(cfgPath_, kConfig);
  r = run({"-remove", "2"}, "n\n");
  EXPECT_TRUE(r.status.success()) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Remove key 2 from config? [y/N]: n\n"));
  EXPECT_THAT(r.out, HasSubstr("  Skipped.\n"));
  EXPECT_EQ(read(cfgPath_), kConfig);
}

TEST_F(AnswerFlagsE2E, BadValuesAreUsageErrorsBeforeAnythingIsCreated) {
  struct Case {
    std::vector<std::string> flags;
    std::string message;
    int status;
  };
  const std::vector<Case> cases = {
      {{"-key", "32", "-command", "x"},
       "invalid value \"32\" for flag -key: the pad has keys 0 to 31",
       2},
      {{"-key", "x"}, "invalid value \"x\" for flag -key: not a key number", 2},
      {{"-function", "zoom.mute"},
       "invalid value \"zoom.mute\" for flag -function: no module \"zoom\" in modules.yaml",
       2},
      {{"-function", "slack.nope"},
       "invalid value \"slack.nope\" for flag -function: module \"slack\" has no function \"nope\" "
       "in modules.yaml",
       2},
      {{"-function", "slack.set_status", "-param", "zz=1"},
       "invalid value \"zz=1\" for flag -param: slack.set_status has no parameter \"zz\"",
       2},
      {{"-function", "slack.set_status", "-param", "text"},
       "invalid value \"text\" for flag -param: not NAME=VALUE",
       2},
      {{"-command", "x", "-function", "slack.set_status"},
       "-command and -function cannot go together",
       2},
      {{"-list", "-key", "1"}, "-list cannot go with -key", 2},
      {{"-yes", "-key", "4"},
       "key 4 is free: -yes needs -command or -function when standard input is not a terminal",
       2},
      {{"-yes"}, "-yes needs -key N or -remove N when standard input is not a terminal", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    // A configuration that does not exist yet: the registry checked is the example one.
    Command cmd = command(c.flags);
    const std::string fresh = root_ + "/fresh/config.yaml";
    cmd.argv[2] = fresh;
    auto r = runPiped(cmd, "");
    ASSERT_OK(r);
    EXPECT_EQ(r->status.code, c.status) << r->status.describe();
    EXPECT_TRUE(r->err.starts_with(c.message + "\nUsage of ")) << r->err;
    EXPECT_EQ(r->out, "");
    struct stat st {};
    EXPECT_NE(::stat((root_ + "/fresh").c_str(), &st), 0) << "created";
  }
  // Against the registry beside an existing configuration: its own functions.
  PipeRun r = run({"-key", "1", "-function", "slack.clear_status", "-param", "emoji=x", "-yes"});
  EXPECT_EQ(r.status.code, 2);
  EXPECT_TRUE(r.err.starts_with(
      "invalid value \"emoji=x\" for flag -param: slack.clear_status has no parameter \"emoji\"\n"))
      << r.err;
  EXPECT_EQ(read(cfgPath_), kConfig);

  r = run({"-remove", "6", "-yes"});
  EXPECT_EQ(r.status.code, 1) << r.status.describe();
  EXPECT_TRUE(r.err.ends_with("error: key 6 is free: nothing to remove\n")) << r.err;
  EXPECT_EQ(read(cfgPath_), kConfig);
}

// With no terminal and no -yes, the conflict question is read as a line like any other.
TEST_F(AnswerFlagsE2E, TheConflictWithNoTerminalIsAskedAsALine) {
  auto started = PipeProcess::start(command({"-key", "3", "-command", "mine", "-icon", "m.png"}));
  ASSERT_OK(started);
  PipeProcess& p = **started;
  ASSERT_OK(p.waitForStderr("Write this key to config? [y/N]: "));
  std::string changed = kConfig;
  changed.replace(changed.find("away"), 4, "back");
  write(cfgPath_, changed);
  ASSERT_OK(p.write("y\n"));
  ASSERT_OK(p.waitForStderr("Write this key anyway? [y/N]: "));
  ASSERT_OK(p.write("n\n"));
  auto st = p.waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << st->describe() << "\n" << p.err();
  EXPECT_THAT(p.err(), HasSubstr("key 3 was changed"));
  EXPECT_THAT(p.out(), HasSubstr("  Skipped.\n"));
  EXPECT_EQ(read(cfgPath_), changed);
}

// With -yes nobody has seen what changed: the run ends with the changes, nothing written.
TEST_F(AnswerFlagsE2E, WithYesAConflictIsAnError) {
  // The one question -yes leaves open, a free key's action, is asked on the terminal.
  auto started = PtyProcess::start(
      {.cmd = command({"-key", "6", "-icon", "i.png", "-yes"}), .cols = 100, .rows = 40});
  ASSERT_OK(started);
  PtyProcess& p = **started;
  ASSERT_OK(p.waitForText("What should this key do?"));
  std::string changed = kConfig;
  changed.replace(changed.find("status\n"), 6, "uptime");
  write(cfgPath_, changed);
  ASSERT_OK(p.press(Key::Down));
  ASSERT_OK(p.press(Key::Enter));
  ASSERT_OK(p.waitForText("Shell command"));
  ASSERT_OK(p.send("ls"));
  ASSERT_OK(p.press(Key::Enter));
  auto st = p.waitExit();
  ASSERT_OK(st);
  EXPECT_EQ(st->code, 1) << st->describe() << "\n" << p.describe();
  EXPECT_THAT(p.screenText(),
              HasSubstr("error: nothing was written: config.yaml changed while the dialogue ran:"));
  EXPECT_THAT(p.screenText(), HasSubstr("  key 2 was changed"));
  EXPECT_EQ(read(cfgPath_), changed);
}

// The daemon's reading of kConfig with keys set from others: {to, from} takes key `from`'s
// entry as key `to`, {to, -1} leaves key `to` out.
Json arrangedBefore(const Json& before,
                    const std::vector<std::pair<std::int64_t, std::int64_t>>& sets) {
  std::map<std::int64_t, Json> keys;
  for (const Json& k : before) keys[k["key"].get<std::int64_t>()] = k;
  const std::map<std::int64_t, Json> was = keys;
  for (const auto& [to, from] : sets) {
    if (from < 0) {
      keys.erase(to);
      continue;
    }
    Json entry = was.at(from);
    entry["key"] = to;
    keys[to] = entry;
  }
  Json out = Json::array();
  for (const auto& [n, k] : keys) out.push_back(k);
  return out;
}

TEST_F(AnswerFlagsE2E, MoveSwapAndCopyByFlagsAlone) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::pair<std::int64_t, std::int64_t>> sets;
    std::string result;
  };
  const std::vector<Case> cases = {
      {{"-move", "2:5", "-yes"}, {{5, 2}, {2, -1}}, "  ✓ Key 2 moved to key 5.\n"},
      {{"--move=2:3", "-swap", "-yes"}, {{3, 2}, {2, 3}}, "  ✓ Key 2 swapped with key 3.\n"},
      {{"-move", "3:2", "-replace", "-yes"}, {{2, 3}, {3, -1}}, "  ✓ Key 3 moved to key 2.\n"},
      {{"-copy", "3:6", "-yes"}, {{6, 3}}, "  ✓ Key 3 copied to key 6.\n"},
      {{"-copy", "2:3", "-replace", "-yes"}, {{3, 2}}, "  ✓ Key 2 copied to key 3.\n"},
  };
  const std::string before = root_ + "/before.yaml";
  write(before, kConfig);
  const Json was = daemonKeys(before);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    write(cfgPath_, kConfig);
    PipeRun r = run(c.flags);
    EXPECT_TRUE(r.status.success()) << r.status.describe() << "\n" << r.err;
    EXPECT_TRUE(r.out.ends_with(c.result + "✓ Done — the daemon will auto-reload your config.\n"))
        << r.out;
    EXPECT_THAT(r.err, testing::Not(HasSubstr("?")));
    EXPECT_EQ(keysNow(), arrangedBefore(was, c.sets)) << read(cfgPath_);
  }

  // Without -yes the confirmation is asked, as a line here.
  write(cfgPath_, kConfig);
  PipeRun r = run({"-copy", "2:3", "-replace"}, "n\n");
  EXPECT_TRUE(r.status.success()) << r.err;
  EXPECT_THAT(r.err, HasSubstr("(replaces key 3)\nCopy key 2 to key 3? [y/N]: n\n"));
  EXPECT_THAT(r.out, HasSubstr("  Skipped.\n"));
  EXPECT_EQ(read(cfgPath_), kConfig);

  // An occupied target without -swap or -replace, before anything is created; a free key.
  r = run({"-move", "2:3", "-yes"});
  EXPECT_EQ(r.status.code, 2);
  EXPECT_TRUE(r.err.starts_with("key 3 is occupied: -move needs -swap or -replace\nUsage of "))
      << r.err;
  r = run({"-copy", "6:7", "-yes"});
  EXPECT_EQ(r.status.code, 1);
  EXPECT_TRUE(r.err.ends_with("error: key 6 is free: nothing to copy\n")) << r.err;
  EXPECT_EQ(read(cfgPath_), kConfig);
}

const std::string kListed = test::defaultConfigHead("icons") +
                            "base: &base\n"
                            "  7: {command: merged, icon: m.png}\n"
                            "keys:\n"
                            "  <<: *base\n"
                            "  0:\n"
                            "    icon: a.png\n"
                            "    command: \"echo hi\"\n"
                            "  1: {module: slack, function: set_status, params: {text: busy}}\n"
                            "  0x28:\n"
                            "    command: off the pad\n"
                            "    icon: \"\"\n"
                            "    icon_true: on.png\n"
                            "    poll: {command: check, interval: 5s, params: {}}\n"
                            "  2:\n"
                            "    command: \"two\\nlines\"\n";

TEST_F(AnswerFlagsE2E, ListsEveryKeyInNumberOrder) {
  write(cfgPath_, kListed);
  PipeRun r = run({"-list"});
  EXPECT_TRUE(r.status.success()) << r.err;
  EXPECT_EQ(r.out,
            "0  echo hi, icon a.png\n"
            "1  slack.set_status (text: busy)\n"
            "2  two\\nlines\n"
            "7  merged, icon m.png\n"
            "40  off the pad\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read(cfgPath_), kListed);
}

TEST_F(AnswerFlagsE2E, ListsAsJsonAsTheDaemonReadsTheKeys) {
  for (const std::string& text : {kListed, kConfig, test::defaultConfigHead("icons") + "keys: {}\n",
                                  test::defaultConfigHead("icons")}) {
    SCOPED_TRACE(text);
    write(cfgPath_, text);
    PipeRun r = run({"-list", "-json"});
    EXPECT_TRUE(r.status.success()) << r.err;
    const Json listed = Json::parse(r.out, nullptr, false);
    ASSERT_FALSE(listed.is_discarded()) << r.out;
    ASSERT_TRUE(listed.is_array()) << r.out;
    EXPECT_EQ(listed, keysNow()) << r.out;
  }
  // The key is a number, for jq.
  write(cfgPath_, kListed);
  const Json listed = Json::parse(run({"-list", "-json"}).out, nullptr, false);
  ASSERT_TRUE(listed.is_array());
  EXPECT_TRUE(listed.at(0).at("key").is_number_integer());
  EXPECT_EQ(listed.at(4).at("poll"), (Json{{"command", "check"}, {"interval", "5s"}}));
}

TEST_F(AnswerFlagsE2E, ListingCreatesNothing) {
  Command cmd = command({"-list"});
  cmd.argv[2] = root_ + "/fresh/config.yaml";
  auto r = runPiped(cmd, "");
  ASSERT_OK(r);
  EXPECT_EQ(r->status.code, 1);
  EXPECT_THAT(r->err, HasSubstr("error: load config: "));
  EXPECT_THAT(r->err, HasSubstr("no such file or directory"));
  struct stat st {};
  EXPECT_NE(::stat((root_ + "/fresh").c_str(), &st), 0);
}

}  // namespace
}  // namespace keyloom::e2e
