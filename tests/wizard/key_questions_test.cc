#include "wizard/key_questions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    const keyEntry e = entryOf(a, reg, false);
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
  const keyEntry fromList = entryOf(a, slackRegistry(), true);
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

}  // namespace
}  // namespace keyloom::wizard
