// What the slot list and the icon list show beside themselves.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "wizard/binding_text.h"
#include "wizard/icons.h"
#include "wizard/prompts.h"

namespace keyloom::wizard {
namespace {

TEST(SlotAsideTest, TheWholeBindingOrThatTheKeyIsFree) {
  auto dir = test::TempDir::make();
  ASSERT_TRUE(dir);
  // The content is no image, yet its path is expected as the picture below: slotAside must not
  // depend on the file being decodable.
  ASSERT_TRUE(dir->write("mail.png", "not really a picture"));
  // Makes sub.png a folder, so a name that exists and ends like a picture is still not enough.
  ASSERT_TRUE(dir->write("sub.png/x", ""));
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so an attempt to
  // read this icon could hang the test.
  ASSERT_EQ(::mkfifo(dir->file("pipe.png").c_str(), 0644), 0);
  config::KeyMap keys;
  keys[0].Command = "notify-send 'a rather long command that goes on' --urgency=critical";
  keys[0].Icon = "mail.png";
  keys[1].Module = "slack";
  keys[1].Function = "set_status";
  keys[1].Params = std::map<std::string, std::string>{{"emoji", ":coffee:"}, {"text", "Lunch"}};
  keys[1].Icon = "missing.png";
  keys[2].Command = "x";
  keys[2].Icon = "sub.png";
  keys[3].Command = "y";
  keys[3].Icon = "pipe.png";
  // slotAside takes an optional map, and std::nullopt below stands for a file without keys; key 4
  // must read as free in both cases.
  const std::optional<config::KeyMap> map = keys;

  tui::SelectField::Aside a = slotAside(0, map, dir->path());
  EXPECT_EQ(a.lines, bindingLines(keys[0]));
  EXPECT_EQ(a.picture, dir->file("mail.png"));
  // An icon the folder does not hold, a folder and a FIFO get no picture; the text stays.
  for (std::int64_t n : {1, 2, 3}) {
    a = slotAside(n, map, dir->path());
    EXPECT_EQ(a.lines, bindingLines(keys[static_cast<int>(n)])) << n;
    EXPECT_EQ(a.picture, "") << n;
  }
  // Free, in a file with keys and in one without.
  EXPECT_EQ(slotAside(4, map, dir->path()).lines,
            std::vector<std::string>{std::string(kFreeKeyText)});
  EXPECT_EQ(slotAside(4, std::nullopt, dir->path()).lines,
            std::vector<std::string>{std::string(kFreeKeyText)});
  // The slot's text is worth showing without picture support, unlike the custom icon marker in the
  // next test, which sets onlyWithPictures.
  EXPECT_FALSE(slotAside(0, map, dir->path()).onlyWithPictures);
  EXPECT_TRUE(slotAside(0, map, dir->path()).withinList);
}

// Index 0 is the marker for a custom icon, so the files start at 1: index 2 means files[1],
// "b.gif", and its path is the folder, a slash and the name. A file gets a picture and no lines,
// the marker lines and no picture.
TEST(IconAsideTest, APictureOfTheFileOrTheMarkersText) {
  const std::vector<std::string> files = {"a.png", "b.gif"};
  tui::SelectField::Aside marker = iconAside(0, files, "/icons");
  EXPECT_EQ(marker.lines, std::vector<std::string>{std::string(kCustomIconPreview)});
  EXPECT_EQ(marker.picture, "");
  EXPECT_TRUE(marker.onlyWithPictures);
  EXPECT_EQ(iconAside(2, files, "/icons").picture, "/icons/b.gif");
  EXPECT_TRUE(iconAside(2, files, "/icons").lines.empty());
}

}  // namespace
}  // namespace keyloom::wizard
