// One confirmed write of a command key, as the dialogue makes it, for tests that fail the
// system calls under it:
//
//   write_key CONFIG KEY COMMAND
//
// Loads the file, then writes the key against what it loaded; a getppid call marks the moment
// between the two. Says "written", "conflict: …" or
// "error: …" on standard error with writev, so that a failed write() is never its own report.
// Status 0 written, 1 error, 2 conflict.

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/atomic_file.h"
#include "config/config_write.h"

namespace {

int say(const std::string& line, int status) {
  const std::string text = line + "\n";
  iovec v{const_cast<char*>(text.data()), text.size()};
  (void)::writev(2, &v, 1);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace keyloom;
  if (argc != 4) return say("usage: write_key CONFIG KEY COMMAND", 1);
  ignoreFileSizeSignal();
  const std::string path = argv[1];
  config::Warnings warnings;
  config::Baseline seen;
  if (auto cfg = config::loadWithBaseline(path, warnings, seen); !cfg) {
    return say("error: load config: " + cfg.error().message(), 1);
  }
  config::keyEntry e;
  e.Index = std::atoll(argv[2]);
  e.Icon = "icon.png";
  e.Command = argv[3];
  // Marks where the write begins, for a trace to count from.
  (void)::syscall(SYS_getppid);
  auto written = config::appendKeyToConfig(path, e, seen);
  if (!written) return say("error: write config: " + written.error().message(), 1);
  if (*written) return say("conflict: " + config::conflictRefusal(e, **written).message(), 2);
  return say("written", 0);
}
