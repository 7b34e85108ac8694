#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom {

// Reads the whole file. Failures carry the errno kind: "open PATH: no such file or directory",
// "read PATH: is a directory".
Result<std::string> readFile(const std::string& path);

}  // namespace keyloom
