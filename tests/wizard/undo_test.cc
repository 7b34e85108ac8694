/*
 * Exercises taking back the wizard's last write to a config file. restoredText is checked on
 * strings alone, since it decides from the current text, the backup's record and the backup's text
 * whether to restore. undoLastWrite then runs on files in a temporary folder, where the fixture's
 * wrote first makes the write that is to be undone.
 */
#include "wizard/undo.h"

#include <gtest/gtest.h>

#include <string>

#include "base/atomic_file.h"
#include "base/file.h"
#include "support/temp_dir.h"

namespace keyloom::wizard {
namespace {

class Undo : public test::TempDirTest {
 protected:
  std::string cfg() const { return dir_ + "/config.yaml"; }
  std::string folder() const { return dir_ + "/backups"; }
  // A write the wizard made: `before` kept, `after` in the file.
  void wrote(const std::string& before, const std::string& after) {
    // The backup is kept before the file is replaced, and it needs both texts. A failed ASSERT
    // here ends only wrote, not the test that called it.
    ASSERT_TRUE(keepBackup(folder(), *backupIdentity(cfg()), before, after));
    ASSERT_TRUE(replaceFile(cfg(), after));
  }
};

TEST_F(Undo, RestoresOnlyWhatTheLastWriteLeft) {
  Backup b{"/state/b.yaml", "2026-12-20 17:34:05 UTC", 0, textFingerprint("keys: {5: {}}\n")};
  auto same = restoredText("keys: {5: {}}\n", b, "keys: {}\n", "/c/config.yaml");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, "keys: {}\n");
  auto changed = restoredText("keys: {5: {}}\n# mine\n", b, "keys: {}\n", "/c/config.yaml");
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message(),
            "/c/config.yaml was changed since the wizard's last write to it (2026-12-20 17:34:05 "
            "UTC), so nothing was restored; the text from before that write is in /state/b.yaml");
  // The file already equals the backup's text and no longer matches the fingerprint, so this is
  // reported as an undo done before, not as a change made since.
  auto undone = restoredText("keys: {}\n", b, "keys: {}\n", "/c/config.yaml");
  ASSERT_FALSE(undone);
  EXPECT_EQ(undone.error().message(),
            "nothing was restored: the last undo put /c/config.yaml back but could not take "
            "/state/b.yaml off the list");
}

TEST_F(Undo, StepsBackOneWriteAtATime) {
  wrote("one: 1\n", "two: 2\n");
  // The text before this write is what the first write left. Once this one is undone, the file
  // matches the first backup again, and the second undo can go through.
  wrote("two: 2\n", "three: 3\n");
  auto first = undoLastWrite(cfg(), folder());
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*readFile(cfg()), "two: 2\n");
  EXPECT_TRUE(first->line.starts_with("Restored " + cfg() + " as it was before the write of "));
  EXPECT_EQ(first->warning, "");
  ASSERT_TRUE(undoLastWrite(cfg(), folder()));
  EXPECT_EQ(*readFile(cfg()), "one: 1\n");
  // Each undo used up its backup, so two writes allow just two undos.
  auto none = undoLastWrite(cfg(), folder());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "nothing to undo: no backup of " + cfg() + " is kept in " + folder());
}

TEST_F(Undo, ABackupThatWouldNotLoadIsNotRestored) {
  // The unclosed bracket makes the kept text invalid YAML, while the file itself matches the last
  // write, so only the load check can stop the undo.
  wrote("keys: [unclosed\n", "keys: {}\n");
  auto r = undoLastWrite(cfg(), folder());
  ASSERT_FALSE(r);
  auto id = backupIdentity(cfg());
  EXPECT_EQ(r.error().message(), "the backup " + listBackups(folder(), *id)->back().path +
                                     " does not load, so nothing was restored");
  EXPECT_EQ(*readFile(cfg()), "keys: {}\n");
}

}  // namespace
}  // namespace keyloom::wizard
