#pragma once

// The module registry (modules.yaml): its records as the daemon reads them and reading the file
// into them (LoadRegistry).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace keyloom::modules {

struct FunctionDef {
  std::string Exec;
  std::optional<std::map<std::string, std::string>> Params;

  bool operator==(const FunctionDef&) const = default;
};

// Function name to function; absent when the module has nothing after its colon.
using ModuleDef = std::optional<std::map<std::string, FunctionDef>>;

struct Registry {
  std::optional<std::map<std::string, ModuleDef>> Modules;
};

// Decodes registry bytes; the YAML reader's message on failure, without a prefix. Lines for
// what the daemon would refuse go to `warnings` when given, naming the file of `path`.
Result<Registry> parseRegistry(std::string_view bytes, std::vector<std::string>* warnings = nullptr,
                               std::string_view path = "modules.yaml");

// Missing file (or folder on its path): empty registry. "read modules %q: %w",
// "parse modules %q: %w".
Result<Registry> LoadRegistry(const std::string& path);
// The same, adding the file's warnings ("warning: modules.yaml line N: ...").
Result<Registry> LoadRegistry(const std::string& path, std::vector<std::string>& warnings);

}  // namespace keyloom::modules
