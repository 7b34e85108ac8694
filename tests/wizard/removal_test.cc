/*
 * Checks the text that describes a key binding: one line for each part that is set, and a fallback
 * for a binding that holds nothing.
 */
#include "wizard/removal.h"

#include <gtest/gtest.h>

#include <string>

namespace keyloom::wizard {
namespace {

TEST(RemovalDescription, TheWholeBindingOneLinePerPart) {
  config::KeyConfig command;
  command.Command = "firefox";
  command.Icon = "web.png";

  config::KeyConfig module;
  module.Module = "slack";
  module.Function = "set_status";
  // The real line feed in this value must come out as a backslash and an "n"; printed raw, it
  // would break the layout of one line per part.
  module.Params = std::map<std::string, std::string>{{"emoji", ":coffee:"}, {"text", "busy\n"}};
  module.IconTrue = "on.png";
  config::PollConfig poll;
  poll.Command = "check";
  poll.Interval = "5s";
  poll.Match = "ok";
  module.Poll = poll;

  config::KeyConfig bare;

  struct Case {
    const char* name;
    config::KeyConfig key;
    std::string want;
  };
  const Case cases[] = {
      {"a command key", command, "command: firefox\nicon: web.png"},
      {"a module key with parameters and a poll", module,
       "function: slack.set_status (emoji: :coffee:, text: busy\\n)\n"
       "icon_true: on.png\n"
       "poll: check (interval: 5s, match: ok)"},
      {"nothing set", bare, "no action"},
  };
  for (const Case& c : cases) EXPECT_EQ(removalDescription(c.key), c.want) << c.name;
}

}  // namespace
}  // namespace keyloom::wizard
