#pragma once

// The configuration file that first-run setup writes, byte for byte, for tests that start from
// it or compare against it.

#include <string>
#include <string_view>

namespace keyloom::test {

// Everything above the `keys` line, for tests that build their own `keys` section.
inline std::string defaultConfigHead(std::string_view iconsDirValue) {
  return "# keyloom configuration\n"
         "icons_dir: " +
         std::string(iconsDirValue) +
         "\n"
         "brightness: 70\n"
         "\n"
         "device:\n"
         "  vendor_id: 0x0fd9\n"
         "  product_id: 0x00ba\n"
         "\n";
}

// The whole default file, with `iconsDirValue` written as it stands after "icons_dir: ".
inline std::string defaultConfig(std::string_view iconsDirValue) {
  return defaultConfigHead(iconsDirValue) + "keys: {}\n";
}

}  // namespace keyloom::test
