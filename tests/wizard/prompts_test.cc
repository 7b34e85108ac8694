/*
 * Checks the lists the wizard offers for choosing a slot, an action and a name. Labels and values
 * are compared as plain data. The slot tests build key maps with commandKey and hold slotOptions
 * against slotLabel, whose own text is pinned first with literal cases.
 */
#include "wizard/prompts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "wizard/grid.h"

namespace keyloom::wizard {
namespace {

config::KeyConfig commandKey(std::string cmd) {
  config::KeyConfig k;
  k.Command = std::move(cmd);
  return k;
}

TEST(SlotLabel, FreeAndOccupied) {
  config::KeyMap keys = {{3, commandKey("ls")}, {17, commandKey("open -a Firefox")}};
  struct Case {
    std::int64_t n;
    std::string label;
  };
  // The number is padded to five columns so that what follows lines up: "4" takes four blanks,
  // "10" three. The occupied text is built from keyLabel, so a change in that label does not break
  // these cases.
  const std::vector<Case> cases = {
      {0, "0    (free)"},
      {4, "4    (free)"},
      {10, "10   (free)"},
      {31, "31   (free)"},
      {3, "3    (occupied — " + keyLabel(keys[3]) + ")"},
      {17, "17   (occupied — " + keyLabel(keys[17]) + ")"},
  };
  for (const Case& c : cases) EXPECT_EQ(slotLabel(c.n, keys), c.label) << c.n;
  EXPECT_EQ(slotLabel(3, std::nullopt), "3    (free)");
}

TEST(SlotOptions, ThirtyTwoSlotsInOrderWithoutOutsiders) {
  // Keys 40 and -1 lie outside 0 to 31 and must not add options; key 5 holds an entry with nothing
  // set.
  config::KeyMap keys = {{40, commandKey("far")}, {-1, commandKey("neg")}, {5, {}}};
  auto options = slotOptions(keys);
  ASSERT_EQ(options.size(), 32u);
  for (std::int64_t n = 0; n < 32; ++n) {
    EXPECT_EQ(options[n].value, n);
    EXPECT_EQ(options[n].label, slotLabel(n, keys));
  }
  // An entry counts as occupied whatever it holds.
  EXPECT_NE(options[5].label.find("(occupied — "), std::string::npos);
  for (const auto& o : options) EXPECT_EQ(o.label.find("far"), std::string::npos);
}

TEST(SlotOptions, EmptyAndAbsentMapsAreAllFree) {
  for (const auto& keys :
       {std::optional<config::KeyMap>{}, std::optional<config::KeyMap>{config::KeyMap{}}}) {
    for (const auto& o : slotOptions(keys)) {
      EXPECT_TRUE(o.label.ends_with("  (free)")) << o.label;
    }
  }
}

TEST(ActionOptions, ModuleFirst) {
  auto options = actionOptions();
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].label, "Module function (Slack, etc.)");
  EXPECT_EQ(options[0].value, "module");
  EXPECT_EQ(options[1].label, "Shell command");
  EXPECT_EQ(options[1].value, "command");
}

TEST(NameOptions, SortedByBytes) {
  // The accented letter starts with byte 0xC3 in UTF-8, above "z" at 0x7A, so it comes last; "C"
  // at 0x43 comes before "a" at 0x61.
  std::map<std::string, int> names = {{"b", 0}, {"a", 0}, {"C", 0}, {"é", 0}, {"z", 0}, {"", 0}};
  std::vector<std::string> labels, values;
  for (const auto& o : nameOptions(names)) {
    labels.push_back(o.label);
    values.push_back(o.value);
  }
  const std::vector<std::string> want = {"", "C", "a", "b", "z", "é"};
  EXPECT_EQ(labels, want);
  EXPECT_EQ(values, want);
}

}  // namespace
}  // namespace keyloom::wizard
