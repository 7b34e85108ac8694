#include "wizard/summary.h"

#include <fmt/format.h>

#include <algorithm>

#include "tui/drawing/style.h"
#include "tui/terminal/text_clean.h"
#include "wizard/binding_text.h"
#include "wizard/green.h"

namespace keyloom::wizard {

namespace {

constexpr tui::Style headingStyle = tui::Style().bold().foreground("12");

// Unquoted, but a name from a file (an icon listed in the folder, a module or function key of
// the registry) must neither drive the terminal nor break its line: controls show as "?".
std::string bare(std::string_view value) {
  std::string s = tui::replaceControls(value);
  std::replace(s.begin(), s.end(), '\n', '?');
  return s;
}

}  // namespace

std::string renderSummary(const config::keyEntry& e, tui::ColorDepth colors) {
  std::string s = "\n";
  s += headingStyle.render("  Summary:", colors);
  s += "\n";
  s += fmt::format("    Key:      {}\n", e.Index);
  s += fmt::format("    Icon:     {}\n", bare(e.Icon));
  if (!e.Module.empty()) {
    s += fmt::format("    Module:   {}\n", bare(e.Module));
    s += fmt::format("    Function: {}\n", bare(e.Function));
    if (e.Params && !e.Params->empty()) {
      s += "    Params:\n";
      for (const auto& [name, value] : *e.Params)
        s += fmt::format("      {}: {}\n", bare(name), bare(value));
    }
  } else {
    s += fmt::format("    Command:  {}\n", bare(e.Command));
  }
  // What an edited key keeps that no question asks.
  const std::vector<std::string> kept = otherLines(config::keyConfigOf(e));
  if (!kept.empty()) {
    s += "    Kept:\n";
    for (const std::string& line : kept) s += "      " + line + "\n";
  }
  s += "\n";
  return s;
}

std::string renderCheck(std::string_view mark, tui::ColorDepth colors, tui::Background background) {
  return tui::Style().bold().foreground(greenOn(colors, background)).render(mark, colors);
}

std::string renderKeyAdded(std::int64_t index, tui::ColorDepth colors, tui::Background background) {
  return renderCheck("  ✓", colors, background) + fmt::format(" Key {} added to config.\n", index);
}

std::string renderKeyRemoved(std::int64_t index, tui::ColorDepth colors,
                             tui::Background background) {
  return renderCheck("  ✓", colors, background) +
         fmt::format(" Key {} removed from config.\n", index);
}

std::string renderClosingLine(tui::ColorDepth colors, tui::Background background) {
  return renderCheck("✓", colors, background) +
         " Done — the daemon will auto-reload your config.\n";
}

}  // namespace keyloom::wizard
