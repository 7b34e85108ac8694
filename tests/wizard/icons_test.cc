/*
 * Tests which folder entries are offered as icons and how they reach a choice list. Names are
 * judged by extension, entries are filtered and sorted, and the result is placed after a marker
 * option for typing a name. A real temporary folder checks the listing step that supplies the
 * entries.
 */
#include "wizard/icons.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace keyloom::wizard {
namespace {

TEST(IsImageName, TakesTheLastExtensionLowerCased) {
  struct Case {
    std::string name;
    bool image;
  };
  // What follows the last dot decides, in any letter case, so "backup.png.old" fails and "a.PnG."
  // has an empty extension. A name that is all extension passes: ".png" is an image, "png" without
  // a dot is not.
  const std::vector<Case> cases = {
      {"logo.png", true},
      {"logo.PNG", true},
      {"photo.JpEg", true},
      {"a.svg", true},
      {"a.gif", true},
      {"a.jpg", true},
      {".png", true},
      {".logo.svg", true},
      {"__custom__.png", true},
      {"backup.png.old", false},
      {"png", false},
      {"notes.txt", false},
      {"a.jpeg2", false},
      {"a.webp", false},
      {"a.", false},
      {"", false},
      {"a.pn", false},
      {"a.PnG.", false},
      {"ünïcödé.Gif", true},
      {"a.jpe", false},
      {"a.bmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isImageName(c.name), c.image) << c.name;
}

TEST(IconFiles, FiltersFoldersAndSortsByBytes) {
  std::vector<DirEntry> entries = {
      {"icon2.png", false}, {"apple.png", false},      {"dir.png", true},     {"Zebra.png", false},
      {"readme.md", false}, {"icon10.png", false},     {"sub", true},         {"é.svg", false},
      {"z.svg", false},     {"backup.png.old", false}, {"photo.JpEg", false},
  };
  // The order is by byte value: "Z" (5A) comes before "a" (61), "icon10" before "icon2" because
  // "1" is below "2", and "é" starts with C3, after the ASCII letters. The entry dir.png is
  // dropped because its flag marks it as a folder.
  EXPECT_EQ(iconFiles(entries),
            (std::vector<std::string>{"Zebra.png", "apple.png", "icon10.png", "icon2.png",
                                      "photo.JpEg", "z.svg", "é.svg"}));
}

TEST(IconFiles, NothingToShow) {
  EXPECT_TRUE(iconFiles({}).empty());
  EXPECT_TRUE(iconFiles({{"a.txt", false}, {"b.png", true}}).empty());
}

TEST(IconOptions, MarkerFirstThenFiles) {
  auto options = iconOptions({"a.png"});
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].label, "[ Type a custom filename ]");
  EXPECT_EQ(options[0].value, "__custom__");
  EXPECT_EQ(options[1].label, "a.png");
  EXPECT_EQ(options[1].value, "a.png");
  // A file whose name starts like the marker is an ordinary option with its whole name.
  auto odd = iconOptions({"__custom__.png"});
  EXPECT_EQ(odd[1].value, "__custom__.png");
  EXPECT_NE(odd[1].value, odd[0].value);
}

class ListIconsDir : public test::TempDirTest {
 protected:
  void touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
};

TEST_F(ListIconsDir, MissingFolderIsEmpty) {
  // An absent folder means no icons, not an error, and the same holds when its parent is absent
  // too.
  auto r = listIconsDir(dir_ + "/nope");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->empty());
  auto deeper = listIconsDir(dir_ + "/nope/deeper");
  ASSERT_TRUE(deeper.has_value());
}

TEST_F(ListIconsDir, FileInPlaceOfFolderFails) {
  touch("plain");
  auto r = listIconsDir(dir_ + "/plain");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "open " + dir_ + "/plain: not a directory");
}

TEST_F(ListIconsDir, MarksFoldersAndJudgesLinksByName) {
  touch("b.png");
  touch("notes.txt");
  ASSERT_EQ(::mkdir((dir_ + "/sub.png").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((dir_ + "/sub.png").c_str(), (dir_ + "/link.svg").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent", (dir_ + "/dangling.gif").c_str()), 0);
  auto r = listIconsDir(dir_);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The listing returns all five entries, notes.txt and sub.png included; iconFiles does the
  // filtering. link.svg stays although it points to a folder, because links are not followed, and
  // for the same reason a link without a target is no error.
  EXPECT_EQ(r->size(), 5u);
  EXPECT_EQ(iconFiles(*r), (std::vector<std::string>{"b.png", "dangling.gif", "link.svg"}));
}

}  // namespace
}  // namespace keyloom::wizard
