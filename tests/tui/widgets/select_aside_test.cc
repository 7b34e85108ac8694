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

// Boxes of a fixed text, keeping what they were asked to make ready; a box drawn that was not
// made ready shows as "?".
class FakePictures : public PictureSource {
 public:
  void prepare(const std::vector<PictureBox>& boxes) override {
    ready = boxes;
    for (const PictureBox& b : boxes) {
      asked.push_back(b.path);
      lastCols = b.cols;
      lastRows = b.rows;
    }
  }
  std::vector<std::string> box(const std::string& path, int cols, int rows) const override {
    const bool prepared =
        std::find(ready.begin(), ready.end(), PictureBox{path, cols, rows}) != ready.end();
    return std::vector<std::string>(
        static_cast<std::size_t>(rows),
        std::string(static_cast<std::size_t>(cols), prepared ? '#' : '?'));
  }
  bool showsPictures() const override { return shows; }
  std::vector<PictureBox> ready;
  std::vector<std::string> asked;
  int lastCols = 0, lastRows = 0;
  bool shows = true;
};

// What a person sees of the list once the loop made its pictures ready, as before each frame.
std::vector<std::string> shown(SelectField& f, FakePictures& pictures, RenderContext ctx) {
  ctx.pictures = &pictures;
  f.layout(ctx);
  pictures.prepare(f.pictures(ctx, true));
  return plain(f, ctx);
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
  EXPECT_EQ(pictures.lastCols, SelectField::kPictureCols);
  EXPECT_EQ(pictures.lastRows, SelectField::kPictureRows);
  // The list takes 3 columns ("> a"), then the gap of two.
  EXPECT_EQ(lines[3], "     │ " + std::string(SelectField::kPictureCols, '#'));
  f->onKey(Key::of(KeyKind::Down));
  (void)shown(*f, pictures, ctx);
  EXPECT_EQ(pictures.asked.back(), "icons/b.png");
  // Within the rows the field may take.
  lines = shown(*f, pictures, {80, 6, ColorDepth::None});
  EXPECT_LE(lines.size(), 6u);
  EXPECT_EQ(pictures.lastRows, 3);
  // Unfocused, the list shows no aside and wants no picture.
  EXPECT_TRUE(f->pictures({80, 20, ColorDepth::None, &pictures}, false).empty());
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
  EXPECT_EQ(pictures.lastRows, 4);
  // Never below the smallest box: then the field grows after all.
  f->showAside([](std::size_t) {
    SelectField::Aside a{{"1", "2", "3", "4", "5", "6"}, "icons/a.png"};
    a.withinList = true;
    return a;
  });
  EXPECT_EQ(shown(*f, pictures, ctx).size(), 1u + 7u + SelectField::kMinPictureRows);
  EXPECT_EQ(pictures.lastRows, SelectField::kMinPictureRows);
}

// The box a frame draws is the one the list asked to have made ready, whatever its window:
// with the filter's line, scrolling with its "more" hints, in little room.
TEST(SelectAsideTest, ThePictureDrawnIsThePictureMadeReady) {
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
    EXPECT_EQ(all.find('?'), std::string::npos) << all;
    EXPECT_EQ(pictures.ready.size(), c.typed == "x" ? 0u : 1u) << all;
    if (!pictures.ready.empty()) {
      EXPECT_NE(all.find('#'), std::string::npos) << all;
    }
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
