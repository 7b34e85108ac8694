// Pictures through the real binary: what it asks the terminal and when, how the terminal's
// answers are taken (never as keys, even in pieces), and what the slot list shows beside itself
// on a plain terminal, on one that answers like kitty and on one that answers like a sixel
// terminal; in tmux, the whole command of an occupied key.

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pty_process.h"
#include "support/default_config.h"
#include "support/image_files.h"
#include "tmux_session.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kAttributesQuery = "\x1b[c";
const std::string kCommand = "notify-send 'the build is done, and every test passed' --urgency=low";

class PicturesE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgPath_, test::defaultConfigHead(iconsDir_) +
                        "keys:\n"
                        "  0:\n"
                        "    command: \"" +
                        kCommand +
                        "\"\n"
                        "    icon: red.png\n"
                        "  3:\n"
                        "    module: slack\n"
                        "    function: set_status\n"
                        "    params:\n"
                        "      emoji: \":coffee:\"\n");
    // Not a picture: whatever the decoder makes of it, the box says so in text.
    write(iconsDir_ + "/red.png", "not really a PNG file");
  }

  std::unique_ptr<PtyProcess> start(std::vector<std::string> env, bool answers = false) {
    std::vector<std::string> all = terminalEnv();
    all.insert(all.end(), env.begin(), env.end());
    auto p = PtyProcess::start(
        {.cmd = wizard({}, KEYLOOM_BIN, all), .cols = 110, .rows = 40, .answers = answers});
    EXPECT_OK(p);
    return p ? std::move(*p) : nullptr;
  }
};

TEST_F(PicturesE2E, AskedOnceAfterTheFirstFrameAndAnsweredInPieces) {
  struct Case {
    std::string name;
    std::vector<std::string> answer;  // sent one piece at a time
  };
  const std::vector<Case> cases = {
      {"kitty", {"\x1b_Gi=31;", "OK\x1b", "\\\x1b[?62;", "22c"}},
      {"sixel terminal", {"\x1b[6;20;10t\x1b[?63;1;2;", "4;6;9;15;22c"}},
      {"plain terminal", {"\x1b", "[?1;2c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = start({});
    ASSERT_TRUE(p);
    ASSERT_OK(p->waitForText("Pick a key slot"));
    ASSERT_OK(
        p->waitUntil([&] { return p->received().find(kAttributesQuery) != std::string::npos; },
                     "the device attributes query"));
    const std::string& got = p->received();
    const std::size_t kitty = got.find(kKittyQuery);
    ASSERT_NE(kitty, std::string::npos) << p->describe();
    // The kitty query first, the device attributes after it, and both after the list's frame.
    EXPECT_LT(kitty, got.find(kAttributesQuery));
    EXPECT_LT(got.find("Pick a key slot"), kitty);
    for (const std::string& piece : c.answer) ASSERT_OK(p->send(piece));
    // Once the answer is in, the box tells why there is no picture of this file.
    ASSERT_OK(p->waitForText("no preview: "));
    const std::string screen = p->screenText();
    EXPECT_THAT(screen, ::testing::HasSubstr("> 0    (occupied — red)"));
    EXPECT_THAT(screen, ::testing::HasSubstr("command: notify-send"));
    EXPECT_THAT(screen, ::testing::HasSubstr("icon: red.png"));
    // Nothing of the answer was typed: no filter opened, the highlight did not move.
    for (std::string_view stray : {"Gi=31", "OK", "22c", "62;", "\n  / "}) {
      EXPECT_THAT(screen, ::testing::Not(::testing::HasSubstr(stray))) << p->describe();
    }
    // Every row of the list once, in its place.
    for (int key : {1, 2, 4}) {
      const std::string row = fmt::format("\n  {:<3}  (free)", key);
      const std::size_t at = screen.find(row);
      EXPECT_NE(at, std::string::npos) << row;
      EXPECT_EQ(screen.find(row, at + 1), std::string::npos) << row << p->describe();
    }
    // Keys still work, and the queries are not sent again.
    ASSERT_OK(p->press(Key::Down));
    ASSERT_OK(p->waitForText("> 1    (free)"));
    ASSERT_OK(p->waitForText("Free: nothing is bound to this key."));
    ASSERT_OK(p->press(Key::Down, 2));
    ASSERT_OK(p->waitForText("function: slack.set_status"));
    EXPECT_EQ(p->received().find(kKittyQuery, kitty + 1), std::string::npos);
    ASSERT_OK(p->press(Key::CtrlC));
    ASSERT_OK(p->waitExit());
  }
}

TEST_F(PicturesE2E, NothingAskedWhereTheAnswerIsKnown) {
  struct Case {
    std::string name;
    std::string env;
  };
  for (const Case& c : std::vector<Case>{{"NO_COLOR", "NO_COLOR=1"},
                                         {"inside tmux", "TMUX=/tmp/tmux-0/default,1,0"},
                                         {"iTerm2", "TERM_PROGRAM=iTerm.app"}}) {
    SCOPED_TRACE(c.name);
    auto p = start({c.env});
    ASSERT_TRUE(p);
    ASSERT_OK(p->waitForText("command: notify-send"));
    ASSERT_OK(p->press(Key::Down));
    ASSERT_OK(p->waitForText("> 1    (free)"));
    EXPECT_EQ(p->received().find("\x1b_G"), std::string::npos) << p->describe();
    EXPECT_EQ(p->received().find(kAttributesQuery), std::string::npos);
    ASSERT_OK(p->press(Key::CtrlC));
    ASSERT_OK(p->waitExit());
  }
}

TEST_F(PicturesE2E, TheListAloneWhereThePaneDoesNotFit) {
  std::vector<std::string> env = terminalEnv();
  auto p = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 40, .rows = 40});
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("> 0    (occupied — red)"));
  const std::string text = (*p)->screenText();
  const std::string form = text.substr(text.find("Pick a key slot"));
  EXPECT_THAT(form, ::testing::Not(::testing::HasSubstr("command:")));
  EXPECT_THAT(form, ::testing::Not(::testing::HasSubstr("│")));
  ASSERT_OK((*p)->press(Key::CtrlC));
  ASSERT_OK((*p)->waitExit());
}

