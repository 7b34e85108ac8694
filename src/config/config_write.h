#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "config/document_compare.h"
#include "config/kept_write.h"
#include "config/key_entry.h"

namespace keyloom::config {

// What a dialogue loaded: the file's bytes when the dialogue read it.
struct Baseline {
  std::string text;
  // Whatever the file holds once the lock is taken, for an edit that checks the text itself
  // (an undo): nothing to compare with.
  bool any = false;
};

// The file changed since the baseline so that writing would replace or lose something the user
// has not seen: the slot the edit owns added, changed or removed, or anything else loaded gone
// or changed. Keys or sections added elsewhere are no conflict. Nothing was written.
struct Conflict {
  std::vector<Change> changes;  // one each, in the file's terms: "key 3 was removed"
  Baseline now;  // the text read under the lock: writing anyway is writing again with this
};

// The value of chosenSlot for an edit that owns no key's slot.
inline constexpr std::int64_t kNoSlot = std::numeric_limits<std::int64_t>::min();

// Makes the new text of the file from its current text, or fails with nothing written.
using ConfigEdit = std::function<Result<std::string>(std::string_view current)>;

// Loads the configuration as Load does and keeps the bytes it was decoded from.
Result<Config> LoadWithBaseline(const std::string& path, Warnings& warnings, Baseline& seen);

// The one way every change of config.yaml is written. Under the file's lock: reads the file until
// two reads agree, compares it with `seen`, lets `edit` make the new text from the current one,
// checks that the new text loads, keeps the old text as `backups` says, replaces the file, and
// makes sure no other program saved it meanwhile (see LockedFile::replace).
// Gives nothing when written, a Conflict when the file changed as told above (nothing written),
// or an error (nothing written: "read config: …", the edit's own failure, "the new text would
// not load", "another program saved PATH while it was written; its text was put back").
Result<std::optional<Conflict>> rewriteConfig(const std::string& path, const Baseline& seen,
                                              const ConfigEdit& edit,
                                              std::int64_t chosenSlot = kNoSlot,
                                              const BackupPlan& backups = {});

// Puts the entry into the top-level `keys` mapping through rewriteConfig; the entry's key is
// the slot it owns.
Result<std::optional<Conflict>> appendKeyToConfig(const std::string& path, const keyEntry& entry,
                                                  const Baseline& seen,
                                                  const BackupPlan& backups = {});

// The tag of a removal that the file's text refuses (removeKeyEntry's reasons): nothing was
// written, and the file may be edited otherwise.
inline constexpr std::string_view kRemovalRefused = "removal refused";

// Takes key `index`'s entry out of the file (removeKeyEntry) through rewriteConfig; the key is
// the slot it owns. The text's refusals carry the tag kRemovalRefused.
Result<std::optional<Conflict>> removeKeyFromConfig(const std::string& path, std::int64_t index,
                                                    const Baseline& seen,
                                                    const BackupPlan& backups = {});

// "key N not written, the file was left unchanged: the file changed while the dialogue ran:
// key 3 was removed; \"brightness\" was changed".
Error conflictRefusal(const keyEntry& e, const Conflict& c);

}  // namespace keyloom::config
