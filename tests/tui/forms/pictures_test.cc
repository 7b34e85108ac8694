// The forms' pictures apart from a terminal: what a box holds while the terminal is asked and
// while the file decodes, the text when it cannot be shown, and the protocol bytes around a
// frame: drawn once, drawn again only when the text may have covered them, removed when they
// go away or the form ends; the frames a form makes, with the pictures placed beside the text.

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
#include "tui/widgets/described_field.h"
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
    p->prepare({placed(*p, {"x.png", 4, 2})});  // wants a picture
    EXPECT_FALSE(p->queries(-1, screen).empty());
    ReplyFilter f;
    for (const TerminalReply& r : f.feed(answers).replies) p->onReply(r);
    return p;
  }
  // The box as a frame places it, holding what the pictures have for it now.
  static PicturePlacement placed(const Pictures& p, const PictureBox& box, int row = 0,
                                 int col = 0) {
    return {box, row, col, p.cells(box)};
  }
  // The box of a frame made ready for it, as the loop does after each frame.
  static std::vector<std::string> prepared(Pictures& p, const std::string& file) {
    const PictureBox box{file, 20, 10};
    p.prepare({placed(p, box)});
    return p.cells(box).lines;
  }
  // A frame as a field draws it: a title, the box's cells after `indent`, a help line.
  static Frame frameOf(const Pictures& p, const std::string& file, const std::string& indent) {
    const PictureBox box{file, 20, 10};
    Frame f{{"title"}, {placed(p, box, 1, displayWidth(indent))}};
    for (const std::string& l : f.pictures[0].cells.lines) f.lines.push_back(indent + l);
    f.lines.push_back("help");
    return f;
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
    (void)decoded(p, path(file));
    const Frame f = frameOf(p, path(file), "  │ ");
    std::string out = p.beforeUpdate(f, 80, screen);
    const std::string text = screen.update(f.lines, 80);
    return out + text + p.afterUpdate(screen, false);
  };
  const std::string first = frame("red.png");
  EXPECT_NE(first.find("\x1b_Ga=t,f=100,"), std::string::npos);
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
  (void)decoded(p, path("red.png"));
  const Frame f = frameOf(p, path("red.png"), "");
  std::string out = p.beforeUpdate(f, 80, screen);
  out += screen.update(f.lines, 80);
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
  const Frame again = frameOf(p, path("red.png"), "");
  EXPECT_EQ(p.beforeUpdate(again, 80, screen), "");
  (void)screen.update(again.lines, 80);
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