TEST_F(PicturesE2E, TmuxShowsTheWholeCommandOfAnOccupiedKey) {
  std::vector<std::string> env = terminalEnv();
  Command cmd = wizard({}, KEYLOOM_BIN, env);
  auto t = TmuxSession::start({.cmd = cmd, .cols = 80, .rows = 40});
  ASSERT_OK(t);
  ASSERT_OK((*t)->waitForText("Pick a key slot"));
  // At 80 columns the command wraps in the pane; joined again, it is whole.
  ASSERT_OK((*t)->waitUntil(
      [&](const std::vector<std::string>& lines) {
        // The pane's text: what follows the rule on the rows below the list's title, a
        // continued line after its indent and the blank it broke at.
        std::string pane;
        bool below = false;
        for (const std::string& l : lines) {
          if (l.starts_with("Pick a key slot")) below = true;
          const std::size_t bar = l.find("│ ");
          if (!below || bar == std::string::npos) continue;
          std::string part = l.substr(bar + std::string_view("│ ").size());
          if (part.starts_with("  ") && !pane.empty())
            part = " " + part.substr(2);
          else if (!pane.empty())
            part = "\n" + part;
          pane += part;
        }
        return pane.find("command: " + kCommand + "\n") != std::string::npos;
      },
      "the whole command beside the list"));
  ASSERT_OK((*t)->press(Key::CtrlC));
  ASSERT_OK((*t)->waitExit());
}

// The same keys with real pictures: key 0 shows red.png, key 3 blue.png, both 96×96.
class RealPicturesE2E : public PicturesE2E {
 protected:
  void SetUp() override {
    PicturesE2E::SetUp();
    write(cfgPath_, test::defaultConfigHead(iconsDir_) +
                        "keys:\n"
                        "  0:\n"
                        "    command: \"echo red\"\n"
                        "    icon: red.png\n"
                        "  3:\n"
                        "    command: \"echo blue\"\n"
                        "    icon: blue.png\n");
    write(iconsDir_ + "/red.png", test::pngBytes(test::solidPicture(96, 96, 255, 0, 0)));
    write(iconsDir_ + "/blue.png", test::pngBytes(test::solidPicture(96, 96, 0, 0, 255)));
  }
};

// Whether some cell shows a half block whose colours are palette index `colour`.
bool halfBlockIn(const Screen& s, int colour) {
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      const Cell c = s.cell(row, col);
      if ((c.text == "▀" || c.text == "▄") && (c.fg == colour || c.bg == colour)) return true;
    }
  }
  return false;
}

