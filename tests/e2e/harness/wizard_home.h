#pragma once

// A throw-away home for runs of the wizard: <root>/home as HOME, and <root>/cfg holding the
// configuration's path, its icons folder and the registry's path. End-to-end fixtures derive
// from it next to ::testing::Test.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "process.h"
#include "temp_dir.h"

namespace keyloom::e2e {

class WizardHome {
 protected:
  // Makes the folders; nothing is written in them. The root is left open (0755) so that a run
  // as an unprivileged user reaches it.
  Status makeHome();

  static void write(const std::string& path, const std::string& text);
  // Writes, then sets the file's mode.
  static void write(const std::string& path, const std::string& text, mode_t mode);
  // The content, or the error's message in angle brackets.
  static std::string read(const std::string& path, std::size_t limit = SIZE_MAX);
  std::set<std::string> namesInCfgDir() const;

  // The environment of a colour terminal without colours, with the home made here.
  std::vector<std::string> terminalEnv() const;
  // `prefix` (privileges dropped, a resource limit), then `program -config <cfgPath>`, run in
  // the root.
  Command wizard(std::vector<std::string> prefix, std::string program,
                 std::vector<std::string> env) const;
  // What goes before the program to run it as nobody where the tests run as root; else
  // nothing.
  static std::vector<std::string> asNobody();

  std::optional<TempDir> tmp_;
  std::string root_, home_, cfgDir_, cfgPath_, iconsDir_, regPath_;
};

}  // namespace keyloom::e2e
