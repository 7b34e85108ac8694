/*
 * Feeds YAML text to the registry parser and checks the nested maps that come out, then loads the
 * same kind of text from real paths to check which failures are errors. The parseRegistry cases
 * need no disk, while the LoadRegistryTest cases write into a temporary folder and also pin the
 * path put before each message. Modules, each module's function map and a function's Params can be
 * absent as well as empty, and the tests keep the two apart. Most messages are compared in full,
 * so rewording one means editing it here too.
 */
#include "modules/modules.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace keyloom::modules {
namespace {

using Params = std::map<std::string, std::string>;
using Functions = std::map<std::string, FunctionDef>;

TEST(parseRegistry, EmptyRegistries) {
  struct Case {
    std::string text;
    // True only for an explicit `{}`. A missing key and a null value, written as `~` or as
    // nothing, both leave Modules without a map.
    bool modulesPresent;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"# only comments\n#\n", false},
      {"modules:\n", false},
      {"modules: ~\n", false},
      {"modules: {}\n", true},
      {"other: 1\n", false},
      {"---\n", false},
  };
  for (const auto& c : cases) {
    auto r = parseRegistry(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << r.error().message();
    EXPECT_EQ(r->Modules.has_value(), c.modulesPresent) << c.text;
    // The guard is needed because most cases leave the optional empty, and dereferencing it then
    // is undefined.
    if (r->Modules) {
      EXPECT_TRUE(r->Modules->empty());
    }
  }
}

TEST(parseRegistry, Shapes) {
  auto r = parseRegistry(
      "theme: x\n"
      "modules:\n"
      "  empty:\n"
      "  braces: {}\n"
      "  tools:\n"
      "    bare:\n"
      "    run:\n"
      "      exec: |\n"
      "        echo {{.n}}\n"
      "      params:\n"
      "        n: 60\n"
      "        flag: true\n"
      "        tilde: ~\n"
      "        nothing:\n"
      "        quoted: \"0x10\"\n"
      "      note: ignored\n"
      "    plain:\n"
      "      exec: ls -l\n"
      "      params: {}\n");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_EQ(r->Modules->size(), 3u);
  // A module with a null body still counts among the three names, but its function map is absent.
  // `braces` has a map with nothing in it.
  EXPECT_FALSE(r->Modules->at("empty").has_value());
  ASSERT_TRUE(r->Modules->at("braces").has_value());
  EXPECT_TRUE(r->Modules->at("braces")->empty());
  const Functions& tools = *r->Modules->at("tools");
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools.at("bare"), (FunctionDef{"", std::nullopt}));
  // Parameter values stay text: 60 and true come out as written, a null as the empty string, and
  // the quoted 0x10 without its quotes. The `|` block keeps its last line break, so Exec ends in
  // one, and `{{.n}}` is not filled in by parsing. The unknown key `note` causes no error.
  EXPECT_EQ(tools.at("run"), (FunctionDef{"echo {{.n}}\n", Params{{"n", "60"},
                                                                  {"flag", "true"},
                                                                  {"tilde", ""},
                                                                  {"nothing", ""},
                                                                  {"quoted", "0x10"}}}));
  // An explicit `params: {}` gives an empty map, whereas `bare` above gives std::nullopt; the
  // comparison fails if the parser mixes them up.
  EXPECT_EQ(tools.at("plain"), (FunctionDef{"ls -l", Params{}}));
}

TEST(parseRegistry, Merges) {
  auto r = parseRegistry(
      "shared: &shared {exec: run-it, params: {n: \"1\"}}\n"
      "base: &base\n"
      "  ping: {exec: ping}\n"
      "modules:\n"
      "  tools:\n"
      "    <<: *base\n"
      "    run: {<<: *shared, exec: run-this}\n"
      "    ping2: *shared\n"
      "  more:\n"
      "    <<: [*base, {ping: {exec: other}, pong: {exec: pong}}]\n");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const Functions& tools = *r->Modules->at("tools");
  EXPECT_EQ(tools.at("ping"), (FunctionDef{"ping", std::nullopt}));
  // The function's own exec wins over the merged one, while params, which it does not set itself,
  // comes from `shared`.
  EXPECT_EQ(tools.at("run"), (FunctionDef{"run-this", Params{{"n", "1"}}}));
  EXPECT_EQ(tools.at("ping2"), (FunctionDef{"run-it", Params{{"n", "1"}}}));
  const Functions& more = *r->Modules->at("more");
  // In a list of merged mappings the earlier one wins: ping comes from `base`, not from the inline
  // mapping that says `other`. Only pong is taken from the second.
  EXPECT_EQ(more.at("ping"), (FunctionDef{"ping", std::nullopt}));
  EXPECT_EQ(more.at("pong"), (FunctionDef{"pong", std::nullopt}));
}

