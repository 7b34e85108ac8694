/*
 * Two tables of YAML edits on the `keys` mapping: arrangements() pairs each accepted edit with the
 * whole text it leaves, and refusedArrangements() pairs each rejected one with its message. A test
 * walks a table, applies the arrangement to `before` and compares the outcome with the last field.
 * Several cases start from kArrangeThreeKeys, so a change to that text has to be carried into each
 * expected text written out from it. Functions and constant are inline so that several source
 * files can include the header.
 */
#pragma once

// Moves, swaps and copies of key entries with the exact text each leaves, shared by the unit
// test of the text operation and the end-to-end test that asks the daemon's own reader about
// every file before and after.

#include <cstdint>
#include <string>
#include <vector>

#include "config/key_move.h"

namespace keyloom::test {

// One accepted edit. The table fills the fields by position, so their order here must match the
// order in each row.
struct Arranged {
  // States the rule that the case pins, so a failure can be reported by it.
  const char* name;
  // Written as operation, source key, target key and, where given, a flag that allows an occupied
  // target to be replaced. {Move, 5, 12, true} thus drops the old entry 12. A swap needs no flag
  // although both of its keys are occupied.
  config::KeyArrangement arrangement;
  // The complete file, not just the `keys` part, since some cases depend on an anchor defined
  // above it or on how the file ends.
  std::string before;
  // The complete file again, so it also fixes what must not change: comments, blank lines, the
  // section after `keys`, and `\r\n` line ends in the last case.
  std::string after;
};

// Each entry carries a different difficulty: 1 has a comment above it, 5 one beside its key, and
// 12 a nested mapping. The blank line and comment after 12 belong to the next section, so an entry
// added at the end of `keys` has to go in front of them, as the copy from 5 to 7 shows.
inline const std::string kArrangeThreeKeys =
    "icons_dir: icons\n"
    "keys:\n"
    "  # the mail key\n"
    "  1:\n"
    "    icon: mail.png\n"
    "    command: \"thunderbird\"\n"
    "  5:   # browser\n"
    "    icon: web.png\n"
    "    command: \"firefox\"\n"
    "  # about twelve\n"
    "  12:\n"
    "    icon: x.png\n"
    "    module: slack\n"
    "    function: set_status\n"
    "    params:\n"
    "      text: \"busy\"\n"
    "\n"
    "# the next section\n"
    "brightness: 40\n";

// Move and Swap rewrite key numbers where they stand, so bodies and comments keep their places:
// after swapping 1 and 12, mail.png sits under 12, still below "the mail key". Copy writes a new
// entry without the source's comments, normally after the last one. Replacing takes the old target
// out first, but the comment above it stays: moving 5 onto 12 leaves "about twelve" with no entry
// below it. A copy onto 5 therefore lands at the end, after 12, not in the gap.
inline std::vector<Arranged> arrangements() {
  using config::Arrangement;
  const std::string& three = kArrangeThreeKeys;
  // A new number follows the spelling of the key it replaces: 0x05 to 12 gives 0x0c, padded to two
  // digits, and 0XA to 31 gives 0X1F, growing as needed with upper case digits. Forms such as 05,
  // +7 and 0o5 turn into plain decimal. A copy drops its anchor definition, and an alias stays one
  // only while it means the same: at the end of the file `*a` would read third.png, so web.png is
  // written out. A block scalar ending without a line break would gain one if text followed it, so
  // that copy goes in front.
  return {
      {"a move renumbers the key where it stands, its comment kept",
       {Arrangement::Move, 5, 7},
       three,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  7:   # browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # about twelve\n"
       "  12:\n"
       "    icon: x.png\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params:\n"
       "      text: \"busy\"\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"a swap of the first and the last entry",
       {Arrangement::Swap, 1, 12},
       three,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  12:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  5:   # browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # about twelve\n"
       "  1:\n"
       "    icon: x.png\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params:\n"
       "      text: \"busy\"\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"a move onto an occupied key, replacing it",
       {Arrangement::Move, 5, 12, true},
       three,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  12:   # browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # about twelve\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"a copy goes after the last entry, its comment left behind",
       {Arrangement::Copy, 5, 7},
       three,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  5:   # browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # about twelve\n"
       "  12:\n"
       "    icon: x.png\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params:\n"
       "      text: \"busy\"\n"
       "  7:\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"a copy onto an occupied key, replacing it",
       {Arrangement::Copy, 1, 5, true},
       three,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  # about twelve\n"
       "  12:\n"
       "    icon: x.png\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params:\n"
       "      text: \"busy\"\n"
       "  5:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"a copy onto the last entry goes where it stood",
       {Arrangement::Copy, 5, 12, true},
       three,
       "icons_dir: icons\n"
       "keys:\n"
       "  # the mail key\n"
       "  1:\n"
       "    icon: mail.png\n"
       "    command: \"thunderbird\"\n"
       "  5:   # browser\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "  # about twelve\n"
       "  12:\n"
       "    icon: web.png\n"
       "    command: \"firefox\"\n"
       "\n"
       "# the next section\n"
       "brightness: 40\n"},
      {"in braces, a copy onto the last pair",
       {Arrangement::Copy, 1, 5, true},
       "keys: {1: {icon: a}, 5: {icon: b}}\n",
       "keys: {1: {icon: a}, 5: {icon: a}}\n"},
      {"a copy of the last entry, with comments inside it",
       {Arrangement::Copy, 12, 0},
       "keys:\n"
       "  5:\n"
       "    icon: a.png\n"
       "  12:  # status\n"
       "    # which module\n"
       "    module: slack   # the chat\n"
       "    function: set_status\n"
       "    params: {text: \"a # b\"}  # not this\n",
       "keys:\n"
       "  5:\n"
       "    icon: a.png\n"
       "  12:  # status\n"
       "    # which module\n"
       "    module: slack   # the chat\n"
       "    function: set_status\n"
       "    params: {text: \"a # b\"}  # not this\n"
       "  0:\n"
       "    module: slack\n"
       "    function: set_status\n"
       "    params: {text: \"a # b\"}\n"},
      {"the only entry moved",
       {Arrangement::Move, 5, 0},
       "keys:\n  5:\n    icon: a\n",
       "keys:\n  0:\n    icon: a\n"},
      {"the only entry copied, the file ending without a line break",
       {Arrangement::Copy, 5, 6},
       "keys:\n  5:\n    icon: a",
       "keys:\n  5:\n    icon: a\n  6:\n    icon: a\n"},
      {"a hexadecimal key keeps its prefix, case and digit count",
       {Arrangement::Move, 5, 12},
       "keys:\n  0x05:\n    icon: a\n  0X0A: {icon: b}\n",
       "keys:\n  0x0c:\n    icon: a\n  0X0A: {icon: b}\n"},
      {"hexadecimal keys swapped, upper case digits",
       {Arrangement::Swap, 10, 31},
       "keys:\n  0XA: {icon: a}\n  0x1f: {icon: b}\n",
       "keys:\n  0X1F: {icon: a}\n  0x0a: {icon: b}\n"},
      {"a leading zero becomes the decimal number",
       {Arrangement::Move, 5, 12},
       "keys:\n  05:\n    icon: a\n  +7: {icon: b}\n",
       "keys:\n  12:\n    icon: a\n  +7: {icon: b}\n"},
      {"a signed key becomes the decimal number",
       {Arrangement::Swap, 5, 7},
       "keys:\n  0o5:\n    icon: a\n  +7: {icon: b}\n",
       "keys:\n  7:\n    icon: a\n  5: {icon: b}\n"},
      {"a copy keeps the key's hexadecimal spelling",
       {Arrangement::Copy, 5, 20},
       "keys:\n  0x05:\n    icon: a\n",
       "keys:\n  0x05:\n    icon: a\n  0x14:\n    icon: a\n"},
      {"in braces, a move changes the pair's key",
       {Arrangement::Move, 5, 7},
       "keys: {1: {icon: a}, 5: {icon: b}}  # two\n",
       "keys: {1: {icon: a}, 7: {icon: b}}  # two\n"},
      {"in braces, a swap",
       {Arrangement::Swap, 1, 5},
       "keys: {1: {icon: a}, 5: {icon: b}}\n",
       "keys: {5: {icon: a}, 1: {icon: b}}\n"},
      {"in braces, a copy after the last pair",
       {Arrangement::Copy, 1, 9},
       "keys: {1: {icon: a}, 5: {icon: b}}\n",
       "keys: {1: {icon: a}, 5: {icon: b}, 9: {icon: a}}\n"},
      {"in braces, a copy replacing a key",
       {Arrangement::Copy, 1, 5, true},
       "keys: {1: {icon: a}, 5: {icon: b}, 7: {icon: c}}\n",
       "keys: {1: {icon: a}, 7: {icon: c}, 5: {icon: a}}\n"},
      {"a copy leaves out the anchor its entry defines",
       {Arrangement::Copy, 5, 7},
       "keys:\n  5: &web\n    icon: web.png\n  6: *web\n",
       "keys:\n  5: &web\n    icon: web.png\n  6: *web\n  7:\n    icon: web.png\n"},
      {"a copy of an alias, its anchor before it",
       {Arrangement::Copy, 5, 6},
       "base: &b {icon: a}\nkeys:\n  5: *b\n",
       "base: &b {icon: a}\nkeys:\n  5: *b\n  6: *b\n"},
      {"a copy keeps its merge key",
       {Arrangement::Copy, 5, 6},
       "base: &b\n  icon: a\nkeys:\n  5:\n    <<: *b\n    command: x\n",
       "base: &b\n  icon: a\nkeys:\n  5:\n    <<: *b\n    command: x\n  6:\n    <<: *b\n"
       "    command: x\n"},
      {"a move of an entry whose anchor others use",
       {Arrangement::Move, 5, 8},
       "keys:\n  5: &web {icon: web.png}\n  6: *web\n",
       "keys:\n  8: &web {icon: web.png}\n  6: *web\n"},
      {"a copy that would read another anchor there is written out resolved",
       {Arrangement::Copy, 5, 7},
       "keys:\n"
       "  5:\n"
       "    icon: &a web.png\n"
       "    icon_true: *a\n"
       "  6:\n"
       "    icon: &a other.png\n"
       "  8:\n"
       "    icon: &a third.png\n"
       "    icon_false: *a\n",
       "keys:\n"
       "  5:\n"
       "    icon: &a web.png\n"
       "    icon_true: *a\n"
       "  6:\n"
       "    icon: &a other.png\n"
       "  8:\n"
       "    icon: &a third.png\n"
       "    icon_false: *a\n"
       "  7:\n"
       "    icon: web.png\n"
       "    icon_true: web.png\n"},
      {"a copy of a block scalar that ends the file goes before the last entry",
       {Arrangement::Copy, 5, 6},
       "keys:\n  5:\n    command: |\n      x",
       "keys:\n  6:\n    command: \"x\"\n  5:\n    command: |\n      x"},
      {"carriage returns",
       {Arrangement::Move, 5, 7},
       "keys:\r\n  5:\r\n    icon: a\r\nbrightness: 1\r\n",
       "keys:\r\n  7:\r\n    icon: a\r\nbrightness: 1\r\n"},
  };
}

// Arrangements refused with the file left as it was: the text and the reason.
struct RefusedArrangement {
  // Names the condition that makes the edit impossible.
  const char* name;
  // Only the anchor case sets the replace flag, which shows that permission to replace does not
  // override the other checks.
  config::KeyArrangement arrangement;
  // Also the expected text afterwards, which is why there is no separate field for it.
  std::string before;
  // The full message: the source key with what was not done to it, then the reason after the
  // colon. The reason may concern the other key, as in the swap of 1 with 4, where 4 is the free
  // one. Line numbers in it count from 1 within `before`.
  std::string message;
};

inline std::vector<RefusedArrangement> refusedArrangements() {
  using config::Arrangement;
  return {
      {"an occupied target without replace",
       {Arrangement::Move, 1, 5},
       kArrangeThreeKeys,
       "key 1 not moved, the file was left unchanged: key 5 is occupied"},
      {"a key that is not there",
       {Arrangement::Copy, 3, 4},
       kArrangeThreeKeys,
       "key 3 not copied, the file was left unchanged: key 3 is not in the file"},
      {"a swap with a free key",
       {Arrangement::Swap, 1, 4},
       kArrangeThreeKeys,
       "key 1 not swapped, the file was left unchanged: key 4 is free: there is nothing to swap "
       "with"},
      {"a key merged into keys",
       {Arrangement::Move, 3, 4},
       "base: &b {3: {icon: a}}\nkeys:\n  <<: *b\n  5: {icon: b}\n",
       "key 3 not moved, the file was left unchanged: key 3 comes from the mapping merged into "
       "keys on line 3; arrange it there"},
      {"a replaced entry whose anchor others use",
       {Arrangement::Move, 5, 6, true},
       "keys:\n  5: {icon: a}\n  6: &x {icon: b}\n  7: *x\n",
       "key 5 not moved, the file was left unchanged: key 6's entry cannot be taken out: key 6's "
       "entry defines the anchor \"x\" that line 4 uses"},
      {"a key written in quotes",
       {Arrangement::Move, 5, 6},
       "keys:\n  !!int \"5\": {icon: a}\n",
       "key 5 not moved, the file was left unchanged: the key on line 2 is not written as a bare "
       "number"},
  };
}

}  // namespace keyloom::test
