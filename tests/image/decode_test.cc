/*
 * Checks that PNG, JPEG and GIF data decode to RGBA pictures scaled to fit a box, and that
 * unusable input ends in a short, exact error text. Small builders make the test files, some with
 * forged sizes in their headers, and the pixel helpers compare the result with colours or with
 * another decode. The same decoding is driven in three ways: from bytes in one call, from a path,
 * and through a decoder advanced slice by slice until it reports done, after which its picture is
 * taken. The tests on real files also cover what may be opened and how a file's key changes with
 * the box and the content.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "image/image.h"
#include "support/image_files.h"
#include "support/temp_dir.h"

namespace keyloom::image {
namespace {

using test::gifBytes;
using test::GifPicture;
using test::gradientPicture;
using test::jpegBytes;
using test::pngBytes;
using test::solidPicture;

// The largest difference of any channel between the picture and one colour.
int furthestFrom(const Rgba& picture, int r, int g, int b, int a) {
  int worst = 0;
  // The bytes promote to int before the subtraction, so a difference may be negative until abs. A
  // picture without pixels gives 0, the same as a perfect match.
  for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    worst = std::max({worst, std::abs(picture.pixels[i] - r), std::abs(picture.pixels[i + 1] - g),
                      std::abs(picture.pixels[i + 2] - b), std::abs(picture.pixels[i + 3] - a)});
  }
  return worst;
}

// Points at the red byte of pixel (x, y); [1], [2] and [3] are green, blue and alpha. In a picture
// 40 wide, (0, 19) starts at byte 19·40·4 = 3040. Nothing is range-checked, and the pointer lasts
// only as long as the pixels of `p`.
const std::uint8_t* at(const Rgba& p, int x, int y) {
  return &p.pixels[(static_cast<size_t>(y) * static_cast<size_t>(p.width) +
                    static_cast<size_t>(x)) *
                   4];
}

// A frame that fills its screen, with each index 0 and therefore red. Blue is in the palette for
// the callers that set some indices to 1.
GifPicture solidGif(int width, int height, bool interlaced = false) {
  GifPicture gif;
  gif.screenWidth = gif.width = width;
  gif.screenHeight = gif.height = height;
  gif.palette = {255, 0, 0, 0, 0, 255};  // red, blue
  gif.indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  gif.interlaced = interlaced;
  return gif;
}

// Index y % 2 in row y: red and blue stripes, so that any misplaced line shows.
GifPicture stripedGif(int width, int height, bool interlaced) {
  GifPicture gif = solidGif(width, height, interlaced);
  // The indices are in top-down order whether or not `interlaced` is set, so both variants
  // describe the same picture and can be compared after decoding.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      gif.indices[static_cast<size_t>(y * width + x)] = static_cast<std::uint8_t>(y % 2);
  }
  return gif;
}

TEST(DecodeTest, EveryKindOfFileGivesItsColoursAtTheBoxSize) {
  const Rgba red = solidPicture(64, 48, 220, 30, 40);
  struct Case {
    const char* what;
    Format format;
    std::string bytes;
    int tolerance;  // JPEG is lossy
  } cases[] = {
      {"PNG RGBA", Format::Png, pngBytes(red), 0},
      {"PNG RGB", Format::Png, pngBytes(red, {.alpha = false}), 0},
      {"PNG interlaced", Format::Png, pngBytes(red, {.interlaced = true}), 0},
      {"JPEG baseline", Format::Jpeg, jpegBytes(red), 4},
      {"JPEG progressive", Format::Jpeg, jpegBytes(red, {.progressive = true}), 4},
      {"JPEG CMYK", Format::Jpeg, jpegBytes(red, {.cmyk = true}), 4},
      {"GIF", Format::Gif, gifBytes(solidGif(64, 48)), 0},
      {"GIF interlaced", Format::Gif, gifBytes(solidGif(64, 48, true)), 0},
  };
  for (auto& c : cases) {
    const bool gif = c.format == Format::Gif;
    // 64×48 in a 16×16 box is limited by its width: a factor of 4 gives 16×12, with the
    // proportions kept.
    auto got = decodeBytes(c.bytes, c.format, {16, 16});
    ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error().message();
    EXPECT_EQ(got->width, 16) << c.what;
    EXPECT_EQ(got->height, 12) << c.what;
    EXPECT_EQ(got->pixels.size(), 16u * 12 * 4) << c.what;
    // The GIF cases come from the palette's pure red, not from `red`, so they have their own
    // expected colour. Alpha must be 255 even where the file carries none.
    EXPECT_LE(furthestFrom(*got, gif ? 255 : 220, gif ? 0 : 30, gif ? 0 : 40, 255), c.tolerance)
        << c.what;
  }
  // A grey JPEG comes out as RGBA too.
  auto grey = decodeBytes(jpegBytes(solidPicture(40, 40, 100, 100, 100), {.grey = true}),
                          Format::Jpeg, {100, 100});
  ASSERT_TRUE(grey.has_value()) << grey.error().message();
  // The box is larger than the picture, which must stay 40×40: a picture is never enlarged to fill
  // its box.
  EXPECT_EQ(grey->width, 40);
  EXPECT_LE(furthestFrom(*grey, 100, 100, 100, 255), 3);
}

TEST(DecodeTest, APictureThatFitsKeepsItsPixels) {
  const Rgba picture = gradientPicture(96, 96);
  for (bool interlaced : {false, true}) {
    // 96×96 lies within 200×100, so no scaling is due and the pixels must match exactly, not just
    // closely.
    auto got = decodeBytes(pngBytes(picture, {.interlaced = interlaced}), Format::Png, {200, 100});
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->width, 96);
    EXPECT_EQ(got->height, 96);
    EXPECT_EQ(got->pixels, picture.pixels) << "interlaced " << interlaced;
  }
}

TEST(DecodeTest, InterlacedFilesGiveWhatPlainOnesGive) {
  // Sizes whose passes are partly empty (1 wide, 2 high) as well as ordinary ones.
  for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 2}, {37, 23}, {300, 200}}) {
    const Rgba picture = gradientPicture(w, h);
    // A 20×20 box leaves the three small sizes as they are and shrinks 37×23 and 300×200, so the
    // row order is compared both with and without scaling.
    auto plain = decodeBytes(pngBytes(picture), Format::Png, {20, 20});
    auto interlaced = decodeBytes(pngBytes(picture, {.interlaced = true}), Format::Png, {20, 20});
    ASSERT_TRUE(plain.has_value() && interlaced.has_value()) << w << "x" << h;
    EXPECT_EQ(plain->pixels, interlaced->pixels) << w << "x" << h;
  }
  for (auto [w, h] : {std::pair{5, 1}, {3, 7}, {16, 33}}) {
    // All three sizes fit the box. Scaling down would blend neighbouring red and blue rows and
    // hide a misplaced one.
    auto plain = decodeBytes(gifBytes(stripedGif(w, h, false)), Format::Gif, {100, 100});
    auto interlaced = decodeBytes(gifBytes(stripedGif(w, h, true)), Format::Gif, {100, 100});
    ASSERT_TRUE(plain.has_value() && interlaced.has_value()) << w << "x" << h;
    EXPECT_EQ(plain->pixels, interlaced->pixels) << w << "x" << h;
    // Equality alone would also hold if both decodes misplaced rows in the same way, so one row is
    // checked against the source. Heights 1, 7 and 33 end in rows 0, 6 and 32, which are even and
    // therefore red.
    EXPECT_EQ(at(*plain, 0, h - 1)[0], (h - 1) % 2 == 0 ? 255 : 0) << w << "x" << h;
  }
}

TEST(DecodeTest, ADownscaledPictureKeepsItsRegions) {
  // Red grows to the right, green downwards: the corners of the small picture show it.
  const Rgba picture = gradientPicture(400, 200);
  for (auto [format, bytes] : {std::pair{Format::Png, pngBytes(picture)},
                               {Format::Jpeg, jpegBytes(picture, {.quality = 95})}}) {
    auto got = decodeBytes(bytes, format, {40, 40});
    ASSERT_TRUE(got.has_value()) << got.error().message();
    // The width decides: 400 to 40 is a factor of 10, so 200 rows become 20, and the last valid
    // pixel is (39, 19).
    EXPECT_EQ(got->width, 40);
    EXPECT_EQ(got->height, 20);
    // Each small pixel stands for a 10×10 block, so a corner is near the end of the gradient but
    // not on it. The margins allow for that and for the JPEG loss.
    EXPECT_LT(at(*got, 0, 0)[0], 16);
    EXPECT_LT(at(*got, 0, 0)[1], 16);
    EXPECT_GT(at(*got, 39, 0)[0], 240);
    EXPECT_GT(at(*got, 0, 19)[1], 240);
    EXPECT_NEAR(at(*got, 20, 10)[2], 128, 3);
  }
}

TEST(DecodeTest, ABigJpegIsScaledToTheBox) {
  auto got = decodeBytes(jpegBytes(gradientPicture(1600, 1200)), Format::Jpeg, {100, 100});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // 1600×1200 shrinks by 16 to 100×75. Pixel (50, 37) is then about halfway along both gradients,
  // hence the values near 128.
  EXPECT_EQ(got->width, 100);
  EXPECT_EQ(got->height, 75);
  EXPECT_NEAR(at(*got, 50, 37)[0], 128, 6);
  EXPECT_NEAR(at(*got, 50, 37)[1], 128, 6);
}

TEST(DecodeTest, TheGifFrameSitsOnATransparentScreen) {
  GifPicture gif = solidGif(4, 2);
  gif.screenWidth = 8;
  gif.screenHeight = 4;
  gif.left = 2;
  gif.top = 1;
  // Two rows of red, red, blue, blue. Placed at (2, 1), the frame covers columns 2 to 5 of rows 1
  // and 2, and its blue half, columns 4 and 5, is transparent.
  gif.indices = {0, 0, 1, 1, 0, 0, 1, 1};
  gif.transparent = 1;  // blue shows nothing
  gif.frames = 2;       // only the first is read
  auto got = decodeBytes(gifBytes(gif), Format::Gif, {8, 8});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  ASSERT_EQ(got->width, 8);
  ASSERT_EQ(got->height, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Only columns 2 and 3 of rows 1 and 2 are opaque. Elsewhere just the alpha is checked,
      // since the colour of a transparent pixel does not show.
      const bool red = y >= 1 && y <= 2 && x >= 2 && x <= 3;
      EXPECT_EQ(at(*got, x, y)[3], red ? 255 : 0) << x << "," << y;
      if (red) {
        EXPECT_EQ(at(*got, x, y)[0], 255);
      }
    }
  }
}

// A copy of `bytes` with the big-endian 16- or 32-bit numbers at `offset` replaced.
std::string patched(std::string bytes, size_t offset, std::uint32_t first, std::uint32_t second,
                    int width) {
  // Writes the highest byte first; `second` follows directly after `first`. With width 4, 70000
  // becomes 00 01 11 70. The caller must leave 2·width bytes from `offset` on.
  for (int i = 0; i < width; ++i) {
    bytes[offset + static_cast<size_t>(i)] = static_cast<char>(first >> (8 * (width - 1 - i)));
    bytes[offset + static_cast<size_t>(width + i)] =
        static_cast<char>(second >> (8 * (width - 1 - i)));
  }
  return bytes;
}

// The width is at byte 16, after the 8-byte signature and the length and type of the first chunk,
// 4 bytes each. The chunk's checksum is not renewed, so a test that expects the size message needs
// the size to be refused ahead of any checksum error.
std::string pngOfSize(std::uint32_t width, std::uint32_t height) {
  return patched(pngBytes(solidPicture(4, 4, 1, 2, 3)), 16, width, height, 4);
}

std::string jpegOfSize(std::uint16_t width, std::uint16_t height) {
  std::string bytes = jpegBytes(solidPicture(16, 16, 1, 2, 3));
  // FF C0 marks the frame header of a baseline JPEG; a progressive one has another marker, so the
  // picture is written with the default options. JPEG stores the height before the width, hence
  // the swapped arguments below.
  const size_t sof = bytes.find("\xFF\xC0");
  // After the marker: length (2), precision (1), height, width.
  return patched(bytes, sof + 5, height, width, 2);
}

std::string gifOfScreen(std::uint16_t width, std::uint16_t height) {
  std::string bytes = gifBytes(solidGif(4, 4));
  // The screen size follows the 6-byte signature, low byte first, which is why patched() does not
  // serve here: 9000 is 0x2328 and is stored as 28 23. The frame itself stays 4×4, so only the
  // screen can be too large.
  bytes[6] = static_cast<char>(width & 0xff);
  bytes[7] = static_cast<char>(width >> 8);
  bytes[8] = static_cast<char>(height & 0xff);
  bytes[9] = static_cast<char>(height >> 8);
  return bytes;
}

TEST(DecodeTest, RefusalsAreShortTexts) {
  const std::string png = pngBytes(gradientPicture(50, 40));
  const std::string jpeg = jpegBytes(gradientPicture(50, 40));
  const std::string gif = gifBytes(stripedGif(50, 40, false));
  std::string damagedPng = png;
  damagedPng[damagedPng.size() / 2] ^= 0x55;  // inside the image data: its checksum fails
  // 70000×1 has far fewer pixels than 9000×9000, so a long side must be refused by itself, not
  // only a large area. The forged files hold data for a tiny picture; the size has to be judged
  // from the header, before the missing rows are noticed.
  struct Case {
    const char* what;
    Format format;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"JPEG bytes in a .png", Format::Png, jpeg, "not a PNG file"},
      {"PNG bytes in a .jpg", Format::Jpeg, png, "not a JPEG file"},
      {"text in a .gif", Format::Gif, "hello", "not a GIF file"},
      {"an empty .png", Format::Png, "", "not a PNG file"},
      {"text without a known extension", Format::Unknown, "hello, world", "not an image file"},
      {"a huge PNG", Format::Png, pngOfSize(9000, 9000), "9000×9000 is too large"},
      {"a PNG too wide", Format::Png, pngOfSize(70000, 1), "70000×1 is too large"},
      {"a PNG of 4 billion rows", Format::Png, pngOfSize(1, 0xFFFFFFFF),
       "1×4294967295 is too large"},
      {"a huge JPEG", Format::Jpeg, jpegOfSize(9000, 9000), "9000×9000 is too large"},
      {"a huge GIF", Format::Gif, gifOfScreen(9000, 9000), "9000×9000 is too large"},
      {"a truncated PNG", Format::Png, png.substr(0, png.size() / 2), "truncated PNG file"},
      {"a truncated JPEG", Format::Jpeg, jpeg.substr(0, jpeg.size() / 2), "truncated JPEG file"},
      {"a truncated GIF", Format::Gif, gif.substr(0, gif.size() / 2), "truncated GIF file"},
      {"a damaged PNG", Format::Png, damagedPng, "damaged PNG file"},
  };
  for (auto& c : cases) {
    auto got = decodeBytes(c.bytes, c.format, {32, 32});
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error().message(), c.message) << c.what;
  }
  // Without a known extension the bytes tell the format.
  EXPECT_TRUE(decodeBytes(png, Format::Unknown, {32, 32}).has_value());
  // These same JPEG bytes are refused above as Format::Png: a stated format is binding, and the
  // bytes are consulted only when it is Unknown.
  EXPECT_TRUE(decodeBytes(jpeg, Format::Unknown, {32, 32}).has_value());
  EXPECT_TRUE(decodeBytes(gif, Format::Unknown, {32, 32}).has_value());
}

TEST(DecodeTest, EveryCutOfAFileFailsWithAText) {
  const std::string files[] = {pngBytes(gradientPicture(20, 10), {.interlaced = true}),
                               jpegBytes(gradientPicture(20, 10), {.progressive = true}),
                               gifBytes(stripedGif(20, 10, true))};
  const Format formats[] = {Format::Png, Format::Jpeg, Format::Gif};
  for (int f = 0; f < 3; ++f) {
    const std::string& whole = files[f];
    // The whole file must decode first; otherwise the failures below would prove nothing about the
    // cuts.
    ASSERT_TRUE(decodeBytes(whole, formats[f], {8, 8}).has_value());
    // The cuts keep from 0 to size − 2 bytes. The one that lacks only the last byte is left out;
    // in a GIF that byte is just the trailer, behind all the picture data.
    for (size_t n = 0; n < whole.size() - 1; ++n) {
      auto got = decodeBytes(whole.substr(0, n), formats[f], {8, 8});
      // A PNG without its closing chunk (IEND, 12 bytes) has every row: it is shown.
      if (formats[f] == Format::Png && n >= whole.size() - 12) {
        // This covers the cut at exactly size − 12 and those that end inside the closing chunk.
        EXPECT_TRUE(got.has_value()) << n;
        continue;
      }
      ASSERT_FALSE(got.has_value()) << "format " << f << ", " << n << " of " << whole.size();
      EXPECT_FALSE(got.error().message().empty()) << n;
      EXPECT_LT(got.error().message().size(), 30u) << n << ": " << got.error().message();
    }
  }
}

TEST(DecoderTest, WorksInSlicesAndKeepsItsAnswer) {
  // Noise, so that the JPEG is large enough to be handed over in several slices.
  const Rgba picture = test::noisePicture(600, 400);
  for (auto [format, bytes] : {std::pair{Format::Png, pngBytes(picture)},
                               {Format::Png, pngBytes(picture, {.interlaced = true})},
                               {Format::Jpeg, jpegBytes(picture, {.progressive = true})},
                               {Format::Gif, gifBytes(stripedGif(600, 400, false))}}) {
    auto whole = decodeBytes(bytes, format, {64, 64});
    ASSERT_TRUE(whole.has_value());
    auto decoder = Decoder::fromBytes(bytes, format, {64, 64});
    int steps = 0;
    for (;;) {
      // Even a zero budget must make some progress, or this loop would not end. An error leaves
      // the test through the ASSERT before `*done` is read.
      auto done = decoder->advance(std::chrono::nanoseconds(0));
      ASSERT_TRUE(done.has_value()) << done.error().message();
      ++steps;
      if (*done) break;
    }
    EXPECT_GT(steps, 3);  // a zero budget is one small step
    // Once finished, a further call must report done again and leave the picture in place for
    // take().
    EXPECT_EQ(decoder->advance(std::chrono::nanoseconds(0)), true);
    EXPECT_EQ(decoder->take().pixels, whole->pixels);
  }
  auto bad = Decoder::fromBytes("nope", Format::Png, {8, 8});
  // The second round checks that a failure is remembered: advancing again gives the same text, not
  // a fresh attempt or a success.
  for (int i = 0; i < 2; ++i) {
    auto done = bad->advance(std::chrono::milliseconds(1));
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message(), "not a PNG file");
  }
}

// The base gives each test `dir_` and write(), whose result is used below as the path of the new
// file.
class ImageFileTest : public test::TempDirTest {};

TEST_F(ImageFileTest, OnlyRegularFilesAreOpened) {
  const std::string png = pngBytes(solidPicture(8, 8, 0, 0, 255));
  const std::string dir = dir_;
  ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir + "/zero.png").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/fifo.png").c_str(), (dir + "/to-fifo.png").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.png").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("missing.png", (dir + "/dangling.png").c_str()), 0);
  write("blue.png", png);
  ASSERT_EQ(::symlink("blue.png", (dir + "/link.png").c_str()), 0);
  // (16 << 20) + 1 is one byte over 16 MiB. truncate() extends the file with zeros, so it still
  // begins with a valid PNG and only its size can be the reason for refusal.
  ASSERT_EQ(::truncate(write("big.png", png).c_str(), (16 << 20) + 1), 0);
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"fifo.png", "not a regular file"},  // never opened: the test would hang on it
      {"zero.png", "not a regular file"},  // a device behind a link
      {"to-fifo.png", "not a regular file"},
      {"folder.png", "not a regular file"},
      {"dangling.png", "no such file or directory"},
      {"missing.png", "no such file or directory"},
      {"big.png", "larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    // Links are judged by what they lead to: those to a device or a pipe fail here, while
    // link.png, which leads to a regular file, must decode below.
    auto got = decodeFile(dir + "/" + c.name, {16, 16});
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().message(), c.message) << c.name;
  }
  for (const char* name : {"blue.png", "link.png"}) {
    auto got = decodeFile(dir + "/" + name, {16, 16});
    ASSERT_TRUE(got.has_value()) << name << ": " << got.error().message();
    EXPECT_EQ(furthestFrom(*got, 0, 0, 255, 255), 0) << name;
  }
}

TEST_F(ImageFileTest, AFileIsReadInSlicesAndAWrongStartStopsTheReading) {
  const std::string png = pngBytes(test::noisePicture(800, 800));  // about 2.5 MiB
  ASSERT_GT(png.size(), 2u << 20);
  auto decoder = Decoder::open(write("noise.png", png), {32, 32});
  ASSERT_TRUE(decoder.has_value()) << decoder.error().message();
  int steps = 0;
  // `done` starts as a valid false so that the condition can read it before the first call. Later
  // the ASSERT returns on an error, so `*done` is not read without a value.
  for (Result<bool> done = false; !*done; ++steps) {
    done = (*decoder)->advance(std::chrono::nanoseconds(0));
    ASSERT_TRUE(done.has_value()) << done.error().message();
  }
  EXPECT_GT(steps, 3);  // three slices of the file, then the rows
  EXPECT_EQ((*decoder)->take().pixels, decodeBytes(png, Format::Png, {32, 32})->pixels);

  // Ten MiB of zeros under a PNG name: refused on the first slice.
  auto zeros = Decoder::open(write("zeros.png", std::string(10 << 20, '\0')), {32, 32});
  // Ten MiB is under the 16 MiB limit, so opening succeeds and the refusal is left to advance().
  ASSERT_TRUE(zeros.has_value());
  auto first = (*zeros)->advance(std::chrono::nanoseconds(0));
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().message(), "not a PNG file");
}

TEST_F(ImageFileTest, TheKeyFollowsTheFile) {
  const std::string path = write("a.png", pngBytes(solidPicture(8, 8, 0, 0, 255)));
  auto decoder = Decoder::open(path, {16, 16});
  ASSERT_TRUE(decoder.has_value());
  auto key = keyOf(path, {16, 16});
  ASSERT_TRUE(key.has_value());
  // The key worked out from the path alone must equal the one the decoder took on opening;
  // otherwise a result stored under one would not be found under the other.
  EXPECT_EQ(*key, (*decoder)->key());
  EXPECT_NE(*keyOf(path, {17, 16}), (*decoder)->key());
  write("a.png", pngBytes(solidPicture(9, 8, 0, 0, 255)));
  // The decoder still holds the key of the first file, so the rewritten file at the same path and
  // box must give a different one.
  EXPECT_NE(*keyOf(path, {16, 16}), (*decoder)->key());
  EXPECT_FALSE(keyOf(path + ".missing", {16, 16}).has_value());
}

}  // namespace
}  // namespace keyloom::image
