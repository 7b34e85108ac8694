#include "wizard/entry.h"

#include <unistd.h>

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/file.h"
#include "config/config.h"
#include "wizard/cli.h"
#include "wizard/dialogue.h"
#include "wizard/setup.h"
#include "wizard/undo.h"

namespace keyloom::wizard {
int runMain(int argc, char** argv) {
  ignoreFileSizeSignal();
  std::string defaultPath = config::DefaultConfigPath();
  std::string_view program = argc > 0 && argv[0] != nullptr ? argv[0] : "keyloom-init";
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  auto cli = parseCommandLine(args, defaultPath);
  if (!cli) {
    print(STDERR_FILENO, cli.error().message() + "\n" + usageText(program, defaultPath));
    return 2;
  }
  if (cli->help) {
    print(STDERR_FILENO, usageText(program, defaultPath));
    return 0;
  }
  print(STDERR_FILENO, ignoredArgumentsWarning(cli->ignored));
  if (cli->version) {
    print(STDOUT_FILENO, versionText());
    return 0;
  }
  if (cli->undo) {
    // Nothing is set up for an undo: it only puts back a file the wizard wrote.
    auto undone = undoLastWrite(cli->cfgPath, backupFolder());
    if (!undone) {
      print(STDERR_FILENO, fmt::format("error: {}\n", undone.error().message()));
      return 1;
    }
    print(STDERR_FILENO, undone->warning);
    print(STDOUT_FILENO, undone->line);
    return 0;
  }
  auto setup = bootstrap(cli->cfgPath, [](std::string_view line) { print(STDOUT_FILENO, line); });
  if (!setup) {
    print(STDERR_FILENO, fmt::format("setup error: {}\n", setup.error().message()));
    return 1;
  }
  return runDialogues(cli->cfgPath);
}

}  // namespace keyloom::wizard
