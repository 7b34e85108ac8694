// Files that use the daemon's own ways of writing numbers and merges: the grid, the slot list
// and the write see the keys the daemon sees.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config.h"
#include "expect_ok.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "steps.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

const std::string kClosing = "✓ Done — the daemon will auto-reload your config.";

// Key 8 for the daemon (a leading 0 makes it octal), written between two other keys.
const std::string kOctalEight =
    "icons_dir: icons\n"
    "keys:\n"
    "  1:\n"
    "    icon: one.png\n"
    "    command: \"echo one\"\n"
    "  010:\n"
    "    icon: eight.png\n"
    "    command: \"echo eight\"\n"
    "  12:\n"
    "    icon: twelve.png\n"
    "    command: \"echo twelve\"\n";

class DaemonReadingE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override {
    ASSERT_OK(makeHome());
    write(cfgDir_ + "/modules.yaml", "modules:\n  git:\n    pull:\n      exec: git pull\n");
  }

  Result<std::unique_ptr<PtyProcess>> start() const {
    PtyOptions o;
    o.cmd = wizard({}, KEYLOOM_BIN, terminalEnv());
    o.cols = 100;
    o.rows = 60;
    return PtyProcess::start(std::move(o));
  }

  // What the daemon reads in `text`.
  std::string daemonReads(const std::string& text) {
    const std::string file = root_ + "/judged.yaml";
    write(file, text);
    Command c;
    c.argv = {PROGRAMS_DIR "/daemon_read", file};
    auto r = runPiped(c, "");
    EXPECT_OK(r);
    if (!r) return {};
    EXPECT_TRUE(r->status.success()) << "the daemon cannot read:\n" << text << "\n" << r->err;
    return r->out;
  }

  // The index of the first screen line that holds `text`, or -1.
  static int lineWith(const std::vector<std::string>& lines, std::string_view text) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != l.npos; });
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
  }
};

TEST_F(DaemonReadingE2E, AnOctalKeyNumberIsTheDaemonsKeyAndIsReplacedInPlace) {
  write(cfgPath_, kOctalEight);
  auto p = start();
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("Pick a key slot"));
  ASSERT_OK((*p)->waitForText("8    (occupied"));
  {
    const auto lines = (*p)->screenLines();
    // The grid's second row starts with key 8, which shows its icon's name.
    const int row = lineWith(lines, "│   [9]   ");
    ASSERT_GE(row, 0) << (*p)->describe();
    // Key 8 shows its icon's name; key 10 is free.
    EXPECT_EQ(lines[row].rfind("│  eight  ││   [9]   ││  [10]   │", 0), 0u) << lines[row];
    EXPECT_GE(lineWith(lines, "8    (occupied — eight)"), 0) << (*p)->describe();
  }
  // Further down the slot list, key 10 is free.
  ASSERT_OK((*p)->press(Key::Down, 10));
  ASSERT_OK((*p)->waitForText("> 10   (free)"));
  // Two up from key 10 is the daemon's key 8.
  const std::string up2 = std::string(keyBytes(Key::Up)) + std::string(keyBytes(Key::Up));
  ASSERT_OK(answerSteps(**p, replaceCommandKeySteps(up2, "brave", "web.png")));
  ASSERT_OK((*p)->waitForText(kClosing));
  auto st = (*p)->waitExit();
  ASSERT_OK(st);
  EXPECT_TRUE(st->success()) << st->describe() << "\n" << (*p)->describe();
  EXPECT_EQ(read(cfgPath_),
            "icons_dir: icons\n"
            "keys:\n"
            "  1:\n"
            "    icon: one.png\n"
            "    command: \"echo one\"\n"
            // As the file spells it: still key 8 to the daemon.
            "  010:\n"
            "    icon: web.png\n"
            "    command: \"brave\"\n"
            "  12:\n"
            "    icon: twelve.png\n"
            "    command: \"echo twelve\"\n");
}

TEST_F(DaemonReadingE2E, MergedKeysShowAsOccupied) {
  write(cfgPath_,
        "icons_dir: icons\n"
        "shared: &shared\n"
        "  3: {icon: mail.png, command: thunderbird}\n"
        "keys:\n"
        "  <<: *shared\n"
        "  0x4: {icon: web.png, command: firefox}\n");
  auto p = start();
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("Pick a key slot"));
  ASSERT_OK((*p)->waitForText("4    (occupied"));
  const auto lines = (*p)->screenLines();
  EXPECT_GE(lineWith(lines, "3    (occupied — mail"), 0) << (*p)->describe();
  EXPECT_GE(lineWith(lines, "│  mail   ││   web   │"), 0) << (*p)->describe();
  ASSERT_OK((*p)->send(keyBytes(Key::CtrlC)));
  ASSERT_OK((*p)->waitExit());
}

TEST_F(DaemonReadingE2E, WarningsStandAboveTheGrid) {
  write(cfgPath_,
        "icons_dir: icons\n"
        "keys:\n"
        "  3:\n"
        "    icon: !!int x\n");
  auto p = start();
  ASSERT_OK(p);
  ASSERT_OK((*p)->waitForText("Pick a key slot"));
  const auto lines = (*p)->screenLines();
  const int warning = lineWith(lines,
                               "warning: config.yaml line 4: the daemon cannot read this file: "
                               "icon is tagged !!int but holds \"x\"");
  ASSERT_GE(warning, 0) << (*p)->describe();
  EXPECT_LT(warning, lineWith(lines, "Stream Deck XL")) << (*p)->describe();
  EXPECT_GE(lineWith(lines, "3    (occupied — x)"), 0) << (*p)->describe();
  ASSERT_OK((*p)->send(keyBytes(Key::CtrlC)));
  ASSERT_OK((*p)->waitExit());
}

// Parameters left at their defaults reach the daemon as the registry holds them, line breaks,
// tabs and control characters included, although the field showed them on one line; a value
// typed over a default is the typed one.
TEST_F(DaemonReadingE2E, DefaultsAcceptedUnchangedAreTheRegistrysValues) {
  write(cfgDir_ + "/modules.yaml",
        "modules:\n"
        "  m:\n"
        "    f:\n"
        "      exec: run\n"
        "      params:\n"
        "        block: |\n"
        "          x\n"
        "          y\n"
        "        ctl: \"\\x01z\"\n"
        "        lines: \"line1\\nline2\"\n"
        "        nel: \"a\\Nb\"\n"
        "        tab: \"a\\tb\"\n"
        "        typed: \"two\\nlines\"\n");
  write(cfgPath_, "icons_dir: icons\nkeys: {}\n");
  // Slot, module action, module, function, the parameters in name order, icon, write, no more.
  Command cmd = wizard({}, KEYLOOM_BIN, terminalEnv());
  auto r = runPiped(cmd, "5\n1\n1\n1\n\n\n\n\n\nmine\ni.png\ny\nn\n");
  ASSERT_OK(r);
  ASSERT_TRUE(r->status.success()) << r->status.describe() << "\n" << r->err;
  const std::string expected =
      "icons_dir: icons\n"
      "keys:\n"
      "  5:\n"
      "    icon: i.png\n"
      "    module: m\n"
      "    function: f\n"
      "    params:\n"
      "      block: \"x\\ny\\n\"\n"
      "      ctl: \"\\x01z\"\n"
      "      lines: \"line1\\nline2\"\n"
      "      nel: \"a\\Nb\"\n"
      "      tab: \"a\\tb\"\n"
      "      typed: \"mine\"\n";
  EXPECT_EQ(daemonReads(read(cfgPath_)), daemonReads(expected)) << read(cfgPath_);
}

}  // namespace
}  // namespace keyloom::e2e
