#include <gtest/gtest.h>

#include "image/image.h"

namespace keyloom::image {
namespace {

Key keyFor(std::string path, int width = 10) {
  Key key;
  key.path = std::move(path);
  key.box = {width, width};
  return key;
}

Rgba picture(int width) {
  return Rgba{width, 1, std::vector<std::uint8_t>(static_cast<size_t>(width) * 4)};
}

TEST(CacheTest, KeepsTheNewestAndDropsTheOldestFirst) {
  Cache cache(2);
  cache.put(keyFor("a.png"), picture(1));
  cache.put(keyFor("b.png"), picture(2));
  ASSERT_NE(cache.find(keyFor("a.png")), nullptr);  // a is now the newest
  cache.put(keyFor("c.png"), picture(3));
  EXPECT_EQ(cache.size(), 2u);
  // With room for two, the lookup above leaves b as the oldest, so adding c pushes out b; without
  // that lookup a would have gone.
  EXPECT_EQ(cache.find(keyFor("b.png")), nullptr);
  ASSERT_NE(cache.find(keyFor("a.png")), nullptr);
  EXPECT_EQ(cache.find(keyFor("a.png"))->value().width, 1);
  EXPECT_EQ(cache.find(keyFor("c.png"))->value().width, 3);
}

TEST(CacheTest, KeepsNoMorePixelsThanItsBoundButTheNewest) {
  Cache cache(8, 400);  // bytes: a picture(w) holds 4·w
  cache.put(keyFor("a.png"), picture(40));
  cache.put(keyFor("bad.png"), fail("not a PNG file"));  // no pixels
  cache.put(keyFor("b.png"), picture(50));
  EXPECT_EQ(cache.size(), 3u);
  cache.put(keyFor("c.png"), picture(20));  // 160 + 200 + 80 bytes: a goes
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.find(keyFor("a.png")), nullptr);
  // A replaced result no longer counts.
  cache.put(keyFor("b.png"), picture(10));
  cache.put(keyFor("d.png"), picture(60));  // 80 + 40 + 240
  EXPECT_EQ(cache.size(), 4u);
  // One larger than the bound alone is kept, alone.
  cache.put(keyFor("e.png"), picture(200));
  EXPECT_EQ(cache.size(), 1u);
  ASSERT_NE(cache.find(keyFor("e.png")), nullptr);
  EXPECT_EQ(cache.find(keyFor("e.png"))->value().width, 200);
}

TEST(CacheTest, TheBoxAndTheFileBelongToTheKey) {
  Cache cache;
  cache.put(keyFor("a.png", 10), picture(1));
  EXPECT_EQ(cache.find(keyFor("a.png", 20)), nullptr);
  Key changed = keyFor("a.png", 10);
  changed.mtimeNs = 1;
  EXPECT_EQ(cache.find(changed), nullptr);
  // Errors are kept as well, so that a bad file is not read again and again.
  cache.put(keyFor("bad.png"), fail("not a PNG file"));
  ASSERT_NE(cache.find(keyFor("bad.png")), nullptr);
  EXPECT_EQ(cache.find(keyFor("bad.png"))->error().message(), "not a PNG file");
  // A second result for the same key replaces the first.
  cache.put(keyFor("a.png", 10), picture(5));
  // The two entries are a.png and the kept error: the lookups that missed added nothing.
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find(keyFor("a.png", 10))->value().width, 5);
}

// Only the last suffix counts, and a dot in a folder name does not.
TEST(FormatTest, ByTheExtensionCaseAside) {
  struct Case {
    const char* name;
    Format format;
  } cases[] = {
      {"a.png", Format::Png},         {"A.PNG", Format::Png},     {"photo.JpEg", Format::Jpeg},
      {"b.jpg", Format::Jpeg},        {"c.gif", Format::Gif},     {"d.svg", Format::Svg},
      {"e.png.old", Format::Unknown}, {"noext", Format::Unknown}, {".png", Format::Png},
      {"dir.png/x", Format::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(formatOf(c.name), c.format) << c.name;
}

}  // namespace
}  // namespace keyloom::image
