// Moving, swapping and copying keys: every result of the table changes, for the daemon's own
// reader (tests/e2e/judge), only the keys named; the slot list's m and c keys and line mode's
// "m 5 12" write them through the same checked write as every other change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_ok.h"
#include "keys.h"
#include "pipe_process.h"
#include "pty_process.h"
#include "support/arrangements.h"
#include "wizard_home.h"

namespace keyloom::e2e {
namespace {

class ArrangeE2E : public ::testing::Test, protected WizardHome {
 protected:
  void SetUp() override { ASSERT_OK(makeHome()); }

  Command command() const { return wizard({}, KEYLOOM_BIN, terminalEnv()); }

  // What the daemon reads in `text`, each "N=M" of `keys` reading key M as key N ("N=": none).
  std::string daemonReads(const std::string& text, const std::vector<std::string>& keys = {}) {
    const std::string file = root_ + "/judged.yaml";
    write(file, text);
    Command c;
    c.argv = {PROGRAMS_DIR "/daemon_read"};
    for (const std::string& k : keys) c.argv.insert(c.argv.end(), {"-key", k});
    c.argv.push_back(file);
    auto r = runPiped(c, "");
    EXPECT_OK(r);
    if (!r) return {};
    EXPECT_TRUE(r->status.success()) << "the daemon cannot read:\n" << text << "\n" << r->err;
    return r->out;
  }

  // The -key flags under which the file before must read as the file after.
  static std::vector<std::string> renumbering(const config::KeyArrangement& a) {
    const std::string from = std::to_string(a.from), to = std::to_string(a.to);
    switch (a.kind) {
      case config::Arrangement::Move:
        return {to + "=" + from, from + "="};
      case config::Arrangement::Swap:
        return {to + "=" + from, from + "=" + to};
      case config::Arrangement::Copy:
        break;
    }
    return {to + "=" + from};
  }
};

TEST_F(ArrangeE2E, EveryResultReadsForTheDaemonAsBeforeButForTheKeysNamed) {
  for (const test::Arranged& c : test::arrangements()) {
    SCOPED_TRACE(c.name);
    const std::string after = daemonReads(c.after);
    EXPECT_EQ(after, daemonReads(c.before, renumbering(c.arrangement)));
    // The judge itself tells the keys apart: the file before reads otherwise.
    EXPECT_NE(after, daemonReads(c.before));
  }
}

}  // namespace
}  // namespace keyloom::e2e
