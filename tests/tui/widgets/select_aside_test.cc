// What a list shows beside itself: the rows keep their text, the aside takes only the columns
// the labels leave, follows the highlight, and is left out where it does not fit.

#include <gtest/gtest.h>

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

// Boxes of a fixed text, counting what they were asked for.
class FakePictures : public PictureSource {
 public:
  std::vector<std::string> box(const std::string& path, int cols, int rows) override {
    asked.push_back(path);
    lastCols = cols;
    lastRows = rows;
    return std::vector<std::string>(static_cast<std::size_t>(rows), std::string(cols, '#'));
  }
  bool showsPictures() const override { return shows; }
  std::vector<std::string> asked;
  int lastCols = 0, lastRows = 0;
  bool shows = true;
};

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
  RenderContext ctx{80, 20, ColorDepth::None, &pictures};
  std::vector<std::string> lines = plain(*f, ctx);
  // Title, the name, a blank, then the box: taller than the list, so the field grows.
  ASSERT_EQ(lines.size(), 1u + 2u + SelectField::kPictureRows);
  EXPECT_EQ(pictures.lastCols, SelectField::kPictureCols);
  EXPECT_EQ(pictures.lastRows, SelectField::kPictureRows);
  // The list takes 3 columns ("> a"), then the gap of two.
  EXPECT_EQ(lines[3], "     │ " + std::string(SelectField::kPictureCols, '#'));
  f->onKey(Key::of(KeyKind::Down));
  (void)plain(*f, ctx);
  EXPECT_EQ(pictures.asked.back(), "icons/b.png");
  // Within the rows the field may take.
  lines = plain(*f, {80, 6, ColorDepth::None, &pictures});
  EXPECT_LE(lines.size(), 6u);
  EXPECT_EQ(pictures.lastRows, 3);
}

TEST(SelectAsideTest, WithinTheListThePictureShrinksInstead) {
  std::vector<std::string> labels;
  for (int i = 0; i < 8; ++i) labels.push_back("option " + std::to_string(i));
  auto f = list(labels);
  FakePictures pictures;
  RenderContext ctx{80, 30, ColorDepth::None, &pictures};
  // Title and 8 rows; the aside's text takes 3 rows and a blank: 4 rows are left for the box.
  f->showAside([](std::size_t) {
    SelectField::Aside a{{"one", "two", "three"}, "icons/a.png"};
    a.withinList = true;
    return a;
  });
  EXPECT_EQ(plain(*f, ctx).size(), 9u);
  EXPECT_EQ(pictures.lastRows, 4);
  // Never below the smallest box: then the field grows after all.
  f->showAside([](std::size_t) {
    SelectField::Aside a{{"1", "2", "3", "4", "5", "6"}, "icons/a.png"};
    a.withinList = true;
    return a;
  });
  EXPECT_EQ(plain(*f, ctx).size(), 1u + 7u + SelectField::kMinPictureRows);
  EXPECT_EQ(pictures.lastRows, SelectField::kMinPictureRows);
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
