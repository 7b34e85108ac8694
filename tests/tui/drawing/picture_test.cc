#include "tui/drawing/picture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/image.h"
#include "tui/drawing/picture_half_blocks.h"
#include "tui/drawing/picture_iterm.h"
#include "tui/drawing/picture_kitty.h"
#include "tui/drawing/picture_sixel.h"
#include "tui/drawing/width.h"

namespace keyloom::tui {
namespace {

std::string unbase64(std::string_view text) {
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    const std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t d = digits.find(c);
    if (d == std::string_view::npos) break;  // the padding
    v = v << 6 | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(v >> bits & 0xff);
    }
  }
  return out;
}

struct Colour {
  std::uint8_t r, g, b, a = 255;
};

// A picture of `w` × `h` pixels from a function of the position.
template <class F>
image::Rgba picture(int w, int h, F colourAt) {
  image::Rgba img{w, h, {}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Colour c = colourAt(x, y);
      img.pixels.insert(img.pixels.end(), {c.r, c.g, c.b, c.a});
    }
  }
  return img;
}

image::Rgba solid(int w, int h, Colour c) {
  return picture(w, h, [&](int, int) { return c; });
}

TEST(PictureFitTest, KeepsProportionsWithinTheBox) {
  struct Case {
    PixelSize picture, box, fitted;
  };
  const std::vector<Case> cases = {
      {{96, 96}, {20, 20}, {20, 20}}, {{96, 48}, {20, 20}, {20, 10}},
      {{48, 96}, {20, 20}, {10, 20}}, {{4000, 3000}, {20, 20}, {20, 15}},
      {{1, 1000}, {20, 20}, {1, 20}}, {{16, 16}, {40, 20}, {20, 20}},
      {{0, 10}, {20, 20}, {0, 0}},    {{10, 10}, {0, 20}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitWithin(c.picture, c.box), c.fitted)
        << c.picture.width << "x" << c.picture.height << " in " << c.box.width << "x"
        << c.box.height;
  }
}

TEST(PictureScaleTest, AveragesWhatEachPixelCovers) {
  // Left half red, right half blue, scaled to 2×1: one of each.
  image::Rgba img = picture(4, 2, [](int x, int) {
    return x < 2 ? Colour{255, 0, 0} : Colour{0, 0, 255};
  });
  image::Rgba small = scaled(img, {2, 1});
  EXPECT_EQ(small.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
  // A transparent pixel lends no colour to its neighbour, only its transparency.
  image::Rgba half = picture(2, 1, [](int x, int) {
    return x == 0 ? Colour{0, 255, 0, 255} : Colour{255, 255, 255, 0};
  });
  EXPECT_EQ(scaled(half, {1, 1}).pixels, (std::vector<std::uint8_t>{0, 255, 0, 127}));
  // Growing repeats pixels.
  EXPECT_EQ(scaled(solid(1, 1, {1, 2, 3}), {2, 2}).pixels.size(), 16u);
  // A picture whose pixels do not match its size gives nothing.
  EXPECT_EQ(scaled(image::Rgba{5, 5, {}}, {2, 2}).width, 0);
}

TEST(PictureBase64Test, PadsToWholeQuads) {
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
  EXPECT_EQ(base64(std::string("\xff\x00\x10", 3)), "/wAQ");
}

TEST(HalfBlocksTest, UpperPixelIsForegroundLowerIsBackground) {
  // Red above blue, 1 pixel wide: one cell.
  image::Rgba img = picture(1, 2, [](int, int y) {
    return y == 0 ? Colour{255, 0, 0} : Colour{0, 0, 255};
  });
  EXPECT_EQ(halfBlocks(img, 1, 1, PictureKind::HalfBlocks24),
            std::vector<std::string>{"\x1b[0;38;2;255;0;0;48;2;0;0;255m▀\x1b[m"});
  EXPECT_EQ(halfBlocks(img, 1, 1, PictureKind::HalfBlocks256),
            std::vector<std::string>{"\x1b[0;38;5;196;48;5;21m▀\x1b[m"});
}

TEST(HalfBlocksTest, PixelsToCells) {
  // 4×4 pixels into 4 columns and 2 rows: 4 cells a row, two rows, one colour run each.
  std::vector<std::string> lines =
      halfBlocks(solid(4, 4, {0, 255, 0}), 4, 2, PictureKind::HalfBlocks256);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& l : lines) {
    EXPECT_EQ(l, "\x1b[0;38;5;46;48;5;46m▀▀▀▀\x1b[m");
    EXPECT_EQ(displayWidth(l), 4);
  }
  // A large picture shrinks into the box, proportions kept: 96×48 in 10×10 cells is 10 columns
  // by 5 pixel rows, so 3 rows of cells, the last with a lower half left blank.
  lines = halfBlocks(solid(96, 48, {0, 0, 0}), 10, 10, PictureKind::HalfBlocks24);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(displayWidth(lines[0]), 10);
  EXPECT_EQ(lines[2], "\x1b[0;38;2;0;0;0m▀▀▀▀▀▀▀▀▀▀\x1b[m");
}

