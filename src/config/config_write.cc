#include "config/config_write.h"

#include <unistd.h>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/backups.h"
#include "base/file.h"
#include "base/locked_file.h"
#include "base/quote.h"
#include "config/document_compare.h"
#include "config/entry_placement.h"
#include "config/key_removal.h"
#include "config/write_check.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

// The lines of what another program took away since `seen`; empty when nothing.
Result<std::vector<Change>> lost(const Baseline& seen, std::string_view now,
                                 const std::vector<std::int64_t>& slots) {
  if (seen.text == now) return std::vector<Change>();
  auto before = yaml::parse(seen.text);
  // What the dialogue loaded always parsed; a baseline that does not has nothing to lose.
  if (!before) return std::vector<Change>();
  auto after = yaml::parse(now);
  if (!after) {
    return fail(Error::wrap("the file changed and does not load now",
                            Error::wrap("parse config", after.error())));
  }
  return changesSince(*before, *after, slots);
}

// Replaces the locked file's text with `text`, first keeping the text as it was in the plan's
// folder, so that the write can be undone; the oldest backups of the file beyond the kept
// number go afterwards. A backup that cannot be kept does not stop the write: the plan's
// `warn` hears why. A failed replace takes its backup away again.
Status replaceKeepingBackup(LockedFile& file, const std::string& path, std::string_view text,
                            const WritePlan& plan) {
  if (plan.backupFolder.empty()) return file.replace(text);
  auto say = [&](std::string_view what, const Error& why) {
    if (plan.warn)
      plan.warn(std::string("warning: ") + std::string(what) + ": " + why.message() + "\n");
  };
  const std::string& folder = plan.backupFolder;
  auto identity = backupIdentity(path);
  Result<Backup> kept = identity ? keepBackup(folder, *identity, file.text(), text)
                                 : Result<Backup>(fail(identity.error()));
  if (!kept) say("no backup was kept", kept.error());
  if (auto st = file.replace(text); !st) {
    if (kept) ::unlink(kept->path.c_str());
    return st;
  }
  if (kept) {
    if (auto st = pruneBackups(folder, *identity); !st)
      say("old backups were not removed", st.error());
  }
  return {};
}

std::string changeList(const Conflict& c) {
  std::string lines;
  for (const Change& change : c.changes) {
    if (!lines.empty()) lines += "; ";
    lines += change.text;
  }
  return lines;
}

}  // namespace

Result<Config> loadWithBaseline(const std::string& path, Warnings& warnings, Baseline& seen) {
  auto bytes = readRegularFile(path, yaml::kMaxInputBytes);
  if (!bytes) return fail(Error::wrap("read config " + quote(path), std::move(bytes.error())));
  auto cfg = parseConfig(*bytes, path, &warnings);
  if (cfg) seen.text = std::move(*bytes);
  return cfg;
}

Result<std::optional<Conflict>> rewriteConfig(const std::string& path, const Baseline& seen,
                                              const ConfigEdit& edit, const WritePlan& plan) {
  // Held from the read to the replace: a second wizard waits and then reads this one's result.
  const ReplaceHooks hooks{plan.warn, plan.onStep};
  auto file = LockedFile::open(path, yaml::kMaxInputBytes, hooks);
  if (!file) return fail(Error::wrap("read config", file.error()));
  if (auto st = file->settle(plan.settleGap); !st) {
    return fail(Error::wrap("read config", st.error()));
  }
  const std::string& current = file->text();

  if (!seen.any) {
    auto changes = lost(seen, current, edit.slots);
    if (!changes) return fail(changes.error());
    if (!changes->empty()) return Conflict{std::move(*changes), Baseline{current}};
  }
  hooks.reached("compared");

  auto text = edit.apply(current);
  if (!text) return fail(text.error());
  auto doc = yaml::parse(*text);
  if (!doc || !decodeConfig(*doc, path)) return fail(Error("the new text would not load"));

  // The old text's backup is taken here, just before the replace.
  if (auto st = replaceKeepingBackup(*file, path, *text, plan); !st) {
    if (!edit.failure.empty() && st.error().hasTag(kSavedMeanwhile)) {
      return fail(Error::wrap(edit.failure, st.error()));
    }
    return fail(st.error());
  }
  return std::nullopt;
}

ConfigEdit addKeyEdit(const keyEntry& entry, const std::string& path) {
  return {[entry, path](std::string_view current) { return placeKeyEntry(current, entry, path); },
          {entry.Index},
          fmt::format("key {} not written", entry.Index)};
}

ConfigEdit removeKeyEdit(std::int64_t index, const std::string& path) {
  return {[index, path](std::string_view current) -> Result<std::string> {
            auto text = removeKeyEntry(current, index, path);
            if (!text) return fail(Error::tagged(kRemovalRefused, std::move(text.error())));
            return text;
          },
          {index},
          fmt::format("key {} not removed", index)};
}

Result<std::optional<Conflict>> appendKeyToConfig(const std::string& path, const keyEntry& entry,
                                                  const Baseline& seen, const WritePlan& plan) {
  return rewriteConfig(path, seen, addKeyEdit(entry, path), plan);
}

Result<std::optional<Conflict>> removeKeyFromConfig(const std::string& path, std::int64_t index,
                                                    const Baseline& seen, const WritePlan& plan) {
  return rewriteConfig(path, seen, removeKeyEdit(index, path), plan);
}

Error conflictRefusal(const keyEntry& e, const Conflict& c) {
  return refusal(e, "the file changed while the dialogue ran: " + changeList(c));
}

}  // namespace keyloom::config
