#pragma once

// The second way to replace a file's text, where a new file cannot take its place (a folder
// that refuses new files, a file mounted on itself, one whose owner a new file cannot keep):
// the file's own bytes rewritten, so that a reader sees the old text or the new one at every
// moment the file system allows. The first way, and the choice between them, is atomic_file's.

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/replace_hooks.h"

namespace keyloom {

// Rewrites `target` (links already followed) to hold `data`: room for a longer text is
// reserved beyond the end without changing the size (a full disk fails before a byte changes),
// only the bytes from the first change on are written, a shorter text is filled up with a
// comment until the file is shrunk last. With `expected`, the file must still hold that text,
// else it fails with the tag kSavedMeanwhile ("another program saved PATH meanwhile"). On any
// failure the old text is put back; when that fails too, it is kept in a copy
// ($XDG_STATE_HOME/keyloom, else the temporary folder) that the error names. Steps:
// "in place: room reserved", "in place: written".
Status rewriteInPlace(const std::string& target, std::string_view data,
                      const std::string_view* expected, const ReplaceHooks& hooks);

}  // namespace keyloom
