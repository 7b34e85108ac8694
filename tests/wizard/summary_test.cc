/*
 * Pins the exact text the wizard prints: the summary of a key entry and the one-line results after
 * a key is added or removed. moduleKey supplies a full module entry that the tests use as it is or
 * copy and alter. Layout is compared at ColorDepth::None, so that escape sequences stay out of it;
 * other cases then check where the styling goes at other depths and backgrounds.
 */
#include "wizard/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::wizard {
namespace {

config::keyEntry moduleKey() {
  config::keyEntry e;
  e.Index = 12;
  e.Icon = "myicon.png";
  e.Module = "slack";
  e.Function = "set_status";
  // The map sorts these by name, so the summary lists emoji, expiry, text whatever the order here.
  e.Params = std::map<std::string, std::string>{
      {"text", "In a meeting"}, {"emoji", ":speech_balloon:"}, {"expiry", "1h"}};
  return e;
}

TEST(RenderSummary, ExactLines) {
  config::keyEntry command;
  command.Index = 5;
  command.Icon = "myicon.png";
  command.Command = "open -a Firefox";

  config::keyEntry noParams = moduleKey();
  noParams.Params.reset();
  config::keyEntry emptyParams = moduleKey();
  // A parameter map that is present but empty must print no "Params:" heading, the same as an
  // absent one.
  emptyParams.Params.emplace();

  // A command key with leftovers of a module chain still shows only its command; a module key
  // never shows its command.
  config::keyEntry moduleWithCommand = moduleKey();
  moduleWithCommand.Params.reset();
  moduleWithCommand.Command = "ignored";
  // Module stays empty in this copy, so the function and parameters set below must not make it
  // print as a module key.
  config::keyEntry commandWithFunction = command;
  commandWithFunction.Function = "stray";
  commandWithFunction.Params = std::map<std::string, std::string>{{"a", "b"}};

  config::keyEntry blank;  // empty icon and command: labels keep their blanks
  blank.Index = 0;

  config::keyEntry raw;  // values are printed bare
  raw.Index = 31;
  raw.Icon = "\"odd\" name.png";
  // The blanks at both ends belong to the value: in the expected text "Command:" is followed by
  // its two padding blanks and then by these two.
  raw.Command = "  echo \"$HOME\" \\ ";

  // Names from files can hold anything: an escape sequence or a line break would drive the
  // terminal or make a line of its own.
  config::keyEntry controls = moduleKey();
  controls.Icon = "x\x1b]0;title\a.png";
  controls.Module = "sl\nack";
  controls.Function = "set\x1b[2J";
  // The value holds a lone byte 0x9B, which stays as it is, and then U+009B in UTF-8 (0xC2 0x9B),
  // the one-character form of ESC [, which becomes a single "?". The literal is split because the
  // hex escape would otherwise take the "1" as a further digit.
  controls.Params = std::map<std::string, std::string>{{"a\tb",
                                                        "\x9b\xc2\x9b"
                                                        "1m"}};

  struct Case {
    const char* name;
    config::keyEntry entry;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"command", command,
       "\n  Summary:\n    Key:      5\n    Icon:     myicon.png\n"
       "    Command:  open -a Firefox\n\n"},
      {"module with params", moduleKey(),
       "\n  Summary:\n    Key:      12\n    Icon:     myicon.png\n    Module:   slack\n"
       "    Function: set_status\n    Params:\n      emoji: :speech_balloon:\n"
       "      expiry: 1h\n      text: In a meeting\n\n"},
      {"no params", noParams,
       "\n  Summary:\n    Key:      12\n    Icon:     myicon.png\n    Module:   slack\n"
       "    Function: set_status\n\n"},
      {"empty params", emptyParams,
       "\n  Summary:\n    Key:      12\n    Icon:     myicon.png\n    Module:   slack\n"
       "    Function: set_status\n\n"},
      {"module with command", moduleWithCommand,
       "\n  Summary:\n    Key:      12\n    Icon:     myicon.png\n    Module:   slack\n"
       "    Function: set_status\n\n"},
      {"command with function", commandWithFunction,
       "\n  Summary:\n    Key:      5\n    Icon:     myicon.png\n"
       "    Command:  open -a Firefox\n\n"},
      {"blank", blank, "\n  Summary:\n    Key:      0\n    Icon:     \n    Command:  \n\n"},
      {"raw", raw,
       "\n  Summary:\n    Key:      31\n    Icon:     \"odd\" name.png\n"
       "    Command:    echo \"$HOME\" \\ \n\n"},
      {"controls", controls,
       "\n  Summary:\n    Key:      12\n    Icon:     x?]0;title?.png\n    Module:   sl?ack\n"
       "    Function: set?[2J\n    Params:\n      a?b: \x9b?1m\n\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(renderSummary(c.entry, tui::ColorDepth::None), c.text) << c.name;
}

TEST(RenderSummary, ValuesStartInColumnFifteen) {
  std::string text = renderSummary(moduleKey(), tui::ColorDepth::None);
  for (const char* label : {"    Key:", "    Icon:", "    Module:", "    Function:"}) {
    size_t at = text.find(label);
    ASSERT_NE(at, std::string::npos) << label;
    size_t lineEnd = text.find('\n', at);
    std::string line = text.substr(at, lineEnd - at);
    // Index 14 is the fifteenth column: four blanks of indent, the nine characters of "Function:"
    // and one blank make 14. The size check keeps line[14] inside the line, so an empty value
    // fails here instead of being read past.
    ASSERT_GT(line.size(), 14u) << line;
    EXPECT_NE(line[14], ' ') << line;
    EXPECT_EQ(line[13], ' ') << line;
  }
}

TEST(RenderSummary, OnlyTheHeadingIsStyled) {
  std::string plain = renderSummary(moduleKey(), tui::ColorDepth::None);
  std::string styled = renderSummary(moduleKey(), tui::ColorDepth::Colors256);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // The line break before the heading lies outside the styled span, the two blanks of indent
  // inside it.
  const std::string heading = "\n\x1b[1;94m  Summary:\x1b[m\n";
  ASSERT_TRUE(styled.starts_with(heading)) << styled;
  // Each text is cut after its own heading; what is left must be the same byte for byte at both
  // depths.
  EXPECT_EQ(styled.substr(heading.size()), plain.substr(std::string("\n  Summary:\n").size()));
}

TEST(ResultLines, ExactText) {
  struct Case {
    std::string got, want;
  };
  // Only the mark and the indent before it are styled; the reset comes before the sentence. The
  // background can be left out, which gives the same 1;92 that renderKeyRemoved gets for Dark. On
  // Light the color depends on the depth: palette entry 28 with 256 colors, 34 (blue) with 16.
  const std::vector<Case> cases = {
      {renderKeyAdded(7, tui::ColorDepth::None), "  ✓ Key 7 added to config.\n"},
      {renderKeyAdded(31, tui::ColorDepth::None), "  ✓ Key 31 added to config.\n"},
      {renderClosingLine(tui::ColorDepth::None),
       "✓ Done — the daemon will auto-reload your config.\n"},
      {renderKeyAdded(7, tui::ColorDepth::Colors256),
       "\x1b[1;92m  ✓\x1b[m Key 7 added to config.\n"},
      {renderClosingLine(tui::ColorDepth::Colors256),
       "\x1b[1;92m✓\x1b[m Done — the daemon will auto-reload your config.\n"},
      // On a light background bright green is unreadable (1.4:1 on white).
      {renderKeyAdded(7, tui::ColorDepth::Colors256, tui::Background::Light),
       "\x1b[1;38;5;28m  ✓\x1b[m Key 7 added to config.\n"},
      {renderClosingLine(tui::ColorDepth::Colors16, tui::Background::Light),
       "\x1b[1;34m✓\x1b[m Done — the daemon will auto-reload your config.\n"},
      {renderKeyRemoved(3, tui::ColorDepth::Colors256, tui::Background::Dark),
       "\x1b[1;92m  ✓\x1b[m Key 3 removed from config.\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace keyloom::wizard
