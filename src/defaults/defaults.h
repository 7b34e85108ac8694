#pragma once

// The example module registry that first-run setup writes.

#include <string_view>

namespace keyloom::defaults {

// The example module registry that first-run setup writes to modules.yaml, byte for byte.
extern const std::string_view ModulesExampleYAML;

}  // namespace keyloom::defaults
