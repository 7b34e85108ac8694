// The key dialogue under libvterm, a terminal that cuts rows wider than the window when it
// gets narrower: resizing at every field leaves no piece of an old frame and never erases the
// grid.

#include <gtest/gtest.h>

#include "expect_ok.h"
#include "pty_process.h"
#include "resize_cases.h"

namespace keyloom::e2e {
namespace {

class VtermWindow : public resize::Window {
 public:
  explicit VtermWindow(std::unique_ptr<PtyProcess> p) : p_(std::move(p)) {}
  Status send(std::string_view bytes) override { return p_->send(bytes); }
  Status resize(int cols, int rows) override { return p_->resize(cols, rows); }
  Result<resize::Rows> rows() override {
    p_->pump();
    return now();
  }
  Status waitUntil(const std::function<bool(const resize::Rows&)>& done,
                   std::string_view what) override {
    return p_->waitUntil([&] { return done(now()); }, what);
  }
  Result<int> waitExit() override {
    auto st = p_->waitExit();
    if (!st) return fail(st.error());
    return st->exited ? st->code : 128 + st->signal;
  }
  std::string output() override {
    p_->pump();
    return p_->received();
  }

 private:
  resize::Rows now() const {
    resize::Rows rows = p_->screen().allLines();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  std::unique_ptr<PtyProcess> p_;
};

TEST(ResizeVterm, EveryFieldNarrowedAndWidened) {
  resize::runEveryCase(resize::windowsOf<VtermWindow>([](const Command& cmd, int cols, int rows) {
                         return PtyProcess::start({.cmd = cmd, .cols = cols, .rows = rows});
                       }),
                       false);
}

// A terminal that never answers: the form is erased as if rows were cut, and keys typed while
// the program waited for the answer are kept.
TEST(ResizeVterm, TerminalThatDoesNotAnswer) {
  resize::ResizeRun run(
      resize::windowsOf<VtermWindow>([](const Command& cmd, int cols, int rows) {
        return PtyProcess::start({.cmd = cmd, .cols = cols, .rows = rows, .answers = false});
      }),
      false);
  run.SetUpHome();
  run.run(resize::kCases[0]);
  run.typeWhileResizing();
}

TEST(ResizeVterm, KeysTypedWhileResizing) {
  resize::ResizeRun run(resize::windowsOf<VtermWindow>([](const Command& cmd, int cols, int rows) {
                          return PtyProcess::start({.cmd = cmd, .cols = cols, .rows = rows});
                        }),
                        false);
  run.SetUpHome();
  run.typeWhileResizing();
}

}  // namespace
}  // namespace keyloom::e2e
