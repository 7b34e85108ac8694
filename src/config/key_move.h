#pragma once

// Arranging the pad: a key's entry moved to another number, two entries swapped, an entry
// copied under a new number, each as a splice of the file's text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config_write.h"

namespace keyloom::config {

enum class Arrangement { Move, Swap, Copy };

// Key `from`'s entry moved, swapped with or copied to key `to`. With `replace`, key `to`'s
// entry is taken out first, as a removal takes it, and the move or copy follows.
struct KeyArrangement {
  Arrangement kind = Arrangement::Move;
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool replace = false;
};

// "moved", "swapped", "copied": what the result lines and the refusals say.
std::string_view arrangedWord(Arrangement kind);

// The key as the file writes it (`written`), given the number `to`: a hexadecimal key keeps its
// prefix, the case of its digits and their count, zero-padded ("0x05" → "0x0c", "0X5" → "0XC");
// any other spelling ("05", "0o5", "+5") becomes the plain decimal number, since a leading zero
// reads as octal.
std::string renumberedKey(std::string_view written, std::int64_t to);

// The text of `config` with the arrangement made: a move changes only the number of the entry's
// key where it stands (in braces, the pair's key), a swap the two numbers; a copy adds the
// entry's text under the new number where an addition puts a key, its comments and the anchors
// it defines left out, or, where that text would read differently there (an alias before its
// anchor), the entry as the daemon reads it, merges and aliases resolved. The result must read
// as before in everything but the keys named, or nothing is made: "key 5 not moved, the file
// was left unchanged: …". `path` only resolves relative folders while the result is checked.
Result<std::string> arrangeKeyEntries(std::string_view config, const KeyArrangement& a,
                                      const std::string& path);

// The tag of an arrangement the file's text refuses (arrangeKeyEntries' reasons): nothing was
// written, and the dialogue may go on.
inline constexpr std::string_view kArrangementRefused = "arrangement refused";

// The arrangement as an edit of the one write path: both keys are its slots, so either added,
// changed or removed meanwhile is a conflict. The text's refusals carry the tag
// kArrangementRefused; a save by another program during the replace is "key 5 not moved: …".
ConfigEdit arrangeKeysEdit(const KeyArrangement& a, const std::string& path);

// rewriteConfig with arrangeKeysEdit, against what the dialogue loaded.
Result<std::optional<Conflict>> arrangeKeysInConfig(const std::string& path,
                                                    const KeyArrangement& a, const Baseline& seen,
                                                    const WritePlan& plan = {});

}  // namespace keyloom::config
