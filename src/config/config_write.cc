#include "config/config_write.h"

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/file.h"
#include "base/locked_file.h"
#include "base/quote.h"
#include "config/document_compare.h"
#include "config/key_removal.h"
#include "config/key_writer.h"
#include "config/write_check.h"
#include "yaml/reader.h"

namespace keyloom::config {
namespace {

// The lines of what another program took away since `seen`; empty when nothing.
Result<std::vector<Change>> lost(const Baseline& seen, std::string_view now, std::int64_t slot) {
  if (seen.text == now) return std::vector<Change>();
  auto before = yaml::parse(seen.text);
  // What the dialogue loaded always parsed; a baseline that does not has nothing to lose.
  if (!before) return std::vector<Change>();
  auto after = yaml::parse(now);
  if (!after) {
    return fail(Error::wrap("the file changed and does not load now",
                            Error::wrap("parse config", after.error())));
  }
  return changesSince(*before, *after, slot);
}

}  // namespace

Result<Config> LoadWithBaseline(const std::string& path, Warnings& warnings, Baseline& seen) {
  auto bytes = readRegularFile(path, yaml::kMaxInputBytes);
  if (!bytes) return fail(Error::wrap("read config " + quote(path), std::move(bytes.error())));
  auto cfg = Parse(*bytes, path, &warnings);
  if (cfg) seen.text = std::move(*bytes);
  return cfg;
}

Result<std::optional<Conflict>> rewriteConfig(const std::string& path, const Baseline& seen,
                                              const ConfigEdit& edit, std::int64_t chosenSlot,
                                              const BackupPlan& backups) {
  // Held from the read to the replace: a second wizard waits and then reads this one's result.
  auto file = LockedFile::open(path, yaml::kMaxInputBytes);
  if (!file) return fail(Error::wrap("read config", file.error()));
  if (auto st = file->settle(); !st) return fail(Error::wrap("read config", st.error()));
  const std::string& current = file->text();

  if (!seen.any) {
    auto changes = lost(seen, current, chosenSlot);
    if (!changes) return fail(changes.error());
    if (!changes->empty()) return Conflict{std::move(*changes), Baseline{current}};
  }
  step("compared");

  auto text = edit(current);
  if (!text) return fail(text.error());
  auto doc = yaml::parse(*text);
  if (!doc || !Decode(*doc, path)) return fail(Error("the new text would not load"));

  // The old text's backup is taken here, just before the replace.
  if (auto st = replaceKeepingBackup(*file, path, *text, backups); !st) return fail(st.error());
  return std::nullopt;
}

Result<std::optional<Conflict>> appendKeyToConfig(const std::string& path, const keyEntry& entry,
                                                  const Baseline& seen, const BackupPlan& backups) {
  auto out = rewriteConfig(
      path, seen, [&](std::string_view current) { return placeKeyEntry(current, entry, path); },
      entry.Index, backups);
  if (!out && out.error().hasTag(kSavedMeanwhile)) {
    return fail(Error::wrap(fmt::format("key {} not written", entry.Index), out.error()));
  }
  return out;
}

Result<std::optional<Conflict>> removeKeyFromConfig(const std::string& path, std::int64_t index,
                                                    const Baseline& seen,
                                                    const BackupPlan& backups) {
  auto out = rewriteConfig(
      path, seen,
      [&](std::string_view current) -> Result<std::string> {
        auto text = removeKeyEntry(current, index, path);
        if (!text) return fail(Error::tagged(kRemovalRefused, std::move(text.error())));
        return text;
      },
      index, backups);
  if (!out && out.error().hasTag(kSavedMeanwhile)) {
    return fail(Error::wrap(fmt::format("key {} not removed", index), out.error()));
  }
  return out;
}

namespace {

std::string changeList(const Conflict& c) {
  std::string lines;
  for (const Change& change : c.changes) {
    if (!lines.empty()) lines += "; ";
    lines += change.text;
  }
  return lines;
}

}  // namespace

Error conflictRefusal(const keyEntry& e, const Conflict& c) {
  return refusal(e, "the file changed while the dialogue ran: " + changeList(c));
}

}  // namespace keyloom::config
