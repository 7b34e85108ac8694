#include "wizard/undo.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/file.h"
#include "config/config.h"
#include "config/config_write.h"
#include "yaml/reader.h"

namespace keyloom::wizard {

Result<std::string> restoredText(std::string_view current, const Backup& newest,
                                 std::string_view backupText, const std::string& cfgPath) {
  if (textFingerprint(current) != newest.after) {
    // The file holds what the backup does: an undo put it back and left the backup listed.
    if (current == backupText) {
      return fail(fmt::format(
          "nothing was restored: the last undo put {} back but could not take {} off the list",
          cfgPath, newest.path));
    }
    return fail(fmt::format(
        "{} was changed since the wizard's last write to it ({}), so nothing was restored; the "
        "text from before that write is in {}",
        cfgPath, newest.moment, newest.path));
  }
  return std::string(backupText);
}

Result<Undone> undoLastWrite(const std::string& cfgPath, const std::string& folder) {
  auto identity = backupIdentity(cfgPath);
  if (!identity) return fail(Error::wrap("undo", identity.error()));
  auto nothing = [&] {
    return fail(fmt::format("nothing to undo: no backup of {} is kept in {}", cfgPath, folder));
  };
  // Said before the file is opened: with nothing kept, a missing file is no matter.
  if (auto kept = listBackups(folder, *identity); kept && kept->empty()) return nothing();
  // Chosen under the lock: a wizard writing meanwhile adds its own backup, then the newest.
  Backup newest;
  auto edit = [&](std::string_view current) -> Result<std::string> {
    auto backups = listBackups(folder, *identity);
    if (!backups) return fail(Error::wrap("list backups", backups.error()));
    if (backups->empty()) return nothing();
    newest = backups->back();
    auto text = readFile(newest.path, yaml::kMaxInputBytes);
    if (!text) return fail(Error::wrap("read backup", text.error()));
    // The daemon must be able to read what comes back.
    if (!config::parseConfig(*text, cfgPath)) {
      return fail(fmt::format("the backup {} does not load, so nothing was restored", newest.path));
    }
    return restoredText(current, newest, *text, cfgPath);
  };
  // No backup of its own: an undo is not undone, and a second one steps further back.
  std::string warnings;
  auto written = config::rewriteConfig(
      cfgPath, config::Baseline{.text = {}, .any = true}, config::ConfigEdit{.apply = edit},
      config::WritePlan{.warn = [&](std::string_view line) { warnings += line; }});
  if (!written) return fail(written.error());
  Undone done{
      fmt::format("Restored {} as it was before the write of {}.\n", cfgPath, newest.moment),
      std::move(warnings)};
  if (::unlink(newest.path.c_str()) != 0 && errno != ENOENT) {
    done.warning += fmt::format("warning: the backup {} could not be taken off the list: {}\n",
                                newest.path, Error::fromErrno("", errno).message());
  }
  return done;
}

}  // namespace keyloom::wizard