TEST(HalfBlocksTest, TransparentHalvesShowTheBackground) {
  image::Rgba img = picture(3, 2, [](int x, int y) {
    if (x == 0) return Colour{0, 0, 0, 0};                                   // both transparent
    if (x == 1) return y == 0 ? Colour{0, 0, 0, 0} : Colour{255, 255, 255};  // lower only
    return y == 0 ? Colour{255, 255, 255} : Colour{0, 0, 0, 0};              // upper only
  });
  EXPECT_EQ(halfBlocks(img, 3, 1, PictureKind::HalfBlocks24),
            std::vector<std::string>{" \x1b[0;38;2;255;255;255m▄▀\x1b[m"});
}

TEST(HalfBlocksTest, With256ColoursACellMixesWhatThePaletteLacks) {
  // #008000 (between colours 22 and 28) above itself, #008000 above black, and red (colour 196)
  // above itself.
  image::Rgba img = picture(3, 2, [](int x, int y) {
    if (x == 2) return Colour{255, 0, 0};
    return x == 1 && y == 1 ? Colour{0, 0, 0} : Colour{0, 128, 0};
  });
  // A quarter of 22 over 28; black over the lower three quarters of 34, so the upper half is
  // half black, half 34: #007F00 to the eye; the palette's own red stays a half block.
  EXPECT_EQ(halfBlocks(img, 3, 1, PictureKind::HalfBlocks256),
            std::vector<std::string>{"\x1b[0;38;5;22;48;5;28m░\x1b[0;38;5;16;48;5;34m▆"
                                     "\x1b[0;38;5;196;48;5;196m▀\x1b[m"});
  // In 24-bit colour every cell stays a half block of the pixels' own colours.
  EXPECT_EQ(halfBlocks(img, 3, 1, PictureKind::HalfBlocks24),
            std::vector<std::string>{"\x1b[0;38;2;0;128;0;48;2;0;128;0m▀"
                                     "\x1b[0;38;2;0;128;0;48;2;0;0;0m▀"
                                     "\x1b[0;38;2;255;0;0;48;2;255;0;0m▀\x1b[m"});
  // A half that is transparent leaves one colour to the cell: no mix, the nearest colour.
  image::Rgba alone = picture(1, 2, [](int, int y) {
    return y == 0 ? Colour{0, 128, 0} : Colour{0, 0, 0, 0};
  });
  EXPECT_EQ(halfBlocks(alone, 1, 1, PictureKind::HalfBlocks256),
            std::vector<std::string>{"\x1b[0;38;5;28m▀\x1b[m"});
}

TEST(HalfBlocksTest, With256ColoursAnAreaOfOneColourKeepsItsHalfBlocks) {
  // #FFA500 is 3.6 from colour 214 (255,175,0): alone, a cell mixes two colours for it; over an
  // area, where a texture would show, the half blocks stay.
  EXPECT_EQ(halfBlocks(solid(1, 2, {255, 165, 0}), 1, 1, PictureKind::HalfBlocks256),
            std::vector<std::string>{"\x1b[0;38;5;208;48;5;214m░\x1b[m"});
  EXPECT_EQ(halfBlocks(solid(3, 4, {255, 165, 0}), 3, 2, PictureKind::HalfBlocks256),
            std::vector<std::string>(2, "\x1b[0;38;5;214;48;5;214m▀▀▀\x1b[m"));
  // A red-to-blue gradient is alike only down its columns: its cells mix.
  image::Rgba gradient = picture(8, 4, [](int x, int) {
    return Colour{static_cast<std::uint8_t>(255 - x * 30), 0, static_cast<std::uint8_t>(x * 30)};
  });
  int mixed = 0;
  for (const std::string& l : halfBlocks(gradient, 8, 2, PictureKind::HalfBlocks256)) {
    for (std::string_view shade : {"░", "▒"}) {
      for (std::size_t at = l.find(shade); at != std::string::npos; at = l.find(shade, at + 1))
        ++mixed;
    }
  }
  EXPECT_GT(mixed, 0);
}

