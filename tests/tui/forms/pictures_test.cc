// The forms' pictures apart from a terminal: what a box holds while the terminal is asked and
// while the file decodes, the text when it cannot be shown, and the protocol bytes around a
// frame: drawn once, drawn again only when the text may have covered them, removed when they
// go away or the form ends.

#include "tui/forms/pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/image_files.h"
#include "support/temp_dir.h"
#include "tui/drawing/screen.h"
#include "tui/drawing/width.h"
#include "tui/forms/form_model.h"
#include "tui/terminal/keys.h"
#include "tui/widgets/select_field.h"

namespace keyloom::tui {
namespace {

using Kind = TerminalReply::Kind;

class PicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = test::TempDir::make();
    ASSERT_TRUE(d);
    dir_.emplace(std::move(*d));
    ASSERT_TRUE(dir_->write("red.png", test::pngBytes(test::solidPicture(96, 96, 255, 0, 0))));
    ASSERT_TRUE(dir_->write("blue.png", test::pngBytes(test::solidPicture(96, 96, 0, 0, 255))));
    ASSERT_TRUE(dir_->write("text.png", "not a picture"));
    ASSERT_EQ(::mkfifo(dir_->file("pipe.png").c_str(), 0644), 0);
  }
  std::string path(std::string_view name) const { return dir_->file(name); }

  // A session's pictures whose terminal gave `answers`.
  static std::unique_ptr<Pictures> answered(const std::string& answers) {
    PictureEnvironment env;
    env.depth = ColorDepth::Colors256;
    auto p = std::make_unique<Pictures>(env);
    Screen screen;
    p->prepare({{"x.png", 4, 2}});  // wants a picture
    EXPECT_FALSE(p->queries(-1, screen).empty());
    ReplyFilter f;
    for (const TerminalReply& r : f.feed(answers).replies) p->onReply(r);
    return p;
  }
  // The box of a frame made ready for it, as the loop does before each frame.
  static std::vector<std::string> prepared(Pictures& p, const std::string& file) {
    p.prepare({{file, 20, 10}});
    return p.box(file, 20, 10);
  }
  // The box once its picture is decoded.
  static std::vector<std::string> decoded(Pictures& p, const std::string& file) {
    (void)prepared(p, file);
    for (int i = 0; i < 1000 && p.busy(); ++i) p.step(Pictures::kSlice);
    return prepared(p, file);
  }

  std::optional<test::TempDir> dir_;
};

TEST_F(PicturesTest, RoomIsKeptWhileTheTerminalIsAskedAndWhileTheFileDecodes) {
  PictureEnvironment env;
  env.depth = ColorDepth::Colors256;
  Pictures p(env);
  Screen screen;
  // Nothing is asked before a picture is wanted.
  EXPECT_EQ(p.queries(-1, screen), "");
  EXPECT_EQ(prepared(p, path("red.png")), std::vector<std::string>(10, std::string(20, ' ')));
  EXPECT_NE(p.queries(-1, screen).find("\x1b_Gi=31,"), std::string::npos);
  EXPECT_EQ(p.queries(-1, screen), "");  // once
  EXPECT_TRUE(p.asking());
  ReplyFilter f;
  for (const TerminalReply& r : f.feed("\x1b[?62;22c").replies) EXPECT_TRUE(p.onReply(r));
  EXPECT_EQ(p.kind(), PictureKind::HalfBlocks256);
  // Decoding starts when the box is made ready, and the box stays blank until it is done.
  EXPECT_EQ(prepared(p, path("red.png")), std::vector<std::string>(10, std::string(20, ' ')));
  EXPECT_TRUE(p.busy());
  while (p.busy()) p.step(Pictures::kSlice);
  std::vector<std::string> lines = prepared(p, path("red.png"));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_NE(lines[0].find("\x1b[0;38;5;196;48;5;196m▀"), std::string::npos);
  EXPECT_EQ(displayWidth(lines[0]), 20);
}

