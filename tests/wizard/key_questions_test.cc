#include "wizard/key_questions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wizard/icons.h"

namespace keyloom::wizard {
namespace {

modules::Registry slackRegistry() {
  modules::Registry reg;
  modules::FunctionDef fn;
  fn.Params = std::map<std::string, std::string>{{"emoji", ":wave:"}, {"text", ""}};
  reg.Modules.emplace();
  (*reg.Modules)["slack"].emplace();
  (*(*reg.Modules)["slack"])["set_status"] = fn;
  return reg;
}

// Only exactly "module" takes the module chain's answers; any other action is the command.
TEST(EntryOf, AnyActionButModuleIsTheCommand) {
  const modules::Registry reg = slackRegistry();
  for (const std::string action : {"command", "", "Module", "modules"}) {
    SCOPED_TRACE(action);
    Answers a;
    a.keyIdx = 3;
    a.actionType = action;
    a.modName = "slack";
    a.fnName = "set_status";
    a.cmd = "ls";
    const config::keyEntry e = entryOf(a, reg, false);
    EXPECT_EQ(e.Index, 3);
    EXPECT_EQ(e.Command, "ls");
    EXPECT_EQ(e.Module, "");
    EXPECT_FALSE(e.Params.has_value());
  }
}

TEST(EntryOf, ModuleTakesTypedValuesOverDefaults) {
  Answers a;
  a.keyIdx = 7;
  a.actionType = "module";
  a.modName = "slack";
  a.fnName = "set_status";
  a.cmd = "left from a command answer";
  a.params[{"slack", "set_status"}] = {{"text", "busy"}};
  a.icon = "listed.png";
  a.iconName = "typed.png";
  const config::keyEntry fromList = entryOf(a, slackRegistry(), true);
  EXPECT_EQ(fromList.Module, "slack");
  EXPECT_EQ(fromList.Function, "set_status");
  EXPECT_EQ(fromList.Command, "");
  EXPECT_EQ(fromList.Icon, "listed.png");
  ASSERT_TRUE(fromList.Params.has_value());
  // The default for the parameter not typed, the typed text for the other.
  EXPECT_EQ(*fromList.Params,
            (std::map<std::string, std::string>{{"emoji", ":wave:"}, {"text", "busy"}}));
  EXPECT_EQ(entryOf(a, slackRegistry(), false).Icon, "typed.png");
}

// An occupied key's icon: the list on it when the folder lists it, else the file-name field
// (through the marker where there is a list) holding it; a key without one starts as a free key.
TEST(StartIcon, OnTheKeysIconWhereverItCanBeShown) {
  struct Case {
    std::string name;
    std::string icon;
    std::vector<std::string> files;
    std::string list, typed;  // what the list and the file-name field start on
  };
  const std::vector<Case> cases = {
      {"listed", "b.png", {"a.png", "b.png"}, "b.png", ""},
      {"not listed", "gone.png", {"a.png"}, std::string(kCustomIconValue), "gone.png"},
      {"no image files", "gone.png", {}, "", "gone.png"},
      {"no icon", "", {"a.png"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::KeyConfig key;
    key.Command = "ls";
    key.Icon = c.icon;
    Answers a;
    startIcon(a, &key, c.files);
    EXPECT_EQ(a.icon, c.list);
    EXPECT_EQ(a.iconName, c.typed);
    Answers free;
    startIcon(free, nullptr, c.files);
    EXPECT_EQ(free.icon, "");
    EXPECT_EQ(free.iconName, "");
  }
}

// What a key's answers start as: a free key's empty; an occupied key's its kind and what it runs.
TEST(StartAnswers, AnOccupiedKeyStartsOnWhatItRuns) {
  const modules::Registry reg = slackRegistry();
  config::KeyConfig status;
  status.Module = "slack";
  status.Function = "set_status";
  status.Params = std::map<std::string, std::string>{{"text", "Lunch"}, {"old", "kept"}};
  Answers a = startAnswers(5, &status, reg);
  EXPECT_EQ(a.keyIdx, 5);
  EXPECT_EQ(a.actionType, "module");
  EXPECT_EQ(a.modName, "slack");
  EXPECT_EQ(a.fnName, "set_status");
  // The registry's parameters only: its default where the key sets none.
  EXPECT_EQ((a.params[{"slack", "set_status"}]),
            (std::map<std::string, std::string>{{"emoji", ":wave:"}, {"text", "Lunch"}}));

  config::KeyConfig gone = status;
  gone.Function = "away";
  a = startAnswers(5, &gone, reg);
  EXPECT_EQ(a.actionType, "module");
  EXPECT_EQ(a.modName, "");
  EXPECT_EQ(a.fnName, "");
  EXPECT_TRUE(a.params.empty());

  config::KeyConfig command;
  command.Command = "ls -l";
  a = startAnswers(3, &command, reg);
  EXPECT_EQ(a.actionType, "command");
  EXPECT_EQ(a.cmd, "ls -l");

  a = startAnswers(7, nullptr, reg);
  EXPECT_EQ(a.keyIdx, 7);
  EXPECT_EQ(a.actionType, "");
  EXPECT_EQ(a.cmd, "");
}

// An edited key keeps what no question asks; the parameters the function no longer lists only
// while it runs that function.
TEST(EntryOf, AnEditedKeyKeepsWhatNoQuestionAsks) {
  const modules::Registry reg = slackRegistry();
  config::KeyConfig now;
  now.Module = "slack";
  now.Function = "set_status";
  now.Params = std::map<std::string, std::string>{{"text", "Lunch"}, {"old", "kept"}};
  now.IconTrue = "on.png";
  now.IconFalse = "off.png";
  now.Poll.emplace().Command = "check";
  Answers a = startAnswers(5, &now, reg);
  config::keyEntry e = entryOf(a, reg, false, &now);
  EXPECT_EQ(*e.Params, (std::map<std::string, std::string>{
                           {"emoji", ":wave:"}, {"old", "kept"}, {"text", "Lunch"}}));
  EXPECT_EQ(e.IconTrue, "on.png");
  EXPECT_EQ(e.IconFalse, "off.png");
  ASSERT_TRUE(e.Poll.has_value());
  EXPECT_EQ(e.Poll->Command, "check");
  // Made a command key, it keeps its icons for true and false and its poll, not the
  // parameters.
  a.actionType = "command";
  a.cmd = "ls";
  e = entryOf(a, reg, false, &now);
  EXPECT_FALSE(e.Params.has_value());
  EXPECT_EQ(e.IconTrue, "on.png");
  EXPECT_TRUE(e.Poll.has_value());
}

}  // namespace
}  // namespace keyloom::wizard
