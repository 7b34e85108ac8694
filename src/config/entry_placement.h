#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/key_entry.h"
#include "yaml/node.h"

namespace keyloom::config {

// Where an entry goes in a configuration text: the new texts to try, best first. Each must
// still pass the check before writing; the first that does is written. Fails when the file's
// shape leaves no sound place (the reason in the file's own terms).
Result<std::vector<std::string>> placeEntry(std::string_view text, const yaml::Document& doc,
                                            const keyEntry& e);

}  // namespace keyloom::config