TEST_F(PicturesTest, AFileThatCannotBeShownSaysWhy) {
  auto owned = answered("\x1b[?62;22c");
  Pictures& p = *owned;
  struct Case {
    std::string file, text;
  };
  for (const Case& c : std::vector<Case>{{"pipe.png", "no preview: not a regular file"},
                                         {"text.png", "no preview: not a PNG file"}}) {
    std::vector<std::string> lines = decoded(p, path(c.file));
    ASSERT_EQ(lines.size(), 1u) << c.file;
    EXPECT_EQ(lines[0], c.text);
  }
  EXPECT_EQ(decoded(p, path("missing.png"))[0].rfind("no preview: ", 0), 0u);
}

TEST_F(PicturesTest, NoPicturesNoBox) {
  for (std::string answer : {"\x1b[?62;22c"}) {
    PictureEnvironment env;
    env.depth = ColorDepth::Colors8;  // too few colours for half blocks, and no protocol
    Pictures p(env);
    Screen screen;
    (void)prepared(p, path("red.png"));
    (void)p.queries(-1, screen);
    ReplyFilter f;
    for (const TerminalReply& r : f.feed(answer).replies) p.onReply(r);
    EXPECT_FALSE(p.showsPictures());
    EXPECT_TRUE(prepared(p, path("red.png")).empty());
    EXPECT_FALSE(p.busy());  // nothing read
  }
}

TEST_F(PicturesTest, KittyPicturesGoOnceAndAreDeletedWithTheForm) {
  auto owned = answered("\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c");
  Pictures& p = *owned;
  ASSERT_EQ(p.kind(), PictureKind::Kitty);
  Screen screen;
  auto frame = [&](const std::string& file) {
    std::vector<std::string> box = decoded(p, path(file));
    std::vector<std::string> lines = {"title"};
    for (const std::string& b : box) lines.push_back("  │ " + b);
    lines.push_back("help");
    std::string out = p.beforeUpdate(lines, 80, screen);
    for (const std::string& l : lines) EXPECT_EQ(l.find("\x1b_keyloom"), std::string::npos);
    const std::string text = screen.update(lines, 80);
    return out + text + p.afterUpdate(screen, false);
  };
  const std::string first = frame("red.png");
  EXPECT_NE(first.find("\x1b_Ga=t,f=32,s=96,v=96,"), std::string::npos);
  EXPECT_NE(first.find("\x1b_Ga=p,i="), std::string::npos);
  // At the box's first cell: a move up from the last row to the first of the box, column 5.
  EXPECT_NE(first.find("\x1b[5G\x1b_Ga="), std::string::npos);
  // The same frame again sends nothing.
  EXPECT_EQ(frame("red.png"), "");
  // Another picture: the first placement goes, the new data and placement come.
  const std::string second = frame("blue.png");
  EXPECT_NE(second.find("\x1b_Ga=d,d=i,i="), std::string::npos);
  EXPECT_NE(second.find("\x1b_Ga=t,"), std::string::npos);
  // Back to the first: its data is still there, only placed again.
  const std::string third = frame("red.png");
  EXPECT_EQ(third.find("\x1b_Ga=t,"), std::string::npos);
  EXPECT_NE(third.find("\x1b_Ga=p,"), std::string::npos);
  // The form ends: every picture's data is deleted.
  const std::string end = p.clear(screen);
  EXPECT_NE(end.find("\x1b_Ga=d,d=I,"), std::string::npos);
  std::size_t deletes = 0;
  for (std::size_t at = 0; (at = end.find("d=I", at)) != std::string::npos; ++at) ++deletes;
  EXPECT_EQ(deletes, 2u);
}