TEST(HalfBlocksTest, PaletteNearest) {
  struct Case {
    int r, g, b, index;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0, 16},
                                         {255, 255, 255, 231},
                                         {255, 0, 0, 196},
                                         {0, 0, 255, 21},
                                         {128, 128, 128, 244},
                                         {95, 135, 175, 67},
                                         // Muted colours keep their hue instead of going grey.
                                         {90, 110, 70, 65},
                                         {80, 60, 90, 60}}) {
    EXPECT_EQ(paletteIndex256(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
  }
}

// The commands of a kitty transmission: the keys and data of each.
std::vector<std::string> kittyCommands(const std::string& bytes) {
  std::vector<std::string> commands;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes.compare(at, 3, "\x1b_G") != 0) return {"not a command: " + bytes.substr(at, 20)};
    const std::size_t end = bytes.find("\x1b\\", at);
    if (end == std::string::npos) return {"no end"};
    commands.push_back(bytes.substr(at + 3, end - at - 3));
    at = end + 2;
  }
  return commands;
}

// The picture goes as a PNG of its pixels.
TEST(KittyPictureTest, APngOfThePicture) {
  const image::Rgba img = solid(3, 2, {1, 2, 3, 255});
  const std::vector<std::string> commands = kittyCommands(kittyTransmit(img, 7));
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_TRUE(commands[0].starts_with("a=t,f=100,i=7,q=2,m=0;")) << commands[0];
  auto back = image::decodeBytes(unbase64(commands[0].substr(commands[0].find(';') + 1)),
                                 image::Format::Png, {100, 100});
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->pixels, img.pixels);
  EXPECT_EQ(kittyPlace(7, 2, 1), "\x1b_Ga=p,i=7,p=1,c=2,r=1,C=1,q=2\x1b\\");
  EXPECT_EQ(kittyUnplace(7), "\x1b_Ga=d,d=i,i=7,p=1,q=2\x1b\\");
  EXPECT_EQ(kittyDelete(7), "\x1b_Ga=d,d=I,i=7,q=2\x1b\\");
  EXPECT_EQ(kittyQuery(), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\");
}

TEST(KittyPictureTest, LargePicturesGoInChunksOf4096) {
  // Noise does not compress: many chunks, the keys on the first only, every one but the last
  // full and saying more follows.
  const image::Rgba img = picture(64, 64, [](int x, int y) {
    unsigned v = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return Colour{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                  static_cast<std::uint8_t>(v >> 8)};
  });
  const std::vector<std::string> commands = kittyCommands(kittyTransmit(img, 1));
  ASSERT_GT(commands.size(), 2u);
  EXPECT_TRUE(commands[0].starts_with("a=t,f=100,i=1,q=2,m=1;")) << commands[0].substr(0, 40);
  std::string data;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string& c = commands[i];
    const std::string chunk = c.substr(c.find(';') + 1);
    if (i > 0) {
      EXPECT_EQ(c.substr(0, 4), i + 1 < commands.size() ? "m=1;" : "m=0;");
    }
    if (i + 1 < commands.size()) {
      EXPECT_EQ(chunk.size(), kKittyChunk);
    }
    data += chunk;
  }
  auto back = image::decodeBytes(unbase64(data), image::Format::Png, {100, 100});
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->pixels, img.pixels);
}

// Each picture's data goes once per form, under an id of its own; after that it is only placed
// and unplaced, and the form's end frees every picture's data.
TEST(KittyPictureTest, EachPictureIsSentOnceThenPlaced) {
  KittyPictures kitty;
  const image::Rgba red = solid(96, 96, {255, 0, 0});
  const image::Rgba blue = solid(96, 96, {0, 0, 255});
  image::Key redKey, blueKey;
  redKey.path = "red.png";
  blueKey.path = "blue.png";
  const std::string first = kitty.draw(redKey, red, 10, 5, kDefaultCell);
  EXPECT_TRUE(first.starts_with("\x1b_Ga=t,f=100,i=1000,"));
  EXPECT_TRUE(first.ends_with("\x1b_Ga=p,i=1000,p=1,c=10,r=5,C=1,q=2\x1b\\"));
  EXPECT_FALSE(kitty.erasesCells());
  EXPECT_EQ(kitty.erase(redKey, 10, 5), "\x1b_Ga=d,d=i,i=1000,p=1,q=2\x1b\\");
  EXPECT_TRUE(
      kitty.draw(blueKey, blue, 10, 5, kDefaultCell).starts_with("\x1b_Ga=t,f=100,i=1001,"));
  // The first again: a placement without data.
  EXPECT_EQ(kitty.draw(redKey, red, 10, 5, kDefaultCell), kittyPlace(1000, 10, 5));
  EXPECT_EQ(kitty.end(), kittyDelete(1000) + kittyDelete(1001));
  EXPECT_EQ(kitty.end(), "");
}

