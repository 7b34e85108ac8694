#pragma once

// Replacing a file's whole text so that a reader sees the old text or the new one: a new file
// renamed over it (temporary names, their cleanup, the old text's second name, signals held
// meanwhile), links followed, and the choice of the rewrite in place (rewrite_in_place) where
// a new file cannot take the old one's place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/replace_hooks.h"

namespace keyloom {

// A file-size limit (RLIMIT_FSIZE) then fails the write that crosses it with EFBIG, which is
// reported and undone, instead of ending the process mid-write. The program calls it once at
// start; the writes below rely on it.
void ignoreFileSizeSignal();

// Replaces the whole text of the file at `path` so that a reader (the daemon) sees either the old
// text or the new one, never a mix or a shortened file:
// - a symbolic link is followed to its target, so the link stays a link;
// - the text goes to a temporary file beside the target (one without a name until it is
//   complete, where the file system allows), gets the old file's permission bits, is flushed to
//   disk and renamed over the target, then the folder is flushed;
// - when the folder cannot take a new file (or the target cannot be renamed over, as a mounted
//   file) but the target itself is writable, it is rewritten in place, its new size reserved
//   first;
// - on any failure the old file is left as it was and no temporary file remains;
// - SIGINT, SIGTERM and SIGHUP that arrive meanwhile take effect once the write is done or
//   undone;
// - a file that does not exist yet is created with 0644 less the umask.
// `hooks` hears of each step and of what the replace went on without.
Status replaceFile(const std::string& path, std::string_view data, const ReplaceHooks& hooks = {});

// The tag of the failure when another program saved the file during a replace.
inline constexpr std::string_view kSavedMeanwhile = "saved meanwhile";

// The same for a file that the caller read through `fd` and found to hold `text` (see
// LockedFile). A rewrite in place first checks that the file still holds `text`. After a
// rename, the file that was read is looked at once more: when another program wrote to it
// meanwhile (an editor that saves in place takes no lock), it is put back in place of `data`.
// Both fail with the tag kSavedMeanwhile: "another program saved PATH meanwhile", "another
// program saved PATH while it was written; its text was put back".
// A file that could not be removed afterwards (the old text's second name) does not fail the
// replace, which is complete: `hooks.warn` hears "warning: could not remove PATH: why", and the
// next replace of `path` removes it.
Status replaceReadFile(const std::string& path, std::string_view data, int fd,
                       std::string_view text, const ReplaceHooks& hooks = {});

// The path that a write to `path` lands on: symbolic links followed, also when the last one
// points at a file that does not exist yet.
Result<std::string> resolveLinks(const std::string& path);

// Removes the temporary files of replaceFile's naming for `target` that a writer killed before
// it could remove them left behind (where the file system gives no file without a name). Only
// safe while no other writer of `target` is between its read and its rename, as a LockedFile
// ensures.
void removeStaleTemporaryFiles(const std::string& target);

}  // namespace keyloom
