/*
 * Tests adding, removing and editing keys in a configuration file that another program may change
 * between a dialogue's load and its write. The usual path is to put some text in the file, call a
 * write with a Baseline holding the text that was loaded, then compare the outcome and the bytes
 * left on disk. An outcome is an error, a conflict listing what changed, or neither, which means
 * the new text was written. Later tests act at named steps inside a write through the hook in its
 * WritePlan, and look at the backups and warnings a write leaves.
 */
#include "config/config_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/backups.h"
#include "base/file.h"
#include "config/entry_placement.h"
#include "support/default_config.h"
#include "support/temp_dir.h"

namespace keyloom::config {
namespace {

const std::string kHead = test::defaultConfigHead("icons");
const std::string kKey3 = "  3:\n    icon: a.png\n    command: \"three\"\n";
const std::string kKey7 = "  7:\n    icon: b.png\n    command: \"seven\"\n";
// Built from the strings above it. Globals in one source file are initialised in order of
// definition, so moving this above kHead, kKey3 or kKey7 would join strings that are not yet
// constructed.
const std::string kLoaded = kHead + "keys:\n" + kKey3 + kKey7;

keyEntry key10() {
  keyEntry e;
  e.Index = 10;
  e.Icon = "mine.png";
  e.Command = "mine";
  return e;
}
// The exact block that writing key10() must produce. The tests search for it or append it to
// expected texts, so it has to change together with key10().
const std::string kKey10 = "  10:\n    icon: mine.png\n    command: \"mine\"\n";

// The defaults fit a change that concerns no single key and has no new value to show, such as a
// removed section.
Change change(std::string text, std::optional<std::int64_t> key = std::nullopt,
              std::string now = {}) {
  return Change{std::move(text), key, std::move(now)};
}

// Keeps the order and drops the key and the new value, for tests that check the wording alone.
std::vector<std::string> texts(const std::vector<Change>& changes) {
  std::vector<std::string> out;
  for (const Change& c : changes) out.push_back(c.text);
  return out;
}

class RewriteConfig : public test::TempDirTest {
 protected:
  std::string path() const { return dir_ + "/config.yaml"; }
};

// What another program did between the dialogue's load and its write, and whether that loses
// anything the dialogue loaded.
TEST_F(RewriteConfig, ChangesSinceTheLoadAreConflicts) {
  struct Case {
    const char* name;
    std::string now;              // the file at write time
    std::vector<Change> changes;  // empty: the key is written on top of `now`
  };
  // A conflict means something loaded is gone or different, or the key to be written is already
  // there. Additions elsewhere pass, and values are compared after parsing, so 0x3 with a flow
  // mapping still equals key 3. An emptied file gives one change for the whole file rather than
  // one per key. In the last case the file now says 0x7, but the message says key 7, as the loaded
  // text did.
  const Case cases[] = {
      {"unchanged", kLoaded, {}},
      {"another key added", kLoaded + "  12:\n    icon: c\n", {}},
      {"a section added", "notes: hi\n" + kLoaded, {}},
      {"same values, other spelling",
       kHead + "keys:\n  0x3: {icon: a.png, command: three}\n" + kKey7,
       {}},
      {"emptied by an editor's save in progress",
       "",
       {change("everything in the file was removed")}},
      {"only comments left", "# saving …\n", {change("everything in the file was removed")}},
      {"a key removed", kHead + "keys:\n" + kKey7, {change("key 3 was removed")}},
      {"a key changed",
       kHead + "keys:\n" + kKey3 + "  7:\n    icon: other.png\n",
       {change("key 7 was changed", 7)}},
      {"the chosen key added",
       kLoaded + "  10:\n    icon: theirs\n",
       {change("key 10 was added", 10)}},
      {"a setting changed and a section removed",
       "icons_dir: icons\nbrightness: 20\n\nkeys:\n" + kKey3 + kKey7,
       {change("\"brightness\" was changed", std::nullopt, "20"),
        change("\"device\" was removed")}},
      {"a key named as the loaded file writes it",
       kHead + "keys:\n" + kKey3 + "  0x7: {}\n",
       {change("key 7 was changed", 7)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(replaceFile(path(), c.now));
    // The result has two layers: the outer one is false on failure, the inner one is empty when
    // the key was written and holds the conflict otherwise. Hence the outer check has to come
    // before *out is used.
    auto out = appendKeyToConfig(path(), key10(), Baseline{kLoaded});
    ASSERT_TRUE(out) << out.error().message();
    if (c.changes.empty()) {
      EXPECT_FALSE(*out) << (*out)->changes.front().text;
      EXPECT_NE(readFile(path())->find(kKey10), std::string::npos) << *readFile(path());
    } else {
      ASSERT_TRUE(*out);
      EXPECT_EQ((*out)->changes, c.changes);
      // The conflict hands back the text it was judged on, and the file still holds that same
      // text, so nothing was written.
      EXPECT_EQ((*out)->now.text, c.now);
      EXPECT_EQ(*readFile(path()), c.now);
    }
  }
}

// Writing anyway after a conflict is writing again against the text the conflict read.
TEST_F(RewriteConfig, WritingAnywayUsesTheConflictsText) {
  const std::string now = kHead + "keys:\n" + kKey7;
  ASSERT_TRUE(replaceFile(path(), now));
  auto first = appendKeyToConfig(path(), key10(), Baseline{kLoaded});
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(conflictRefusal(key10(), **first).message(),
            "key 10 not written, the file was left unchanged: the file changed while the "
            "dialogue ran: key 3 was removed");
  // The conflict's own text serves as the new baseline. Key 3 is absent from both sides now, so
  // its removal no longer counts as a change and key 10 goes in after key 7.
  auto again = appendKeyToConfig(path(), key10(), (*first)->now);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_FALSE(*again);
  EXPECT_EQ(*readFile(path()), now + kKey10);
}

// The generic entry point: what the edit makes is written, its failures and texts that would
// not load write nothing.
TEST_F(RewriteConfig, EditMakesTheNewText) {
  struct Case {
    const char* name;
    ConfigEdit edit;
    std::string want;     // the file afterwards
    std::string failure;  // empty: written
  };
  // In the last case the edit itself succeeds but returns an unclosed YAML list, so the refusal
  // has to come from rewriteConfig checking the new text. The edit's own failure message is
  // expected to come through unaltered.
  const Case cases[] = {
      {"edited",
       {[](std::string_view cur) -> Result<std::string> { return "# top\n" + std::string(cur); }},
       "# top\n" + kLoaded,
       ""},
      {"the edit fails",
       {[](std::string_view) -> Result<std::string> { return fail("no such key"); }},
       kLoaded,
       "no such key"},
      {"the new text would not load",
       {[](std::string_view) -> Result<std::string> { return std::string("keys: [\n"); }},
       kLoaded,
       "the new text would not load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(replaceFile(path(), kLoaded));
    auto out = rewriteConfig(path(), Baseline{kLoaded}, c.edit);
    if (c.failure.empty()) {
      ASSERT_TRUE(out) << out.error().message();
      EXPECT_FALSE(*out);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), c.failure);
    }
    EXPECT_EQ(*readFile(path()), c.want);
  }
}

// An edit that touches several keys (a move, a swap) conflicts when any of them was added
// meanwhile; keys it does not touch may come and go as for any edit.
TEST_F(RewriteConfig, EveryKeyTheEditTouchesIsWatched) {
  // The edit returns the text as it is, so the outcome depends on the comparison alone. The list
  // names the keys whose appearance since the load must count as a conflict.
  const ConfigEdit touches10And12{
      [](std::string_view cur) -> Result<std::string> { return std::string(cur); }, {10, 12}, ""};
  struct Case {
    const char* name;
    std::string now;
    std::vector<std::string> changes;
  };
  // Key 20 is not in the edit's list, so adding it passes. 0xc is 12 and is caught by value, but
  // it is reported as the current file spells it, because the loaded text has no spelling for it.
  const Case cases[] = {
      {"neither added", kLoaded + "  20:\n    icon: c\n", {}},
      {"the second added", kLoaded + "  12:\n    icon: c\n", {"key 12 was added"}},
      {"both added",
       kLoaded + kKey10 + "  0xc:\n    icon: c\n",
       {"key 10 was added", "key 0xc was added"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(replaceFile(path(), c.now));
    auto out = rewriteConfig(path(), Baseline{kLoaded}, touches10And12);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out ? texts((*out)->changes) : std::vector<std::string>{}, c.changes);
  }
}

// An editor that saves in place (truncate, then write) does so at each step of a confirmed
// write, all at once or across two steps: its save is never lost, and success is reported
// only when the key went in.
struct Editor {
  // Shared by the test and the hook. The path must be set before the first write, and the text and
  // both step names before each one.
  static inline std::string path, text, truncateAt, writeAt;
  // Below zero while no save is in progress. Otherwise it is the truncated file, still waiting for
  // its text.
  static inline int fd = -1;

  static void onStep(std::string_view name) {
    // Truncation is tested before writing, so a save with the same name for both happens whole
    // within one step. The descriptor stays with the file it opened: if a rename then puts another
    // file at the path, the text still goes into the old one.
    if (name == truncateAt && fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (name == writeAt && fd >= 0) finish();
  }
  static void finish() {
    // Lets the test call this after every write, whether or not the hook has already completed the
    // save.
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    fd = -1;
  }
};

TEST_F(RewriteConfig, EditorSavingInPlaceAtEveryStep) {
  // The order matters: the loops below use positions in this list as time, and the check for
  // unseen saves relies on "read" being first.
  const std::vector<std::string> steps = {
      "read", "settled", "compared", "temporary file written", "renamed", "checked"};
  struct Save {
    const char* name;
    std::string text;
    bool conflicts;  // when seen before the comparison
  };
  // The added section loses nothing that was loaded, so the key may be written on top of it. The
  // changed brightness is a conflict once the comparison sees it.
  const Save saves[] = {
      {"adds a section", kHead + "keys:\n" + kKey3 + kKey7 + "notes: mine\n", false},
      {"changes a setting",
       "icons_dir: icons\nbrightness: 30\ndevice:\n  vendor_id: 0x0fd9\n  product_id: 0x00ba\n"
       "keys:\n" +
           kKey3 + kKey7,
       true},
  };
  Editor::path = path();
  for (const auto& save : saves) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // Starting at i keeps the text from being written before the truncation. The extra round, j
      // equal to steps.size(), uses a name that is not a step, so the file stays empty until
      // finish() is called after the write. That makes 27 pairs for each save.
      for (std::size_t j = i; j <= steps.size(); ++j) {
        const std::string writeAt = j < steps.size() ? steps[j] : "after the write";
        SCOPED_TRACE(std::string(save.name) + ": truncated at " + steps[i] + ", written at " +
                     writeAt);
        ASSERT_TRUE(replaceFile(path(), kLoaded));
        Editor::text = save.text;
        Editor::truncateAt = steps[i];
        Editor::writeAt = writeAt;
        auto out = appendKeyToConfig(path(), key10(), Baseline{kLoaded},
                                     WritePlan{.onStep = Editor::onStep});
        // Completes a save that is still open. It has to run before the file is read back, or the
        // empty file would be taken for the final state.
        Editor::finish();
        const std::string now = *readFile(path());
        // What the file holds if the editor's save came first and the key was then added to it.
        // Together with the bare save these are the two accepted endings; the loaded text plus the
        // key would mean the save was lost.
        auto placed = placeKeyEntry(save.text, key10(), path());
        ASSERT_TRUE(placed) << placed.error().message();
        const bool withKey = now == *placed;
        EXPECT_TRUE(now == save.text || withKey) << now;
        // Between the settled read and the rename the save can only be seen afterwards.
        const bool unseenUntilTheRename = i >= 1 && steps[i] != "renamed" && steps[i] != "checked";
        // True for truncation at "settled", "compared" or "temporary file written", whenever the
        // text follows. For example, a file emptied at "compared" has already passed the
        // comparison, so the write must end in an error instead of reporting success.
        if (unseenUntilTheRename) {
          EXPECT_FALSE(out);
        }
        if (!out) {
          // The tag tells this failure apart from others, and the file must hold exactly the
          // editor's text, without the key.
          EXPECT_TRUE(out.error().hasTag(kSavedMeanwhile)) << out.error().message();
          EXPECT_EQ(now, save.text);
        } else if (*out) {
          EXPECT_EQ(now, save.text);
          // A save that only adds a section can conflict just when the write read the file while
          // it was truncated, and then the conflict's text is empty.
          EXPECT_TRUE(save.conflicts || (*out)->now.text.empty()) << (*out)->changes.front().text;
        }
      }
    }
  }
}

// The steps a write announces, in order, to the hook of its own plan alone: a second write
// without one at the same time hears nothing and is not heard.
TEST_F(RewriteConfig, StepsGoToTheWritesOwnHook) {
  ASSERT_TRUE(replaceFile(path(), kLoaded));
  std::vector<std::string> heard;
  const WritePlan plan{.onStep = [&](std::string_view step) { heard.emplace_back(step); }};
  auto out = appendKeyToConfig(path(), key10(), Baseline{kLoaded}, plan);
  ASSERT_TRUE(out && !*out);
  // A second read ("read again") comes only for a file changed just before: up to the clock.
  std::erase(heard, "read again");
  EXPECT_EQ(heard, (std::vector<std::string>{"read", "settled", "compared",
                                             "temporary file written", "renamed", "checked"}));
  heard.clear();
  // This write gets no plan. Its baseline is the file as it stands, key 10 included, so the
  // removal meets no conflict and runs to the end while the first hook stays silent.
  auto other = removeKeyFromConfig(path(), 10, Baseline{*readFile(path())});
  ASSERT_TRUE(other && !*other);
  EXPECT_TRUE(heard.empty());
}

TEST_F(RewriteConfig, LoadKeepsTheBytes) {
  ASSERT_TRUE(replaceFile(path(), kLoaded));
  Warnings warnings;
  Baseline seen;
  auto cfg = loadWithBaseline(path(), warnings, seen);
  ASSERT_TRUE(cfg) << cfg.error().message();
  // The baseline must be the file's text byte for byte, not a text rebuilt from the parsed values,
  // while the same call also yields the two parsed keys.
  EXPECT_EQ(seen.text, kLoaded);
  EXPECT_EQ(cfg->Keys->size(), 2u);
}

}  // namespace
}  // namespace keyloom::config

namespace keyloom::config {
namespace {

class RemoveAndBackup : public test::TempDirTest {
 protected:
  std::string path() const { return dir_ + "/config.yaml"; }
  std::string folder() const { return dir_ + "/backups"; }
  // A listing that fails counts as no backups, so a test expecting exactly one also shows that the
  // listing worked.
  std::vector<Backup> kept() const {
    auto id = backupIdentity(path());
    auto all = listBackups(folder(), id ? *id : "");
    return all ? *all : std::vector<Backup>{};
  }
};

TEST_F(RemoveAndBackup, RemovalIsJudgedAgainstWhatTheDialogueLoaded) {
  struct Case {
    const char* name;
    std::string now;
    std::vector<std::string> changes;  // empty: key 3 is removed from `now`
    std::string after;
  };
  // Removal conflicts when the key itself differs from what was loaded or is already gone, while
  // an added key 10 survives it. The last field is unused for conflicts, where the file must still
  // equal `now`.
  const Case cases[] = {
      {"unchanged", kLoaded, {}, kHead + "keys:\n" + kKey7},
      {"another key added", kLoaded + kKey10, {}, kHead + "keys:\n" + kKey7 + kKey10},
      {"the key changed meanwhile",
       kHead + "keys:\n  3:\n    icon: new.png\n" + kKey7,
       {"key 3 was changed"},
       ""},
      {"the key removed meanwhile", kHead + "keys:\n" + kKey7, {"key 3 was removed"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(replaceFile(path(), c.now));
    auto out = removeKeyFromConfig(path(), 3, Baseline{kLoaded});
    ASSERT_TRUE(out) << out.error().message();
    if (c.changes.empty()) {
      EXPECT_FALSE(*out);
      EXPECT_EQ(*readFile(path()), c.after);
    } else {
      ASSERT_TRUE(*out);
      EXPECT_EQ(texts((*out)->changes), c.changes);
      EXPECT_EQ(*readFile(path()), c.now);
    }
  }
}

TEST_F(RemoveAndBackup, TheOldTextIsKeptJustBeforeTheReplace) {
  ASSERT_TRUE(replaceFile(path(), kLoaded));
  std::vector<std::string> warnings;
  const WritePlan plan{folder(), [&](std::string_view w) { warnings.emplace_back(w); }};
  auto out = appendKeyToConfig(path(), key10(), Baseline{kLoaded}, plan);
  ASSERT_TRUE(out && !*out);
  auto backups = kept();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(*readFile(backups[0].path), kLoaded);
  // The backup holds the old text but records the fingerprint of the new one, which ties it to the
  // write that replaced it.
  EXPECT_EQ(backups[0].after, textFingerprint(*readFile(path())));
  EXPECT_TRUE(warnings.empty());

  // A refused edit writes nothing and keeps nothing.
  const std::string now = *readFile(path());
  // The baseline equals the current file, so the comparison passes and the refusal can only come
  // from the edit. The count staying at one shows that no backup is made before the edit has
  // succeeded.
  auto refused =
      rewriteConfig(path(), Baseline{now},
                    {[](std::string_view) -> Result<std::string> { return fail("no"); }}, plan);
  EXPECT_FALSE(refused);
  EXPECT_EQ(kept().size(), 1u);
  // A conflict neither: key 3 is not what this baseline saw.
  auto conflict =
      removeKeyFromConfig(path(), 3, Baseline{kHead + "keys:\n  3:\n    icon: old.png\n"}, plan);
  ASSERT_TRUE(conflict && *conflict);
  EXPECT_EQ(kept().size(), 1u);
  EXPECT_EQ(*readFile(path()), now);
}

TEST_F(RemoveAndBackup, ABackupThatCannotBeKeptWarnsAndTheWriteGoesOn) {
  ASSERT_TRUE(replaceFile(path(), kLoaded));
  // A regular file at the folder's path makes creating the folder fail, which forces the backup
  // error without touching permissions.
  ASSERT_TRUE(replaceFile(folder(), "a file in the folder's place\n"));
  std::vector<std::string> warnings;
  const WritePlan plan{folder(), [&](std::string_view w) { warnings.emplace_back(w); }};
  auto out = removeKeyFromConfig(path(), 7, Baseline{kLoaded}, plan);
  ASSERT_TRUE(out && !*out) << (out ? "conflict" : out.error().message());
  EXPECT_EQ(*readFile(path()), kHead + "keys:\n" + kKey3);
  // Exactly one warning is expected, as a complete line with its prefix and newline, while the
  // removal of key 7 has still reached the file.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "warning: no backup was kept: mkdir " + folder() + ": not a directory\n");
}

}  // namespace
}  // namespace keyloom::config