// The picture as decoded for the box, written as a PNG: what the terminal gets is what it
// shows, never the file.
TEST(ItermPictureTest, APngAtTheBoxsSize) {
  ItermPictures iterm;
  const image::Rgba img = picture(40, 20, [](int x, int y) {
    return Colour{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 12), 7};
  });
  const std::string out = iterm.draw({}, img, 4, 1, kDefaultCell);
  const std::string head = "\x1b]1337;File=inline=1;size=";
  ASSERT_TRUE(out.starts_with(head)) << out.substr(0, 80);
  ASSERT_TRUE(out.ends_with("\a"));
  const std::size_t colon = out.find(':');
  ASSERT_NE(colon, std::string::npos);
  EXPECT_NE(out.find(";width=4;height=1;"), std::string::npos);
  const std::string data = out.substr(colon + 1, out.size() - colon - 2);
  const std::string png = unbase64(data);
  EXPECT_EQ(out.substr(head.size(), out.find(';', head.size()) - head.size()),
            std::to_string(png.size()));
  auto back = image::decodeBytes(png, image::Format::Png, {1000, 1000});
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->width, 40);
  EXPECT_EQ(back->height, 20);
  EXPECT_EQ(back->pixels, img.pixels);
  EXPECT_EQ(iterm.erase({}, 4, 1), blankCells(4, 1));
}

TEST(ItermPictureTest, FileBytesInlineInCells) {
  EXPECT_EQ(itermPicture("PNGDATA", 10, 5),
            "\x1b]1337;File=inline=1;size=7;width=10;height=5;preserveAspectRatio=1;"
            "doNotMoveCursor=1:UE5HREFUQQ==\a");
}

TEST(SixelPictureTest, BandsAndColours) {
  // 2×6: left column red, right column transparent: one band, one colour, full column bits.
  image::Rgba img = picture(2, 6, [](int x, int) {
    return x == 0 ? Colour{255, 0, 0} : Colour{0, 0, 0, 0};
  });
  EXPECT_EQ(sixelPicture(img), "\x1bP0;1;0q\"1;1;2;6#0;2;100;0;0#0~\x1b\\");
  // Two bands of one colour each, runs compressed, a band break between them only.
  image::Rgba two = picture(8, 12, [](int, int y) {
    return y < 6 ? Colour{0, 0, 255} : Colour{255, 255, 255};
  });
  EXPECT_EQ(sixelPicture(two),
            "\x1bP0;1;0q\"1;1;8;12#0;2;0;0;100#1;2;100;100;100#0!8~-#1!8~\x1b\\");
}

TEST(SixelPictureTest, TwoColoursInOneBand) {
  // Upper three rows green, lower three black.
  image::Rgba img = picture(1, 6, [](int, int y) {
    return y < 3 ? Colour{0, 255, 0} : Colour{0, 0, 0};
  });
  // Bits 0-2 for green: '?' + 7 = 'F'; bits 3-5 for black: '?' + 56 = 'w'.
  EXPECT_EQ(sixelPicture(img), "\x1bP0;1;0q\"1;1;1;6#0;2;0;0;0#1;2;0;100;0#0w$#1F\x1b\\");
}

// The registers a sixel picture defines, as "r;g;b" in percent.
std::vector<std::string> sixelColours(const std::string& sixel) {
  std::vector<std::string> out;
  for (std::size_t at = 0; (at = sixel.find(";2;", at)) != std::string::npos; at += 3) {
    out.push_back(sixel.substr(at + 3, sixel.find_first_of("#$-\x1b", at + 3) - at - 3));
  }
  return out;
}

// A picture of few colours is drawn in exactly those; one of many in at most 256 made for it,
// not a fixed cube: a gradient keeps its steps.
TEST(SixelPictureTest, APaletteMadeForThePicture) {
  const image::Rgba flat = picture(4, 6, [](int x, int) {
    return x < 2 ? Colour{0x00, 0x80, 0x00} : Colour{0xff, 0xa5, 0x00};
  });
  EXPECT_EQ(sixelColours(sixelPicture(flat)), (std::vector<std::string>{"0;50;0", "100;65;0"}));
  const image::Rgba ramp = picture(200, 6, [](int x, int) {
    return Colour{static_cast<std::uint8_t>(x), 0, static_cast<std::uint8_t>(255 - x)};
  });
  const std::vector<std::string> steps = sixelColours(sixelPicture(ramp));
  EXPECT_EQ(std::set<std::string>(steps.begin(), steps.end()).size(), 79u);  // 0 to 78 percent
  const image::Rgba noise = picture(64, 64, [](int x, int y) {
    const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
    return Colour{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                  static_cast<std::uint8_t>(v >> 8)};
  });
  const std::string many = sixelPicture(noise);
  EXPECT_LE(sixelColours(many).size(), static_cast<std::size_t>(kSixelColours));
  EXPECT_EQ(many.find("#256"), std::string::npos);
}

TEST(BlankCellsTest, SpacesOverTheBox) {
  EXPECT_EQ(blankCells(3, 2), "\x1b[m   \x1b[B\x1b[3D   ");
  EXPECT_EQ(blankCells(0, 2), "");
}

}  // namespace
}  // namespace keyloom::tui
