#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::config {

struct PollConfig {
  std::string Command;
  std::string Interval;
  std::string Match;
  std::string Module;
  std::string Function;
  std::optional<std::map<std::string, std::string>> Params;

  bool operator==(const PollConfig&) const = default;
};

struct KeyConfig {
  std::string Icon;
  std::string Command;
  std::string IconTrue;
  std::string IconFalse;
  std::optional<PollConfig> Poll;
  std::string Module;
  std::string Function;
  std::optional<std::map<std::string, std::string>> Params;

  bool operator==(const KeyConfig&) const = default;
};

struct DeviceConfig {
  std::uint16_t VendorID = 0x0FD9;
  std::uint16_t ProductID = 0x00BA;

  bool operator==(const DeviceConfig&) const = default;
};

using KeyMap = std::map<std::int64_t, KeyConfig>;

struct Config {
  std::string IconsDir;
  std::int64_t Brightness = 70;
  DeviceConfig Device;
  std::optional<KeyMap> Keys;  // absent and empty differ

  bool operator==(const Config&) const = default;
};

// $XDG_CONFIG_HOME/keyloom/config.yaml, else $HOME/.config/keyloom/config.yaml.
std::string DefaultConfigPath();
// modules.yaml in the folder of cfgPath.
std::string ModulesPath(std::string_view cfgPath);
// Reads and decodes the file: "read config %q: %w", "parse config: %w".
Result<Config> Load(const std::string& path);
// Decodes bytes as if read from `path` (defaults and icons_dir resolution included):
// "parse config: %w" on failure. Load is readFile + Parse.
Result<Config> Parse(std::string_view bytes, const std::string& path);
// The same for a document already read, for callers that also need its node tree.
Result<Config> Decode(const yaml::Document& doc, const std::string& path);

}  // namespace keyloom::config
