#pragma once

// The configuration's records as the daemon reads them (Config, KeyConfig, PollConfig,
// DeviceConfig), their defaults, the default paths, and reading a file into them (Load), with
// the warnings for what the daemon refuses.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yaml/node.h"

namespace keyloom::config {

// The values Load starts from; the default file that setup writes spells them out.
inline constexpr std::int64_t kDefaultBrightness = 70;
inline constexpr std::uint16_t kDefaultVendorID = 0x0FD9;
inline constexpr std::uint16_t kDefaultProductID = 0x00BA;
// Keys the pad has, numbered from 0.
inline constexpr std::int64_t kPadKeys = 32;
// The icons folder's name, beside the configuration file.
inline constexpr std::string_view kIconsFolder = "icons";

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
  std::uint16_t VendorID = kDefaultVendorID;
  std::uint16_t ProductID = kDefaultProductID;

  bool operator==(const DeviceConfig&) const = default;
};

using KeyMap = std::map<std::int64_t, KeyConfig>;

struct Config {
  std::string IconsDir;
  std::int64_t Brightness = kDefaultBrightness;
  DeviceConfig Device;
  std::optional<KeyMap> Keys;  // absent and empty differ

  bool operator==(const Config&) const = default;
};

// $XDG_CONFIG_HOME/keyloom/config.yaml, else $HOME/.config/keyloom/config.yaml.
std::string DefaultConfigPath();
// The icons folder beside cfgPath, as Load gives it when the file sets none.
std::string defaultIconsDir(std::string_view cfgPath);
// modules.yaml in the folder of cfgPath.
std::string ModulesPath(std::string_view cfgPath);
// One line for each thing in a file that this program reads but the daemon refuses, in the
// order of the file: "warning: config.yaml line 3: the daemon cannot read this file: icon is
// tagged !!int but holds \"x\"". A key outside 0 to 31, which the pad cannot show, gets one too,
// after those. A file with warnings still loads.
using Warnings = std::vector<std::string>;

// Reads and decodes the file: "read config %q: %w", "parse config: %w".
Result<Config> Load(const std::string& path);
// The same, adding the file's warnings to `warnings`.
Result<Config> Load(const std::string& path, Warnings& warnings);
// What the daemon's reader refuses in a document, in the file's order: the text's own problems
// and those of decoding it into the daemon's records; empty when the daemon reads it.
std::vector<yaml::Warning> daemonRefusals(const yaml::Document& doc, const std::string& path);
// Decodes bytes as if read from `path` (defaults and icons_dir resolution included):
// "parse config: %w" on failure. Load is readFile + parseConfig.
Result<Config> parseConfig(std::string_view bytes, const std::string& path,
                           Warnings* warnings = nullptr);
// The same for a document already read, for callers that also need its node tree; `refusals`
// gets what daemonRefusals gives.
Result<Config> decodeConfig(const yaml::Document& doc, const std::string& path,
                            Warnings* warnings = nullptr,
                            std::vector<yaml::Warning>* refusals = nullptr);

}  // namespace keyloom::config