// A form's frame only reads the pictures: made again and again it starts no decoding and asks
// the terminal nothing. What its boxes hold changes once they are made ready after it, as the
// loop does after each frame, which says when the frame is to be made again; the box a frame
// shows is the one it places.
TEST_F(PicturesTest, FramesPlaceTheBoxesTheyShow) {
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
  const Frame room = model.frame();
  ASSERT_GT(room.lines.size(), static_cast<std::size_t>(SelectField::kPictureRows));
  ASSERT_EQ(room.pictures.size(), 1u);
  const PicturePlacement& box = room.pictures[0];
  EXPECT_EQ(box.box, (PictureBox{files[0], SelectField::kPictureCols, SelectField::kPictureRows}));
  // Its first cell: below the title, after the list's rows, the gap, the rule and a blank.
  EXPECT_EQ(box.row, 1);
  EXPECT_EQ(box.col, 2 + 4 + 2 + 2);
  EXPECT_EQ(room.lines[1].substr(room.lines[1].size() - 21), " " + std::string(20, ' '));
  EXPECT_EQ(model.frame(), room);
  EXPECT_EQ(p.queries(-1, screen), "");    // drawing alone wants nothing
  EXPECT_FALSE(p.prepare(room.pictures));  // room while the terminal is asked, as drawn
  EXPECT_NE(p.queries(-1, screen), "");
  ReplyFilter f;
  for (const TerminalReply& r : f.feed("\x1b[?62;22c").replies) p.onReply(r);
  ASSERT_EQ(p.kind(), PictureKind::HalfBlocks256);
  EXPECT_EQ(model.frame(), room);
  EXPECT_FALSE(p.busy());
  EXPECT_FALSE(p.prepare(room.pictures));  // decoding: still room
  EXPECT_TRUE(p.busy());
  EXPECT_EQ(model.frame(), room);
  while (p.busy()) p.step(Pictures::kSlice);
  EXPECT_EQ(model.frame(), room);  // decoded, not yet made ready for a frame
  EXPECT_TRUE(p.prepare(room.pictures));
  const Frame red = model.frame();
  EXPECT_NE(joined(red.lines).find("\x1b[0;38;5;196;48;5;196m▀"), std::string::npos)
      << joined(red.lines);
  EXPECT_FALSE(red.pictures[0].cells.drawnOver());  // half blocks are text
  EXPECT_EQ(model.frame(), red);
  EXPECT_FALSE(p.prepare(red.pictures));  // the same frame again: nothing new to do
  EXPECT_FALSE(p.busy());
  // The highlight moves: blank room until the next picture is decoded and made ready.
  model.handle(Key::of(KeyKind::Down));
  const Frame moved = model.frame();
  EXPECT_EQ(moved.pictures[0].box.path, files[1]);
  EXPECT_EQ(joined(moved.lines).find("▀"), std::string::npos);
  EXPECT_FALSE(p.busy());
  EXPECT_FALSE(p.prepare(moved.pictures));
  EXPECT_TRUE(p.busy());
  while (p.busy()) p.step(Pictures::kSlice);
  EXPECT_TRUE(p.prepare(moved.pictures));
  EXPECT_NE(joined(model.frame().lines).find("\x1b[0;38;5;21;48;5;21m▀"), std::string::npos);
  // Back to the first, decoded before: made ready at once, from the last results.
  model.handle(Key::of(KeyKind::Up));
  EXPECT_TRUE(p.prepare(model.frame().pictures));
  EXPECT_FALSE(p.busy());
  EXPECT_EQ(model.frame(), red);
}

// A protocol picture is drawn over the cells a frame keeps for it, where the frame places it:
// a description above the list moves it down, and so does the form's scrolling.
TEST_F(PicturesTest, ProtocolPicturesAreDrawnWhereTheFramePlacesThem) {
  auto owned = answered("\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c");
  Pictures& p = *owned;
  ASSERT_EQ(p.kind(), PictureKind::Kitty);
  std::string icon;
  auto list = makeSelectField<std::string>("Pick an icon", {{"red", "r"}}, icon);
  list->showAside([this](std::size_t) {
    SelectField::Aside a;
    a.picture = path("red.png");
    return a;
  });
  auto described = Described("Two words.", std::move(list));
  FormModel model({described.get()}, Size{80, 24}, ColorDepth::Colors256);
  model.setPictures(&p);
  Frame f = model.frame();
  ASSERT_EQ(f.pictures.size(), 1u);
  EXPECT_EQ(f.pictures[0].row, 2);  // the title, then the description
  EXPECT_FALSE(p.prepare(f.pictures));
  while (p.busy()) p.step(Pictures::kSlice);
  EXPECT_TRUE(p.prepare(f.pictures));
  f = model.frame();
  // 96×96 in 20×10 cells of 10×20 pixels: fitted to 200×200, the whole box, drawn over.
  EXPECT_EQ(f.pictures[0].cells.drawnCols, 20);
  EXPECT_EQ(f.pictures[0].cells.drawnRows, 10);
  EXPECT_FALSE(p.prepare(f.pictures));
  Screen screen;
  std::string out = p.beforeUpdate(f, 80, screen);
  out += screen.update(f.lines, 80);
  const std::string drawn = p.afterUpdate(screen, false);
  EXPECT_NE(drawn.find("\x1b[10G\x1b_Ga=t,"), std::string::npos);
  // A window too narrow for the picture's cells: not drawn, and the one shown goes.
  EXPECT_NE(p.beforeUpdate(f, 15, screen).find("\x1b_Ga=d,d=i,"), std::string::npos);
  EXPECT_EQ(p.afterUpdate(screen, true), "");
}

}  // namespace
}  // namespace keyloom::tui
