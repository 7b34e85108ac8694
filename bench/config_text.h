#pragma once

// The configuration the benchmarks load and edit: `keys` entries from key 0, alternating
// command and module keys, under the default file's settings.

#include <fmt/format.h>

#include <string>

inline std::string configText(int keys) {
  std::string text =
      "# keyloom configuration\n"
      "icons_dir: /home/ann/.config/keyloom/icons\n"
      "brightness: 70\n"
      "\n"
      "device:\n"
      "  vendor_id: 0x0fd9\n"
      "  product_id: 0x00ba\n"
      "\n"
      "keys:\n";
  for (int i = 0; i < keys; ++i) {
    if (i % 2 == 0) {
      text += fmt::format(
          "  {}:\n"
          "    icon: terminal-{}.png\n"
          "    command: \"notify-send 'key {}' && echo \\\"done\\\"\"\n",
          i, i, i);
    } else {
      text += fmt::format(
          "  {}:\n"
          "    icon: slack.png\n"
          "    module: slack\n"
          "    function: set_status\n"
          "    params:\n"
          "      emoji: \":speech_balloon:\"\n"
          "      text: \"In a meeting {}\"\n"
          "      expiry: \"1h\"\n",
          i, i);
    }
  }
  return text;
}
