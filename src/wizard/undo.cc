#include "wizard/undo.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/file.h"
#include "base/locked_file.h"
#include "yaml/reader.h"

namespace keyloom::wizard {

Result<std::string> restoredText(std::string_view current, const Backup& newest,
                                 std::string_view backupText, const std::string& cfgPath) {
  if (textFingerprint(current) != newest.after) {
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
  // The lock first: a wizard writing meanwhile adds its own backup, which is then the newest.
  auto file = LockedFile::open(cfgPath, yaml::kMaxInputBytes);
  if (!file) return fail(Error::wrap("undo: read config", file.error()));
  auto backups = listBackups(folder, *identity);
  if (!backups) return fail(Error::wrap("undo: list backups", backups.error()));
  if (backups->empty()) {
    return fail(fmt::format("nothing to undo: no backup of {} is kept in {}", cfgPath, folder));
  }
  const Backup& newest = backups->back();
  auto text = readFile(newest.path, yaml::kMaxInputBytes);
  if (!text) return fail(Error::wrap("undo: read backup", text.error()));
  auto restored = restoredText(file->text(), newest, *text, cfgPath);
  if (!restored) return fail(restored.error());
  if (auto st = file->replace(*restored); !st) {
    return fail(Error::wrap(fmt::format("undo: write {}", cfgPath), st.error()));
  }
  Undone done{
      fmt::format("Restored {} as it was before the write of {}.\n", cfgPath, newest.moment), {}};
  if (::unlink(newest.path.c_str()) != 0 && errno != ENOENT) {
    done.warning = fmt::format("warning: the backup {} could not be taken off the list: {}\n",
                               newest.path, Error::fromErrno("", errno).message());
  }
  return done;
}

}  // namespace keyloom::wizard
