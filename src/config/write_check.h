#pragma once

// Judging a new text of the configuration before it is written: every value writable, the
// entry read back as typed, everything else read as before, and nothing the daemon would
// refuse; the refusals in the file's terms.

#include <string>
#include <string_view>
#include <vector>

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

// The daemon must read what a change leaves. Fails with "NAME line N: the daemon cannot read
// this file: why" when `before` already holds what it refuses, else with "NAME line N: the daemon
// could not read the file with this change: why", N a line of `before` (where the change meets
// it). `refused` is what the daemon refuses in `after` (daemonRefusals).
Status readsForDaemon(std::string_view before, std::string_view after,
                      const std::vector<yaml::Warning>& refused, const std::string& path);

// The new text must load, the daemon read it, hold the entry as typed, and read as before
// everywhere else in its first document: every setting, every other key, every section known or
// not.
Status checkWrite(const yaml::Document& beforeDoc, const Config& before,
                  std::string_view beforeText, std::string_view text, const keyEntry& e,
                  const std::string& path);

}  // namespace keyloom::config