TEST(parseRegistry, WarningsNameTheFileAndLine) {
  std::vector<std::string> warnings;
  auto r = parseRegistry("modules:\n  m:\n    f:\n      exec: !!bool run\n", &warnings,
                         "/home/ann/.config/keyloom/modules.yaml");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The wrong tag costs only a warning: parsing succeeds and the text is kept as the command.
  EXPECT_EQ(r->Modules->at("m")->at("f").Exec, "run");
  // The warning shows just the last part of the path passed in, with the line counted from 1.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "warning: modules.yaml line 4: the daemon cannot read this file: exec "
                          "is tagged !!bool but holds \"run\""}));
}

TEST(parseRegistry, EmptyNamesAreAccepted) {
  auto r = parseRegistry("modules:\n  \"\":\n    \"\": {exec: x}\n");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Modules->at("")->at("").Exec, "x");
}

// A null name (`~`, `null`, nothing) is no name to the daemon: its module, function or
// parameter is left out, while a quoted empty name stays.
TEST(parseRegistry, NullNamesAreDropped) {
  auto r = parseRegistry(
      "modules:\n"
      "  ~:\n    f: {exec: dropped}\n"
      "  m:\n"
      "    null: {exec: dropped}\n"
      "    f:\n      exec: kept\n      params: {~: dropped, \"\": empty, p: v}\n");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_TRUE(r->Modules);
  EXPECT_EQ(r->Modules->size(), 1u);
  const auto& m = r->Modules->at("m");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), 1u);
  EXPECT_EQ(m->at("f").Exec, "kept");
  EXPECT_EQ(m->at("f").Params, (Params{{"", "empty"}, {"p", "v"}}));
}

TEST(parseRegistry, Errors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"modules:\n  a: {}\n  a: {}\n", "line 3: mapping key \"a\" already defined at line 2"},
      {"modules:\n  m:\n    f: {}\n    f: {}\n",
       "line 4: mapping key \"f\" already defined at line 3"},
      {"modules:\n  m:\n    f:\n      params: {p: 1, p: 2}\n",
       "line 4: mapping key \"p\" already defined at line 4"},
      {"modules: {}\nmodules: {}\n", "line 2: mapping key \"modules\" already defined at line 1"},
      {"modules:\n  m:\n    f:\n      exec: a\n      exec: b\n",
       "line 5: mapping key \"exec\" already defined at line 4"},
      {"modules:\n  m:\n    f:\n      params: {}\n      params: {}\n",
       "line 5: mapping key \"params\" already defined at line 4"},
      {"modules: [a]\n", "line 1: expected a mapping, found a sequence"},
      {"modules:\n  m: [f]\n", "line 2: expected a mapping, found a sequence"},
      {"modules:\n  m:\n    f: run\n", "line 3: expected a mapping, found text \"run\""},
      {"modules:\n  m:\n    f:\n      params: [a]\n",
       "line 4: expected a mapping, found a sequence"},
      {"modules:\n  m:\n    f:\n      params:\n        p: {x: 1}\n",
       "line 5: expected a text value, found a mapping"},
      {"modules:\n  m:\n    f:\n      exec: [a]\n",
       "line 4: expected a text value, found a sequence"},
      {"- modules\n", "line 1: expected a mapping, found a sequence"},
  };
  for (const auto& [text, want] : cases) {
    auto r = parseRegistry(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error().message(), "yaml: unmarshal errors:\n  " + want) << text;
  }
}