TEST_F(PicturesTest, SixelPicturesAreOverwrittenWhenTheyGo) {
  auto owned = answered("\x1b[6;20;10t\x1b[?63;1;2;4;22c");
  Pictures& p = *owned;
  ASSERT_EQ(p.kind(), PictureKind::Sixel);
  Screen screen;
  std::vector<std::string> lines = {"title"};
  for (const std::string& b : decoded(p, path("red.png"))) lines.push_back(b);
  lines.push_back("help");
  std::string out = p.beforeUpdate(lines, 80, screen);
  out += screen.update(lines, 80);
  const std::string drawn = p.afterUpdate(screen, true);
  ASSERT_NE(drawn.find("\x1bP0;1;0q\"1;1;"), std::string::npos);
  // Saved and restored around it, so the text's cursor stays where the screen has it.
  EXPECT_TRUE(
      drawn.starts_with("\x1b"
                        "7"));
  EXPECT_TRUE(
      drawn.ends_with("\x1b"
                      "8"));
  // A picture whose rows the text rewrote is drawn again; one left alone is not.
  std::vector<std::string> again = {"title"};
  for (const std::string& b : p.box(path("red.png"), 20, 10)) again.push_back(b);
  again.push_back("help");
  EXPECT_EQ(p.beforeUpdate(again, 80, screen), "");
  (void)screen.update(again, 80);
  EXPECT_EQ(p.afterUpdate(screen, false), "");
  // The form ends: spaces over its cells.
  const std::string end = p.clear(screen);
  EXPECT_NE(end.find("\x1b[m" + std::string(20, ' ')), std::string::npos);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// A frame only reads the pictures: drawn again and again it starts no decoding and asks the
// terminal nothing, and what it shows changes only once they are made ready for it, as the
// loop does before each frame.
TEST_F(PicturesTest, FramesOnlyReadWhatWasMadeReady) {
  PictureEnvironment env;
  env.depth = ColorDepth::Colors256;
  Pictures p(env);
  Screen screen;
  std::string icon;
  auto list = makeSelectField<std::string>("Pick an icon", {{"red", "r"}, {"blue", "b"}}, icon);
  const std::vector<std::string> files = {path("red.png"), path("blue.png")};
  list->showAside([&files](std::size_t i) {
    SelectField::Aside a;
    a.picture = files[i];
    return a;
  });
  FormModel model({list.get()}, Size{80, 24}, ColorDepth::Colors256);
  model.setPictures(&p);
  const std::vector<std::string> room = model.render();
  ASSERT_GT(room.size(), static_cast<std::size_t>(SelectField::kPictureRows));
  EXPECT_EQ(model.render(), room);
  EXPECT_EQ(p.queries(-1, screen), "");  // drawing alone wants nothing
  model.preparePictures();
  EXPECT_NE(p.queries(-1, screen), "");
  ReplyFilter f;
  for (const TerminalReply& r : f.feed("\x1b[?62;22c").replies) p.onReply(r);
  ASSERT_EQ(p.kind(), PictureKind::HalfBlocks256);
  EXPECT_EQ(model.render(), room);
  EXPECT_FALSE(p.busy());
  model.preparePictures();
  EXPECT_TRUE(p.busy());
  EXPECT_EQ(model.render(), room);  // room kept while it decodes
  while (p.busy()) p.step(Pictures::kSlice);
  EXPECT_EQ(model.render(), room);  // decoded, not yet made ready for a frame
  model.preparePictures();
  const std::vector<std::string> red = model.render();
  EXPECT_NE(joined(red).find("\x1b[0;38;5;196;48;5;196m▀"), std::string::npos) << joined(red);
  EXPECT_EQ(model.render(), red);
  model.preparePictures();  // the same frame again: nothing new to do
  EXPECT_FALSE(p.busy());
  EXPECT_EQ(model.render(), red);
  // The highlight moves: blank room until the next picture is made ready and decoded.
  model.handle(Key::of(KeyKind::Down));
  EXPECT_FALSE(p.busy());
  EXPECT_EQ(joined(model.render()).find("▀"), std::string::npos);
  model.preparePictures();
  EXPECT_TRUE(p.busy());
  while (p.busy()) p.step(Pictures::kSlice);
  model.preparePictures();
  EXPECT_NE(joined(model.render()).find("\x1b[0;38;5;21;48;5;21m▀"), std::string::npos);
}

}  // namespace
}  // namespace keyloom::tui
