// What a list shows beside itself: the rows keep their text, the aside takes only the columns
// the labels leave, follows the highlight, and is left out where it does not fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tui/drawing/width.h"
#include "tui/field_lines.h"
#include "tui/widgets/select_field.h"

namespace keyloom::tui {
namespace {

std::unique_ptr<SelectField> list(std::vector<std::string> labels) {
  return std::make_unique<SelectField>("Pick", std::move(labels), 0, [](std::size_t) {});
}

// Boxes of '#', keeping which ones were asked for while drawing.
class FakePictures : public PictureSource {
 public:
  PictureCells cells(const PictureBox& b) const override {
    asked.push_back(b);
    return {std::vector<std::string>(static_cast<std::size_t>(b.rows),
                                     std::string(static_cast<std::size_t>(b.cols), '#'))};
  }
  bool showsPictures() const override { return shows; }
  int lastCols() const { return asked.back().cols; }
  int lastRows() const { return asked.back().rows; }
  mutable std::vector<PictureBox> asked;
  bool shows = true;
};

// What a person sees of the list with pictures.
std::vector<std::string> shown(SelectField& f, FakePictures& pictures, RenderContext ctx) {
  ctx.pictures = &pictures;
  return plain(f, ctx);
}

// Where the frame places its picture, its box's cells are: `rows` lines from `row` that end in
// the box's text, the first from column `col` on.
void expectPlacedOnItsCells(const Frame& frame, const std::vector<std::string>& lines) {
  for (const PicturePlacement& p : frame.pictures) {
    ASSERT_LE(p.row + p.box.rows, static_cast<int>(lines.size()));
    for (int r = p.row; r < p.row + p.box.rows; ++r) {
      const std::string& l = lines[static_cast<std::size_t>(r)];
      const std::size_t at = l.find('#');
      ASSERT_NE(at, std::string::npos) << r << ": " << l;
      if (r == p.row) {
        EXPECT_EQ(displayWidth(std::string_view(l).substr(0, at)), p.col) << l;
      }
      EXPECT_EQ(l.substr(at), std::string(static_cast<std::size_t>(p.box.cols), '#')) << l;
    }
  }
}

TEST(SelectAsideTest, BesideTheRowsWhichKeepTheirText) {
  auto f = list({"alpha", "beta", "gamma"});
  f->showAside([](std::size_t i) {
    return SelectField::Aside{{i == 0 ? "first line" : "other"}, {}};
  });
  RenderContext ctx{60, 20, ColorDepth::None};
  EXPECT_EQ(plain(*f, ctx), (std::vector<std::string>{
                                "Pick",
                                "> alpha  │ first line",
                                "  beta   │",
                                "  gamma  │",
                            }));
  f->onKey(Key::of(KeyKind::Down));
  EXPECT_EQ(plain(*f, ctx)[1], "  alpha  │ other");
}

TEST(SelectAsideTest, LeftOutWhereBothDoNotFit) {
  auto f = list({"a label of twenty ch"});
  f->showAside([](std::size_t) { return SelectField::Aside{{"text"}, {}}; });
  // The list takes 22 columns, the rule and gap 4: the aside needs 24 more.
  const int enough = f->listWidth() + 4 + SelectField::kAsideMinWidth;
  EXPECT_EQ(plain(*f, {enough, 20, ColorDepth::None})[1], "> a label of twenty ch  │ text");
  EXPECT_EQ(plain(*f, {enough - 1, 20, ColorDepth::None}),
            (std::vector<std::string>{"Pick", "> a label of twenty ch"}));
}

TEST(SelectAsideTest, LongLinesWrapWhole) {
  auto f = list({"x"});
  const std::string command = "notify-send 'a rather long command' --urgency=critical";
  f->showAside([&](std::size_t) { return SelectField::Aside{{"command: " + command}, {}}; });
  std::vector<std::string> lines = plain(*f, {34, 20, ColorDepth::None});
  std::string joined;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    ASSERT_LE(displayWidth(lines[r]), 34) << lines[r];
    const std::size_t bar = lines[r].find("│ ");
    ASSERT_NE(bar, std::string::npos) << lines[r];
    std::string part = lines[r].substr(bar + 4);
    if (r > 1) {
      // The indent of a continued line, and the blank it broke at.
      ASSERT_TRUE(part.starts_with("  ")) << part;
      part = " " + part.substr(2);
    }
    joined += part;
  }
  EXPECT_EQ(joined, "command: " + command) << ::testing::PrintToString(lines);
}

TEST(SelectAsideTest, APictureBelowTheTextInItsBox) {
  auto f = list({"a", "b"});
  f->showAside([](std::size_t i) {
    return SelectField::Aside{{"name"}, i == 0 ? "icons/a.png" : "icons/b.png"};
  });
  FakePictures pictures;
  RenderContext ctx{80, 20, ColorDepth::None};
  std::vector<std::string> lines = shown(*f, pictures, ctx);
  // Title, the name, a blank, then the box: taller than the list, so the field grows.
  ASSERT_EQ(lines.size(), 1u + 2u + SelectField::kPictureRows);
  EXPECT_EQ(pictures.lastCols(), SelectField::kPictureCols);
  EXPECT_EQ(pictures.lastRows(), SelectField::kPictureRows);
  // The list takes 3 columns ("> a"), then the gap of two.
  EXPECT_EQ(lines[3], "     │ " + std::string(SelectField::kPictureCols, '#'));
  f->onKey(Key::of(KeyKind::Down));
  (void)shown(*f, pictures, ctx);
  EXPECT_EQ(pictures.asked.back().path, "icons/b.png");
  // Within the rows the field may take.
  lines = shown(*f, pictures, {80, 6, ColorDepth::None});
  EXPECT_LE(lines.size(), 6u);
  EXPECT_EQ(pictures.lastRows(), 3);
  // Unfocused, the list shows no aside and places no picture.
  EXPECT_TRUE(f->frame({80, 20, ColorDepth::None, &pictures}, false).pictures.empty());
}

TEST(SelectAsideTest, WithinTheListThePictureShrinksInstead) {
  std::vector<std::string> labels;
  for (int i = 0; i < 8; ++i) labels.push_back("option " + std::to_string(i));
  auto f = list(labels);
  FakePictures pictures;
  RenderContext ctx{80, 30, ColorDepth::None};
  // Title and 8 rows; the aside's text takes 3 rows and a blank: 4 rows are left for the box.
  f->showAside([](std::size_t) {
    SelectField::Aside a{{"one", "two", "three"}, "icons/a.png"};
    a.withinList = true;
    return a;
  });
  EXPECT_EQ(shown(*f, pictures, ctx).size(), 9u);
  EXPECT_EQ(pictures.lastRows(), 4);
  // Never below the smallest box: then the field grows after all.
  f->showAside([](std::size_t) {
    SelectField::Aside a{{"1", "2", "3", "4", "5", "6"}, "icons/a.png"};
    a.withinList = true;
    return a;
  });
  EXPECT_EQ(shown(*f, pictures, ctx).size(), 1u + 7u + SelectField::kMinPictureRows);
  EXPECT_EQ(pictures.lastRows(), SelectField::kMinPictureRows);
}

// The frame places the box whose cells it shows, where it shows them, whatever its window: with
// the filter's line, scrolling with its "more" hints, in little room.
TEST(SelectAsideTest, ThePictureIsPlacedOnItsCells) {
  struct Case {
    const char* what;
    int options;
    int matching;       // options whose label the filter below finds
    std::string typed;  // after "/"; empty: no filter
    int height;
    bool withinList;
  };
  const std::vector<Case> cases = {
      {"short list", 3, 3, "", 30, false},
      {"within a short list", 3, 3, "", 30, true},
      {"scrolling", 30, 30, "", 30, true},
      {"scrolling, little room", 30, 30, "", 8, true},
      {"filtered, within a list of 8", 16, 8, "match", 30, true},
      {"filtered, scrolling", 30, 20, "match", 30, true},
      {"filtered, little room", 30, 20, "match", 9, false},
      {"nothing matches", 30, 30, "x", 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> labels;
    for (int i = 0; i < c.options; ++i) {
      labels.push_back((i < c.matching ? "match " : "other ") + std::to_string(i));
    }
    auto f = list(labels);
    const bool within = c.withinList;
    f->showAside([within](std::size_t i) {
      SelectField::Aside a{{"about " + std::to_string(i)}, "icons/" + std::to_string(i) + ".png"};
      a.withinList = within;
      return a;
    });
    const RenderContext ctx{80, c.height, ColorDepth::None};
    f->layout(ctx);
    if (!c.typed.empty()) {
      f->onKey(ch("/"));
      for (char t : c.typed) f->onKey(ch(std::string(1, t)));
    }
    f->onKey(Key::of(KeyKind::Down));
    FakePictures pictures;
    std::vector<std::string> lines = shown(*f, pictures, ctx);
    EXPECT_LE(lines.size(), static_cast<std::size_t>(c.height));
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    RenderContext with = ctx;
    with.pictures = &pictures;
    const Frame frame = f->frame(with, true);
    ASSERT_EQ(frame.pictures.size(), c.typed == "x" ? 0u : 1u) << all;
    expectPlacedOnItsCells(frame, lines);
  }
}

TEST(SelectAsideTest, OnlyWithPicturesIsLeftOutWithout) {
  auto f = list({"marker", "file.png"});
  f->showAside([](std::size_t) {
    SelectField::Aside a{{"no preview: typed"}, {}};
    a.onlyWithPictures = true;
    return a;
  });
  FakePictures pictures;
  EXPECT_EQ(plain(*f, {80, 20, ColorDepth::None, &pictures})[1], "> marker    │ no preview: typed");
  pictures.shows = false;
  EXPECT_EQ(plain(*f, {80, 20, ColorDepth::None, &pictures})[1], "> marker");
  EXPECT_EQ(plain(*f, {80, 20, ColorDepth::None})[1], "> marker");
}

TEST(SelectAsideTest, FollowsTheFilter) {
  auto f = list({"apple", "banana", "cherry"});
  f->showAside([](std::size_t i) {
    return SelectField::Aside{{"option " + std::to_string(i)}, {}};
  });
  RenderContext ctx{60, 20, ColorDepth::None};
  f->layout(ctx);
  f->onKey(ch("/"));
  f->onKey(ch("c"));
  f->onKey(ch("h"));
  std::vector<std::string> lines = plain(*f, ctx);
  ASSERT_GE(lines.size(), 3u);
  // Beside the rows under the title, the filter's first.
  EXPECT_NE(lines[1].find("│ option 2"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "> cherry  │");
  // Nothing matches: nothing to tell about.
  f->onKey(ch("z"));
  for (const std::string& l : plain(*f, ctx)) EXPECT_EQ(l.find("option"), std::string::npos) << l;
}

}  // namespace
}  // namespace keyloom::tui