class LoadRegistryTest : public test::TempDirTest {};

TEST_F(LoadRegistryTest, MissingFileOrFolderGivesAnEmptyRegistry) {
  // A missing file and a missing parent folder both count as success, with the same result as an
  // empty text.
  for (const std::string& path : {dir_ + "/modules.yaml", dir_ + "/no/such/modules.yaml"}) {
    auto r = LoadRegistry(path);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_FALSE(r->Modules.has_value());
  }
}

TEST_F(LoadRegistryTest, FolderIsAReadError) {
  auto r = LoadRegistry(dir_);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "read modules \"" + dir_ + "\": read " + dir_ + ": is a directory");
}

TEST_F(LoadRegistryTest, EndlessDeviceIsRefusedNotReadForever) {
  // This device never reaches an end of file, so the refusal has to come before any attempt to
  // read it whole.
  auto r = LoadRegistry("/dev/zero");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(
      r.error().message(),
      "read modules \"/dev/zero\": open /dev/zero: not a regular file but a character device");
}

TEST_F(LoadRegistryTest, FileInPlaceOfAFolderIsAReadError) {
  std::string file = write("plain", "x");
  auto r = LoadRegistry(file + "/modules.yaml");
  ASSERT_FALSE(r.has_value());
  // A path that runs through a plain file must not pass for a missing one, which would load as an
  // empty registry.
  EXPECT_TRUE(r.error().message().starts_with("read modules \"" + file + "/modules.yaml\": "))
      << r.error().message();
}

// Runs `check` as a user without privileges when the tests run as root, so permissions count.
bool asUnprivileged(const std::function<bool()>& check) {
  // Root can open a file whatever its mode, so the check would prove nothing there. The privileges
  // are dropped in a child, which leaves the test process itself as it was.
  if (::geteuid() != 0) return check();
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first, since after setuid the process may no longer change it. Exit status 2
    // makes the parent return false, so a failed drop never counts as a pass.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only a normal exit with status 0 is a pass; a child killed by a signal gives false as well.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LoadRegistryTest, UnreadableFileIsAReadError) {
  std::string path = write("modules.yaml", "modules: {}\n");
  ::chmod(path.c_str(), 0);
  // The lambda folds everything into one bool because an EXPECT that failed in the forked child
  // would not be recorded in the parent.
  EXPECT_TRUE(asUnprivileged([&] {
    auto r = LoadRegistry(path);
    return !r.has_value() && !r.error().notExist() &&
           r.error().message() ==
               "read modules \"" + path + "\": open " + path + ": permission denied";
  }));
}

TEST_F(LoadRegistryTest, ParseErrorsNameTheQuotedPath) {
  // The unclosed bracket is a syntax error, so the message goes on with a line number instead of
  // the unmarshal heading used below. The quote in the file name must appear escaped.
  std::string path = write("we\"ird.yaml", "modules: [\n");
  auto r = LoadRegistry(path);
  ASSERT_FALSE(r.has_value());
  std::string quoted = "\"" + dir_ + "/we\\\"ird.yaml\"";
  EXPECT_TRUE(r.error().message().starts_with("parse modules " + quoted + ": yaml: line "))
      << r.error().message();

  path = write("modules.yaml", "modules:\n  a:\n  a:\n");
  r = LoadRegistry(path);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "parse modules \"" + path +
                                     "\": yaml: unmarshal errors:\n"
                                     "  line 3: mapping key \"a\" already defined at line 2");
}

TEST_F(LoadRegistryTest, EditsShowOnTheNextLoad) {
  std::string path = write("modules.yaml", "modules: {a: {f: {exec: one}}}\n");
  // Loading once before the edit matters: a result remembered from this call would show up as
  // `one` in the second.
  ASSERT_EQ(LoadRegistry(path)->Modules->at("a")->at("f").Exec, "one");
  write("modules.yaml", "modules: {a: {f: {exec: two}}}\n");
  EXPECT_EQ(LoadRegistry(path)->Modules->at("a")->at("f").Exec, "two");
}

}  // namespace
}  // namespace keyloom::modules
