// Prints the key grid as the program prints it to standard output. Each argument occupies one
// key: "N=icon:NAME", "N=command:TEXT" or "N=function:NAME" (a module key); "-" alone stands
// for a configuration without a keys section.

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/file.h"
#include "wizard/grid.h"

namespace {

bool addKey(std::string_view arg, keyloom::config::KeyMap& keys) {
  const std::size_t eq = arg.find('=');
  const std::size_t colon = arg.find(':', eq);
  if (eq == std::string_view::npos || colon == std::string_view::npos) return false;
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(arg.data(), arg.data() + eq, n);
  if (ec != std::errc() || end != arg.data() + eq) return false;
  const std::string_view kind = arg.substr(eq + 1, colon - eq - 1);
  const std::string value(arg.substr(colon + 1));
  keyloom::config::KeyConfig& k = keys[n];
  if (kind == "icon") {
    k.Icon = value;
  } else if (kind == "command") {
    k.Command = value;
  } else if (kind == "function") {
    k.Module = "demo";
    k.Function = value;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<keyloom::config::KeyMap> keys(std::in_place);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-") {
      keys.reset();
    } else if (!keys || !addKey(arg, *keys)) {
      std::fprintf(stderr, "grid_demo: bad key %s\n", argv[i]);
      return 2;
    }
  }
  return keyloom::writeAll(STDOUT_FILENO,
                           keyloom::wizard::renderGridFor(
                               STDOUT_FILENO, keyloom::tui::colorDepth(STDOUT_FILENO), keys))
             ? 0
             : 1;
}
