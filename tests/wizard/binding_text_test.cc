/*
 * Checks the texts that present a key's binding: the action on one line, the same with its icon, a
 * labelled form with a line for each part that is set, and the sentences built from these for a
 * slot. Two small builders make most of the keys. Whole strings are compared, so separators, order
 * and escapes are all fixed. The tests share no state and can run in any order.
 */
#include "wizard/binding_text.h"

#include <gtest/gtest.h>

namespace keyloom::wizard {
namespace {

config::KeyConfig commandKey(std::string command, std::string icon = "") {
  config::KeyConfig k;
  k.Command = std::move(command);
  k.Icon = std::move(icon);
  return k;
}

config::KeyConfig moduleKey() {
  config::KeyConfig k;
  k.Module = "slack";
  k.Function = "set_status";
  // A std::map sorts by name, so "emoji" comes out before "text" although it is written second
  // here.
  k.Params = std::map<std::string, std::string>{{"text", "In a meeting"}, {"emoji", ":coffee:"}};
  k.Icon = "slack.png";
  return k;
}

TEST(BindingText, ActionShowsTheWholeBindingInOneLine) {
  struct Case {
    const char* name;
    config::KeyConfig key;
    std::string want;
  };
  config::KeyConfig noFunction;
  noFunction.Module = "obs";
  const Case cases[] = {
      {"command in full", commandKey("xdotool key ctrl+alt+t && notify-send 'terminal opened'"),
       "xdotool key ctrl+alt+t && notify-send 'terminal opened'"},
      {"parameters sorted by name", moduleKey(),
       "slack.set_status (emoji: :coffee:, text: In a meeting)"},
      {"module without function", noFunction, "obs"},
      {"nothing to run", config::KeyConfig{}, "no action"},
      {"line break and tab escaped", commandKey("a\nb\tc"), "a\\nb\\tc"},
      {"escape character cannot reach the terminal", commandKey("\x1b[2J"), "\\x1b[2J"},
      {"C1 control escaped",
       commandKey("a\xc2\x9b"
                  "b"),
       "a\\u009bb"},
      {"malformed byte shown as hex", commandKey("a\xff"), "a\\xff"},
      {"wide text kept", commandKey("echo 日本"), "echo 日本"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeAction(c.key), c.want) << c.name;
}

TEST(BindingText, BindingAddsTheIcon) {
  EXPECT_EQ(describeBinding(commandKey("echo hi", "mic.png")), "echo hi, icon mic.png");
  EXPECT_EQ(describeBinding(commandKey("echo hi")), "echo hi");
}

TEST(BindingText, LinesLabelEveryPartThatIsSet) {
  config::KeyConfig k = moduleKey();
  // IconTrue and Poll are set on top of the module key to reach the optional lines; the indented
  // ones belong to the line above them.
  k.IconTrue = "on.png";
  config::PollConfig poll;
  poll.Command = "pgrep obs";
  poll.Interval = "5s";
  k.Poll = poll;
  EXPECT_EQ(bindingLines(k),
            (std::vector<std::string>{
                "function: slack.set_status", "  emoji: :coffee:", "  text: In a meeting",
                "icon: slack.png", "icon_true: on.png", "poll: pgrep obs", "  interval: 5s"}));
  EXPECT_EQ(bindingLines(commandKey("ls")), (std::vector<std::string>{"command: ls"}));
}

TEST(BindingText, Replacement) {
  EXPECT_EQ(describeReplacement(5, moduleKey()),
            "Replaces key 5: slack.set_status (emoji: :coffee:, text: In a meeting)");
}

TEST(BindingText, SlotSaysWhichKeyAndWhatItHoldsNow) {
  EXPECT_EQ(describeSlot(5, nullptr), "key 5");
  config::KeyConfig k = moduleKey();
  EXPECT_EQ(describeSlot(5, &k),
            "key 5, now: slack.set_status (emoji: :coffee:, text: In a meeting), icon slack.png");
  // A key that exists but runs nothing reads "no action", unlike the null pointer above, which
  // drops the "now" part altogether.
  config::KeyConfig empty;
  EXPECT_EQ(describeSlot(0, &empty), "key 0, now: no action");
  EXPECT_EQ(describeFunction("slack", "set_status"), "slack.set_status");
  EXPECT_EQ(describeFunction("a\x1b", "b"), "a\\x1b.b");
}

}  // namespace
}  // namespace keyloom::wizard