// From the slot list to the icon list of a free key that runs a shell command.
Status toIconList(PtyProcess& p) {
  const std::vector<std::function<Status()>> steps = {
      [&] { return p.waitForText("Pick a key slot"); },
      [&] { return p.press(Key::Down); },
      [&] { return p.press(Key::Enter); },
      [&] { return p.waitForText("What should this key do?"); },
      [&] { return p.press(Key::Down); },
      [&] { return p.press(Key::Enter); },
      [&] { return p.waitForText("Shell command"); },
      [&] { return p.send("true"); },
      [&] { return p.press(Key::Enter); },
      [&] { return p.waitForText("> [ Type a custom filename ]"); },
  };
  for (const auto& step : steps) {
    if (Status st = step(); !st) return st;
  }
  return {};
}

TEST_F(RealPicturesE2E, EachTerminalGetsThePictureItCanShow) {
  struct Case {
    std::string name;
    std::string answer;
    std::string drawn;    // in what the program sends once it has the picture
    std::string removed;  // sent when the list is answered
  };
  const std::vector<Case> cases = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b_Ga=t,f=100,", "\x1b_Ga=d,d=I,i="},
      // Red as itself, in sixel's percentages.
      {"sixel terminal", "\x1b[6;20;10t\x1b[?63;1;2;4;22c", "\x1bP0;1;0q\"1;1;", "\x1b[m    "},
      {"plain terminal", "\x1b[?62;22c", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = terminalEnv();
    auto started = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env),
                                      .cols = 110,
                                      .rows = 40,
                                      .answers = false,
                                      .takesApc = true});
    ASSERT_OK(started);
    PtyProcess& p = **started;
    ASSERT_OK(p.waitUntil([&] { return p.received().find(kAttributesQuery) != std::string::npos; },
                          "the queries"));
    ASSERT_OK(p.send(c.answer));
    if (c.drawn.empty()) {
      ASSERT_OK(p.waitUntil([&] { return halfBlockIn(p.screen(), 196); }, "red half blocks"));
    } else {
      ASSERT_OK(p.waitUntil([&] { return p.received().find(c.drawn) != std::string::npos; },
                            "the picture's sequence"));
      EXPECT_FALSE(halfBlockIn(p.screen(), 196));
      if (c.name == "sixel terminal") {
        EXPECT_THAT(p.received(), ::testing::HasSubstr("#0;2;100;0;0"));
      }
    }
    // The text around the picture is intact.
    const std::string screen = p.screenText();
    EXPECT_THAT(screen, ::testing::HasSubstr("> 0    (occupied — red)"));
    EXPECT_THAT(screen, ::testing::HasSubstr("command: echo red"));
    EXPECT_THAT(screen, ::testing::HasSubstr("  1    (free)"));
    const std::size_t before = p.bytesReceived();
    ASSERT_OK(p.press(Key::Enter));
    ASSERT_OK(p.waitForText("What should this key do?"));
    if (!c.removed.empty()) {
      EXPECT_NE(p.received().find(c.removed, before), std::string::npos) << p.describe();
    }
    ASSERT_OK(p.press(Key::CtrlC));
    ASSERT_OK(p.waitExit());
  }
}

