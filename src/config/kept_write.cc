#include "config/kept_write.h"

#include <unistd.h>

#include "base/backups.h"

namespace keyloom::config {

Status replaceKeepingBackup(LockedFile& file, const std::string& path, std::string_view text,
                            const BackupPlan& plan) {
  if (plan.folder.empty()) return file.replace(text, plan.warn);
  auto say = [&](std::string_view what, const Error& why) {
    if (plan.warn)
      plan.warn(std::string("warning: ") + std::string(what) + ": " + why.message() + "\n");
  };
  const std::string& folder = plan.folder;
  auto identity = backupIdentity(path);
  Result<Backup> kept = identity ? keepBackup(folder, *identity, file.text(), text)
                                 : Result<Backup>(fail(identity.error()));
  if (!kept) say("no backup was kept", kept.error());
  if (auto st = file.replace(text, plan.warn); !st) {
    if (kept) ::unlink(kept->path.c_str());
    return st;
  }
  if (kept) {
    if (auto st = pruneBackups(folder, *identity); !st)
      say("old backups were not removed", st.error());
  }
  return {};
}

}  // namespace keyloom::config
