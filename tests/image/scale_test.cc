#include "image/scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace keyloom::image {
namespace {

TEST(FitTest, KeepsTheAspectAndNeverEnlarges) {
  struct Case {
    int width, height;
    Box box;
    Box want;
  } cases[] = {
      {96, 96, {200, 100}, {96, 96}},  // fits already
      {200, 100, {50, 50}, {50, 25}},  // wide: the box's width rules
      {100, 200, {50, 50}, {25, 50}},  // tall: its height rules
      {4000, 3000, {160, 160}, {160, 120}},
      {1000, 1, {10, 10}, {10, 1}},  // never below one pixel
      {1, 1000, {10, 10}, {1, 10}},
      {30, 20, {0, -5}, {1, 1}},      // a box side below 1 counts as 1
      {99, 100, {50, 50}, {50, 50}},  // rounded, not cut
  };
  for (const auto& c : cases) {
    Box got = fit(c.width, c.height, c.box);
    EXPECT_EQ(got, c.want) << c.width << "x" << c.height << " in " << c.box.width << "x"
                           << c.box.height << ": " << got.width << "x" << got.height;
  }
}

std::vector<std::uint8_t> pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return {r, g, b, a};
}

TEST(DownscalerTest, AveragesEachAreaWeightedByAlpha) {
  // 4×2 to 2×1: the left half opaque red and blue, the right half red and a transparent green
  // that lends no colour but halves the alpha.
  Downscaler scaler(4, 2, {2, 1});
  const std::uint8_t top[] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  const std::uint8_t bottom[] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 0, 0, 255, 0, 0};
  scaler.add(0, 0, 1, top, 4);
  scaler.add(1, 0, 1, bottom, 4);
  Rgba out = scaler.finish();
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(out.pixels.begin(), out.pixels.begin() + 4),
            pixel(128, 0, 128, 255));
  EXPECT_EQ(std::vector<std::uint8_t>(out.pixels.begin() + 4, out.pixels.end()),
            pixel(255, 0, 0, 128));
}

TEST(DownscalerTest, PixelsInAnyOrderAndStepsGiveTheSameAsRows) {
  // 3×3 of distinct greys to 2×2, once by rows, once as two interleaved halves of each row
  // (as an interlaced pass gives them), bottom row first.
  std::vector<std::uint8_t> rows[3];
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      auto v = static_cast<std::uint8_t>(20 * (y * 3 + x));
      rows[y].insert(rows[y].end(), {v, v, v, 255});
    }
  }
  Downscaler byRows(3, 3, {2, 2});
  for (int y = 0; y < 3; ++y) byRows.add(y, 0, 1, rows[y].data(), 3);
  Downscaler byParts(3, 3, {2, 2});
  for (int y = 2; y >= 0; --y) {
    const std::uint8_t even[] = {rows[y][0], rows[y][1], rows[y][2],  rows[y][3],
                                 rows[y][8], rows[y][9], rows[y][10], rows[y][11]};
    byParts.add(y, 0, 2, even, 2);
    byParts.add(y, 1, 2, rows[y].data() + 4, 1);
  }
  EXPECT_EQ(byRows.finish().pixels, byParts.finish().pixels);
}

TEST(DownscalerTest, PixelsOutsideArePassedOverAndMissingOnesAreTransparent) {
  Downscaler scaler(2, 2, {2, 2});  // same size: copied
  const std::uint8_t row[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
  scaler.add(0, -1, 1, row, 3);  // the first pixel lies left of the picture
  scaler.add(5, 0, 1, row, 2);   // below it
  Rgba out = scaler.finish();
  EXPECT_EQ(out.pixels,
            (std::vector<std::uint8_t>{4, 5, 6, 255, 7, 8, 9, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace keyloom::image
