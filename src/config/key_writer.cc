#include "config/key_writer.h"

#include <fmt/format.h>

#include "base/locked_file.h"
#include "config/config.h"
#include "config/entry_placement.h"
#include "config/key_removal.h"
#include "config/write_check.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

Status checkSlot(const Config& now, const keyEntry& e, const SlotSeen& seen) {
  const SlotSeen current = slotOf(now, e.Index);
  if (current == seen) return {};
  const char* what = !seen ? "added to" : !current ? "removed from" : "changed in";
  return fail(
      refusal(e, fmt::format("key {} was {} the file while the dialogue ran", e.Index, what)));
}

Result<std::string> place(std::string_view config, const keyEntry& entry, const std::string& path,
                          const SlotSeen* seen) {
  if (auto st = checkValues(entry); !st) return fail(st.error());
  auto doc = yaml::parse(config);
  if (!doc) {
    return fail(refusal(entry, "the file does not load",
                        Error::wrap("parse config", std::move(doc.error()))));
  }
  auto before = Decode(*doc, path);
  if (!before) return fail(refusal(entry, "the file does not load", before.error()));
  if (seen != nullptr) {
    if (auto st = checkSlot(*before, entry, *seen); !st) return fail(st.error());
  }

  auto candidates = placeEntry(config, *doc, entry);
  if (!candidates) return fail(candidates.error());
  Status first;
  for (std::size_t i = 0; i < candidates->size(); ++i) {
    Status st = checkWrite(*doc, *before, (*candidates)[i], entry, path);
    if (st) return std::move((*candidates)[i]);
    if (i == 0) first = st;
  }
  return fail(first.error());
}

Status append(const std::string& path, const keyEntry& entry, const SlotSeen* seen,
              const BackupPlan& backups) {
  // Held from the read to the rename: a second wizard waits and then reads this one's result.
  auto file = LockedFile::open(path, yaml::kMaxInputBytes);
  if (!file) return fail(Error::wrap("read config", file.error()));
  auto text = place(file->text(), entry, path, seen);
  if (!text) return fail(text.error());
  return replaceKeepingBackup(*file, path, *text, backups);
}

}  // namespace

SlotSeen slotOf(const Config& loaded, std::int64_t index) {
  if (!loaded.Keys) return std::nullopt;
  auto it = loaded.Keys->find(index);
  if (it == loaded.Keys->end()) return std::nullopt;
  return it->second;
}

Result<std::string> placeKeyEntry(std::string_view config, const keyEntry& entry,
                                  const std::string& path) {
  return place(config, entry, path, nullptr);
}

Status appendKeyToConfig(const std::string& path, const keyEntry& entry) {
  return append(path, entry, nullptr, {});
}

Status appendKeyToConfig(const std::string& path, const keyEntry& entry, const SlotSeen& seen,
                         const BackupPlan& backups) {
  return append(path, entry, &seen, backups);
}

Status removeKeyFromConfig(const std::string& path, std::int64_t index, const SlotSeen& seen,
                           const BackupPlan& backups) {
  auto file = LockedFile::open(path, yaml::kMaxInputBytes);
  if (!file) return fail(Error::wrap("read config", file.error()));
  auto now = Parse(file->text(), path);
  if (now && slotOf(*now, index) != seen) {
    return fail(Error(fmt::format(
        "key {} not removed, the file was left unchanged: key {} was {} the file while the "
        "dialogue ran",
        index, index, slotOf(*now, index) ? "changed in" : "removed from")));
  }
  auto text = removeKeyEntry(file->text(), index, path);
  if (!text) return fail(text.error());
  return replaceKeepingBackup(*file, path, *text, backups);
}

}  // namespace keyloom::config
