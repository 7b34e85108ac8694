#pragma once

// The one way config.yaml changes: the file work of every edit (an entry added or replaced, an
// entry removed, an undo, and any edit to come). Under the file's lock it reads the file until
// two reads agree, compares it with what the dialogue loaded, lets the edit make the new text,
// checks that the text loads, keeps the old text as a backup and replaces the file. What the
// new text is, is the edit's: the text work lives in entry_placement (adding), key_removal
// (cutting), key_snippet (rendering) and write_check (judging the result).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/replace_hooks.h"
#include "config/config.h"
#include "config/document_compare.h"
#include "config/key_entry.h"

namespace keyloom::config {

// What a dialogue loaded: the file's bytes when the dialogue read it.
struct Baseline {
  std::string text{};
  // Whatever the file holds once the lock is taken, for an edit that checks the text itself
  // (an undo) or writes without a dialogue: nothing to compare with.
  bool any = false;
};

// The file changed since the baseline so that writing would replace or lose something the user
// has not seen: a slot the edit touches added, changed or removed, or anything else loaded gone
// or changed. Keys or sections added elsewhere are no conflict. Nothing was written.
struct Conflict {
  std::vector<Change> changes;  // one each, in the file's terms: "key 3 was removed"
  Baseline now;  // the text read under the lock: writing anyway is writing again with this
};

// One change of the file as a function of its text. Every kind of edit is one of these; the
// write path does the rest.
struct ConfigEdit {
  // The new text from the text the file holds under the lock, or why there is none (nothing
  // is written; the message is the user's).
  std::function<Result<std::string>(std::string_view current)> apply{};
  // The keys whose entries the edit adds, changes, removes or renumbers: another program adding
  // one of them meanwhile is a conflict too (changing or removing any loaded key always is).
  std::vector<std::int64_t> slots{};
  // Put before a failure of the replace that another program's save caused ("key 5 not
  // written"); empty for none.
  std::string failure{};
};

// How a write goes besides its text.
struct WritePlan {
  // Where the text it replaces is kept: the program's writes use backupFolder(); empty keeps
  // nothing.
  std::string backupFolder{};
  // Told what the write went on without, one line ending in a line feed: "warning: no backup
  // was kept: …", "warning: could not remove PATH: …".
  ReplaceWarning warn{};
  // How far apart two reads that agree must be before the text is taken (see
  // LockedFile::settle).
  std::chrono::milliseconds settleGap{20};
  // Hears each step of the write as it is reached ("read", "settled", "compared", then the
  // replace's), for tests that act as another program would between two of them.
  StepHook onStep{};
};

// Loads the configuration as Load does and keeps the bytes it was decoded from.
Result<Config> loadWithBaseline(const std::string& path, Warnings& warnings, Baseline& seen);

// The entry point of every write. Under the file's lock: reads the file until two reads agree,
// compares it with `seen`, lets `edit` make the new text from the current one, checks that the
// new text loads, keeps the old text as `plan` says, replaces the file, and makes sure no other
// program saved it meanwhile (see LockedFile::replace).
// Gives nothing when written, a Conflict when the file changed as told above (nothing written),
// or an error (nothing written: "read config: …", the edit's own failure, "the new text would
// not load", "another program saved PATH while it was written; its text was put back").
Result<std::optional<Conflict>> rewriteConfig(const std::string& path, const Baseline& seen,
                                              const ConfigEdit& edit, const WritePlan& plan = {});

// The entry put into the top-level `keys` mapping (placeKeyEntry), replacing the key's entry
// where it stands when there is one.
ConfigEdit addKeyEdit(const keyEntry& entry, const std::string& path);
// Key `index`'s entry taken out of the file (removeKeyEntry).
ConfigEdit removeKeyEdit(std::int64_t index, const std::string& path);

// rewriteConfig with addKeyEdit.
Result<std::optional<Conflict>> appendKeyToConfig(const std::string& path, const keyEntry& entry,
                                                  const Baseline& seen, const WritePlan& plan = {});

// The tag of a removal that the file's text refuses (removeKeyEntry's reasons): nothing was
// written, and the file may be edited otherwise.
inline constexpr std::string_view kRemovalRefused = "removal refused";

// rewriteConfig with removeKeyEdit. The text's refusals carry the tag kRemovalRefused.
Result<std::optional<Conflict>> removeKeyFromConfig(const std::string& path, std::int64_t index,
                                                    const Baseline& seen,
                                                    const WritePlan& plan = {});

// "key N not written, the file was left unchanged: the file changed while the dialogue ran:
// key 3 was removed; \"brightness\" was changed".
Error conflictRefusal(const keyEntry& e, const Conflict& c);

}  // namespace keyloom::config
