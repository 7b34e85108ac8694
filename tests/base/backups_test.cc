/*
 * Checks the folder of kept copies: where it lies, who may read it, and how copies are named,
 * listed and pruned. backupIdentity turns a path into the key under which keepBackup stores a text
 * and by which listBackups and pruneBackups find it again. Several tests pass a made-up path as
 * the key, since storing and listing do not need the file itself to exist.
 */
#include "base/backups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/file.h"
#include "support/temp_dir.h"

namespace keyloom {
namespace {

class Backups : public test::TempDirTest {
 protected:
  // Nothing below dir_ exists at first, so keepBackup has to make the parent folders too.
  std::string folder() const { return dir_ + "/state/keyloom/backups"; }
};

// Gives 0 for a path that cannot be looked up, which matches none of the modes expected below.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(BackupFolder, FollowsTheStateHome) {
  const char* oldState = std::getenv("XDG_STATE_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied because setenv may invalidate the pointers getenv returned. The pointers are still
  // compared with null later, which tells an unset variable from an empty one.
  const std::string keepState = oldState ? oldState : "";
  const std::string keepHome = oldHome ? oldHome : "";
  struct Case {
    const char* state;  // null: unset
    const char* home;
    const char* want;
  };
  // A trailing slash is not doubled, an empty XDG_STATE_HOME counts as unset, an empty HOME gives
  // a relative path, and a relative state home is used as it stands.
  const Case cases[] = {
      {"/tmp/st/", "/home/ann", "/tmp/st/keyloom/backups"},
      {"", "/home/ann", "/home/ann/.local/state/keyloom/backups"},
      {nullptr, "/home/ann", "/home/ann/.local/state/keyloom/backups"},
      {nullptr, "", ".local/state/keyloom/backups"},
      {"st", "/home/ann", "st/keyloom/backups"},
  };
  for (const Case& c : cases) {
    if (c.state) {
      ::setenv("XDG_STATE_HOME", c.state, 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(backupFolder(), c.want) << (c.state ? c.state : "(unset)") << " " << c.home;
  }
  if (oldState) {
    ::setenv("XDG_STATE_HOME", keepState.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  if (oldHome) ::setenv("HOME", keepHome.c_str(), 1);
}

TEST_F(Backups, KeepsThePrivateCopyNamedByFileAndMoment) {
  const std::string cfg = write("cfg/config.yaml", "new\n");
  auto id = backupIdentity(cfg);
  ASSERT_TRUE(id) << id.error().message();
  // The text to keep comes first, then the text that took its place; only the first is stored, the
  // second is known by its fingerprint.
  auto kept = keepBackup(folder(), *id, "old\n", "new\n");
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(kept->path), 0600u);
  auto text = readFile(kept->path);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "old\n");
  const std::string name = kept->path.substr(kept->path.rfind('/') + 1);
  // The configuration's path and the moment, readable in the name.
  EXPECT_NE(name.find("cfg_config.yaml."), std::string::npos) << name;
  // The first ten characters of the moment, the length of a YYYY-MM-DD date, stand in the name
  // followed by a T.
  EXPECT_NE(name.find(kept->moment.substr(0, 10) + "T"), std::string::npos) << name;
  EXPECT_EQ(kept->after, textFingerprint("new\n"));

  // The listing has only the folder and the key to go by, so path, moment and fingerprint must all
  // be recoverable from what is on disk.
  auto listed = listBackups(folder(), *id);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].path, kept->path);
  EXPECT_EQ((*listed)[0].moment, kept->moment);
  EXPECT_EQ((*listed)[0].after, kept->after);
}

TEST_F(Backups, AnExistingFolderIsMadePrivate) {
  ASSERT_TRUE(makeFolders(folder(), 0755));
  // makeFolders is subject to the umask, and under 077 the folder would be private from the start;
  // the chmod makes sure there is something to tighten.
  ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
  ASSERT_TRUE(keepBackup(folder(), "/x/config.yaml", "a", "b"));
  EXPECT_EQ(modeOf(folder()), 0700u);
}

TEST_F(Backups, EachFileHasItsOwnListNewestLast) {
  // Written in quick succession, so the order must hold even for copies made almost at the same
  // time.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(keepBackup(folder(), "/a/config.yaml", "a" + std::to_string(i), "x"));
  }
  ASSERT_TRUE(keepBackup(folder(), "/b/config.yaml", "b", "y"));
  // Same readable name, another path.
  ASSERT_TRUE(keepBackup(folder(), "/a_config.yaml", "c", "z"));
  // With slashes turned into underscores, /a/config.yaml and /a_config.yaml read alike in a file
  // name, yet this list must hold three copies and not four.
  auto a = listBackups(folder(), "/a/config.yaml");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(*readFile((*a)[i].path), "a" + std::to_string(i));
  EXPECT_LT((*a)[0].micros, (*a)[1].micros);
  EXPECT_EQ(listBackups(folder(), "/b/config.yaml")->size(), 1u);
  EXPECT_EQ(listBackups(folder(), "/a_config.yaml")->size(), 1u);
  // A file without copies and a folder that does not exist both give an empty list, not an error.
  EXPECT_TRUE(listBackups(folder(), "/c/config.yaml")->empty());
  EXPECT_TRUE(listBackups(dir_ + "/nowhere", "/a/config.yaml")->empty());
}

TEST_F(Backups, PruningKeepsTheNewest) {
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(keepBackup(folder(), "/a/config.yaml", std::to_string(i), "x"));
  }
  ASSERT_TRUE(keepBackup(folder(), "/b/config.yaml", "other", "y"));
  ASSERT_TRUE(pruneBackups(folder(), "/a/config.yaml"));
  auto a = listBackups(folder(), "/a/config.yaml");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), kBackupsKept);
  // Copies 0 to 24 were made and the oldest five are gone, so 5 is now the first and 24 the last:
  // 20 are left.
  EXPECT_EQ(*readFile(a->front().path), "5");
  EXPECT_EQ(*readFile(a->back().path), "24");
  // Pruning one file's copies must not count or remove those of another.
  EXPECT_EQ(listBackups(folder(), "/b/config.yaml")->size(), 1u);
}

TEST_F(Backups, AFolderThatCannotBeMadeIsAnError) {
  // folder() lies below dir_/state, so a plain file of that name blocks the path.
  write("state", "a file where the folder should be\n");
  auto kept = keepBackup(folder(), "/a/config.yaml", "a", "b");
  ASSERT_FALSE(kept);
  EXPECT_NE(kept.error().message().find("not a directory"), std::string::npos)
      << kept.error().message();
}

TEST_F(Backups, IdentityFollowsLinks) {
  const std::string real = write("real/config.yaml", "x\n");
  ASSERT_EQ(::symlink(real.c_str(), (dir_ + "/link.yaml").c_str()), 0);
  auto viaLink = backupIdentity(dir_ + "/link.yaml");
  // A detour through `..` and a link must give the same key; otherwise one file's copies would be
  // split over several lists.
  auto direct = backupIdentity(dir_ + "/real/../real/config.yaml");
  ASSERT_TRUE(viaLink && direct);
  EXPECT_EQ(*viaLink, *direct);
  EXPECT_TRUE(viaLink->starts_with("/"));
  EXPECT_TRUE(viaLink->ends_with("/real/config.yaml"));
}

}  // namespace
}  // namespace keyloom
