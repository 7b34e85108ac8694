#include "wizard/entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>

#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/file.h"
#include "config/config.h"
#include "defaults/defaults.h"
#include "modules/modules.h"
#include "wizard/cli.h"
#include "wizard/dialogue.h"
#include "wizard/key_list.h"
#include "wizard/setup.h"
#include "wizard/undo.h"

namespace keyloom::wizard {
namespace {

// The answer flags checked against the files before anything is created: the registry the
// dialogue will read (the example that setup is about to write, when there is none yet) and
// the keys the configuration holds. A file that cannot be read is left to the dialogue, which
// says why.
Status checkAgainstFiles(const std::string& cfgPath, const GivenAnswers& given) {
  const std::string regPath = config::ModulesPath(cfgPath);
  struct stat st {};
  const bool regMissing = ::stat(regPath.c_str(), &st) != 0 && errno == ENOENT;
  auto reg = regMissing ? modules::parseRegistry(defaults::ModulesExampleYAML)
                        : modules::LoadRegistry(regPath);
  if (!reg) return {};
  auto cfg = config::Load(cfgPath);
  GivenAnswers checked = given;
  const config::KeyMap none;
  if (!cfg && !cfg.error().notExist()) checked.yes = false;  // which keys are free is unknown
  const config::KeyMap& keys = cfg && cfg->Keys ? *cfg->Keys : none;
  return checkGivenAnswers(checked, *reg, keys);
}

}  // namespace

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
  if (cli->list) {
    std::string warnings;
    auto listed = listKeys(cli->cfgPath, cli->json, warnings);
    print(STDERR_FILENO, warnings);
    if (!listed) {
      print(STDERR_FILENO, fmt::format("error: {}\n", listed.error().message()));
      return 1;
    }
    print(STDOUT_FILENO, *listed);
    return 0;
  }
  GivenAnswers given = cli->answers;
  given.terminal = ::isatty(STDIN_FILENO) == 1;
  if (given.any()) {
    if (auto st = checkAgainstFiles(cli->cfgPath, given); !st) {
      print(STDERR_FILENO, st.error().message() + "\n" + usageText(program, defaultPath));
      return 2;
    }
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
  return runDialogues(cli->cfgPath, given);
}

}  // namespace keyloom::wizard