// kitty keeps a picture sent once: going back to a key whose icon it has is a placement
// alone, and the form's end frees both pictures' data.
TEST_F(RealPicturesE2E, KittyGetsEachPictureOnce) {
  std::vector<std::string> env = terminalEnv();
  auto started = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env),
                                    .cols = 110,
                                    .rows = 40,
                                    .answers = false,
                                    .takesApc = true});
  ASSERT_OK(started);
  PtyProcess& p = **started;
  ASSERT_OK(p.waitUntil([&] { return p.received().find(kAttributesQuery) != std::string::npos; },
                        "the queries"));
  ASSERT_OK(p.send("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"));
  auto sent = [&](std::size_t from, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = from; (at = p.received().find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  ASSERT_OK(p.waitUntil([&] { return sent(0, "\x1b_Ga=p,") == 1; }, "red placed"));
  // Down to key 3, blue, past two free keys.
  ASSERT_OK(p.press(Key::Down, 3));
  ASSERT_OK(p.waitUntil([&] { return sent(0, "\x1b_Ga=p,") == 2; }, "blue placed"));
  EXPECT_EQ(sent(0, "\x1b_Ga=t,"), 2u);
  const std::size_t before = p.bytesReceived();
  ASSERT_OK(p.press(Key::Up, 3));
  ASSERT_OK(p.waitUntil([&] { return sent(before, "\x1b_Ga=p,") == 1; }, "red placed again"));
  ASSERT_OK(p.waitForText("> 0    (occupied — red)"));
  EXPECT_EQ(sent(before, "\x1b_Ga=t,"), 0u) << "a picture the terminal holds was sent again";
  const std::size_t shown = p.bytesReceived();
  ASSERT_OK(p.press(Key::Enter));
  ASSERT_OK(p.waitForText("What should this key do?"));
  EXPECT_EQ(sent(shown, "\x1b_Ga=d,d=I,"), 2u);
  ASSERT_OK(p.press(Key::CtrlC));
  ASSERT_OK(p.waitExit());
}

// On a 256-colour terminal, colours the palette lacks reach the screen as cells that mix two
// palette colours, and a flat picture of a palette colour stays in plain half blocks.
TEST_F(RealPicturesE2E, A256ColourTerminalMixesColoursThePaletteLacks) {
  write(iconsDir_ + "/red.png", test::pngBytes(test::gradientPicture(96, 96)));
  std::vector<std::string> env = terminalEnv();
  auto started = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env),
                                    .cols = 110,
                                    .rows = 40,
                                    .answers = false,
                                    .takesApc = true});
  ASSERT_OK(started);
  PtyProcess& p = **started;
  ASSERT_OK(p.waitUntil([&] { return p.received().find(kAttributesQuery) != std::string::npos; },
                        "the queries"));
  ASSERT_OK(p.send("\x1b[?62;22c"));
  auto mixedCells = [&] {
    int n = 0;
    const Screen& s = p.screen();
    for (int row = 0; row < s.rows(); ++row) {
      for (int col = 0; col < s.cols(); ++col) {
        const std::string text = s.cell(row, col).text;
        for (std::string_view g : {"░", "▒", "▁", "▂", "▃", "▅", "▆", "▇"}) n += text == g;
      }
    }
    return n;
  };
  ASSERT_OK(p.waitUntil([&] { return mixedCells() > 0; }, "mixed cells in the gradient"));
  EXPECT_THAT(p.screenText(), ::testing::HasSubstr("> 0    (occupied — red)"));
  // Down to key 3: blue.png, colour 21 itself, in half blocks only.
  ASSERT_OK(p.press(Key::Down, 3));
  ASSERT_OK(p.waitUntil([&] { return halfBlockIn(p.screen(), 21); }, "blue half blocks"));
  EXPECT_EQ(mixedCells(), 0) << p.describe();
  ASSERT_OK(p.press(Key::CtrlC));
  ASSERT_OK(p.waitExit());
}

TEST_F(RealPicturesE2E, TmuxShowsARedThenABluePictureInHalfBlocks) {
  std::vector<std::string> env = terminalEnv();
  auto t = TmuxSession::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 100, .rows = 45});
  ASSERT_OK(t);
  TmuxSession& s = **t;
  // A free key, a shell command, then the icon list: the marker, blue.png, red.png.
  ASSERT_OK(s.waitForText("Pick a key slot"));
  ASSERT_OK(s.press(Key::Down));
  ASSERT_OK(s.press(Key::Enter));
  ASSERT_OK(s.waitForText("What should this key do?"));
  ASSERT_OK(s.press(Key::Down));
  ASSERT_OK(s.press(Key::Enter));
  ASSERT_OK(s.waitForText("Shell command"));
  ASSERT_OK(s.send("true"));
  ASSERT_OK(s.press(Key::Enter));
  ASSERT_OK(s.waitForText("no preview: a name typed next"));
  auto colouredBlocks = [](const std::vector<std::string>& lines, std::string_view colour) {
    for (const std::string& l : lines) {
      if (l.find("▀") != std::string::npos && l.find(colour) != std::string::npos) return true;
    }
    return false;
  };
  const Capture escapes{.escapes = true};
  ASSERT_OK(s.press(Key::Down, 2));
  ASSERT_OK(s.waitUntil(
      [&](const std::vector<std::string>& lines) { return colouredBlocks(lines, "38;5;196"); },
      "red half blocks", kDefaultTimeout, escapes));
  ASSERT_OK(s.press(Key::Up));
  ASSERT_OK(s.waitUntil(
      [&](const std::vector<std::string>& lines) {
        return colouredBlocks(lines, "38;5;21") && !colouredBlocks(lines, "38;5;196");
      },
      "blue half blocks, and no red", kDefaultTimeout, escapes));
  ASSERT_OK(s.press(Key::CtrlC));
  ASSERT_OK(s.waitExit());
}

