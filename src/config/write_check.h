#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"
#include "config/key_entry.h"
#include "yaml/node.h"

namespace keyloom::config {

// "key N not written, the file was left unchanged: why".
Error refusal(const keyEntry& e, std::string_view why);
Error refusal(const keyEntry& e, std::string_view why, Error cause);

// Every value of the entry can be written so that it reads back as typed.
Status checkValues(const keyEntry& e);

// The new text must load, hold the entry as typed, and read as before everywhere else in its
// first document: every setting, every other key, every section known or not.
Status checkWrite(const yaml::Document& beforeDoc, const Config& before, std::string_view text,
                  const keyEntry& e, const std::string& path);

}  // namespace keyloom::config
