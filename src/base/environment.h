#pragma once

// The program's environment variables, read in one way everywhere.

#include <string_view>

namespace keyloom {

// The value of the environment variable `name`, empty when it is unset (so unset and empty read
// alike, as every variable the program consults treats them).
std::string_view environmentValue(const char* name);

}  // namespace keyloom
