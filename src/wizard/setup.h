#pragma once

// First-run setup: what is missing of the icons folder, the default configuration and the
// example module registry is created, and only that.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom::wizard {

// Receives each "Created %s\n" line the moment its file exists.
using LineWriter = std::function<void(std::string_view)>;

// First-run setup: makes the icons folder beside cfgPath (and every folder above it), then the
// default configuration file and the example module registry, each only when a status query
// says it does not exist. Existing files are never touched. File-system failures come back
// unchanged.
Status bootstrap(const std::string& cfgPath, const LineWriter& report);

// The default configuration text for a file at cfgPath.
std::string defaultConfigText(const std::string& cfgPath);

}  // namespace keyloom::wizard
