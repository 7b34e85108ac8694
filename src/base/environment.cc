/*
 * Reads variables through getenv; the view points into the environment, not a copy.
 */
#include "base/environment.h"

#include <cstdlib>

namespace keyloom {

std::string_view environmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string_view() : std::string_view(v);
}

}  // namespace keyloom