// An SVG icon is drawn by rsvg-convert, here a stand-in on PATH, or the real one: the picture,
// or a short reason in its box, and the keys move meanwhile, even while the program hangs.
TEST_F(RealPicturesE2E, SvgIconsThroughRsvgConvert) {
  write(iconsDir_ + "/a.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
        "<rect width='10' height='10' fill='#ff0000'/></svg>");
  struct Case {
    const char* what;
    std::string program;  // the stand-in's script; empty: the real one, "none": no program
    std::string shown;    // empty: red half blocks
  };
  std::vector<Case> cases = {
      {"no program", "none", "no preview: SVG needs rsvg-convert"},
      {"a failing program", "cat > /dev/null; echo 'Error reading SVG: bad' >&2; exit 1",
       "no preview: rsvg-convert failed: Error reading SVG: bad"},
      {"a program that writes too much", "exec cat /dev/zero",
       "no preview: rsvg-convert wrote more"},
      {"a program that hangs", "exec sleep 30", "no preview: rsvg-convert took longer than 2 s"},
  };
  if (::access("/usr/bin/rsvg-convert", X_OK) == 0) cases.push_back({"the real program", "", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bin = root_ + "/bin-" + std::to_string(&c - cases.data());
    std::string path = "/usr/bin:/bin";
    if (c.program == "none") {
      path = bin;
    } else if (!c.program.empty()) {
      ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
      write(bin + "/rsvg-convert", "#!/bin/sh\n" + c.program + "\n");
      ASSERT_EQ(::chmod((bin + "/rsvg-convert").c_str(), 0755), 0);
      path = bin + ":" + path;
    }
    std::vector<std::string> env = terminalEnv();
    env.push_back("PATH=" + path);
    auto started =
        PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 110, .rows = 45});
    ASSERT_OK(started);
    PtyProcess& p = **started;
    ASSERT_OK(toIconList(p));
    ASSERT_OK(p.press(Key::Down));
    ASSERT_OK(p.waitForText("> a.svg"));
    if (c.program == "exec sleep 30") {
      // While it hangs, the highlight moves on and the next picture shows; back on the SVG,
      // the program is asked again.
      ASSERT_OK(p.press(Key::Down));
      ASSERT_OK(p.waitForText("> blue.png"));
      ASSERT_OK(p.waitUntil([&] { return halfBlockIn(p.screen(), 21); }, "blue half blocks"));
      ASSERT_OK(p.press(Key::Up));
      ASSERT_OK(p.waitForText("> a.svg"));
    }
    if (c.shown.empty()) {
      ASSERT_OK(p.waitUntil([&] { return halfBlockIn(p.screen(), 196); }, "red half blocks"));
    } else {
      ASSERT_OK(p.waitForText(c.shown, Millis(5000)));
    }
    ASSERT_OK(p.press(Key::CtrlC));
    ASSERT_OK(p.waitExit());
  }
}

TEST_F(RealPicturesE2E, AKeyIsNotHeldUpByALargePictureDecoding) {
  // 4000×4000 pixels take many slices to decode; the icon list's order is the marker, big.png,
  // blue.png, red.png.
  write(iconsDir_ + "/big.png", test::pngBytes(test::solidPicture(4000, 4000, 0, 255, 0)));
  std::vector<std::string> env = terminalEnv();
  auto started = PtyProcess::start({.cmd = wizard({}, KEYLOOM_BIN, env), .cols = 100, .rows = 45});
  ASSERT_OK(started);
  PtyProcess& p = **started;
  ASSERT_OK(toIconList(p));
  // Onto the large picture, and on once its decoding has begun: the key is taken between two
  // slices, the large picture given up, and blue shows.
  ASSERT_OK(p.press(Key::Down));
  ASSERT_OK(p.waitForText("> big.png"));
  ASSERT_OK(p.press(Key::Down));
  ASSERT_OK(p.waitForText("> blue.png"));
  ASSERT_OK(p.waitUntil([&] { return halfBlockIn(p.screen(), 21); }, "blue half blocks"));
  EXPECT_EQ(p.received().find("38;5;46"), std::string::npos) << "the large picture was drawn";
  ASSERT_OK(p.press(Key::CtrlC));
  ASSERT_OK(p.waitExit());
}

}  // namespace
}  // namespace keyloom::e2e
