#include "wizard/summary.h"

#include <fmt/format.h>

#include "tui/style.h"

namespace keyloom::wizard {

namespace {

constexpr tui::Style headingStyle = tui::Style().bold().foreground("12");
constexpr tui::Style checkStyle = tui::Style().bold().foreground("10");

}  // namespace

std::string renderSummary(const keyEntry& e, bool color) {
  std::string s = "\n";
  s += headingStyle.render("  Summary:", color);
  s += "\n";
  s += fmt::format("    Key:      {}\n", e.Index);
  s += fmt::format("    Icon:     {}\n", e.Icon);
  if (!e.Module.empty()) {
    s += fmt::format("    Module:   {}\n", e.Module);
    s += fmt::format("    Function: {}\n", e.Function);
    if (e.Params && !e.Params->empty()) {
      s += "    Params:\n";
      for (const auto& [name, value] : *e.Params) s += fmt::format("      {}: {}\n", name, value);
    }
  } else {
    s += fmt::format("    Command:  {}\n", e.Command);
  }
  s += "\n";
  return s;
}

std::string renderKeyAdded(std::int64_t index, bool color) {
  return checkStyle.render("  ✓", color) + fmt::format(" Key {} added to config.\n", index);
}

std::string renderClosingLine(bool color) {
  return checkStyle.render("✓", color) + " Done — the daemon will auto-reload your config.\n";
}

}  // namespace keyloom::wizard
