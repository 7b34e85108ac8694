// The key dialogue in tmux, a terminal that rewraps rows wider than the window when it gets
// narrower: resizing at every field leaves no piece of an old frame and never erases the grid.

#include <gtest/gtest.h>

#include "expect_ok.h"
#include "resize_cases.h"
#include "tmux_session.h"

namespace keyloom::e2e {
namespace {

class TmuxWindow : public resize::Window {
 public:
  explicit TmuxWindow(std::unique_ptr<TmuxSession> s) : s_(std::move(s)) {}
  Status send(std::string_view bytes) override { return s_->send(bytes); }
  Status resize(int cols, int rows) override { return s_->resize(cols, rows); }
  Result<resize::Rows> rows() override { return s_->lines(kAll); }
  Status waitUntil(const std::function<bool(const resize::Rows&)>& done,
                   std::string_view what) override {
    return s_->waitUntil(done, what, kDefaultTimeout, kAll);
  }
  Result<int> waitExit() override { return s_->waitExit(); }
  std::string output() override { return s_->output(); }

 private:
  static constexpr Capture kAll{.history = true, .joined = true};
  std::unique_ptr<TmuxSession> s_;
};

TEST(ResizeTmux, EveryFieldNarrowedAndWidened) {
  resize::runEveryCase(resize::windowsOf<TmuxWindow>([](const Command& cmd, int cols, int rows) {
                         return TmuxSession::start({.cmd = cmd, .cols = cols, .rows = rows});
                       }),
                       true);
}

TEST(ResizeTmux, KeysTypedWhileResizing) {
  resize::ResizeRun run(resize::windowsOf<TmuxWindow>([](const Command& cmd, int cols, int rows) {
                          return TmuxSession::start({.cmd = cmd, .cols = cols, .rows = rows});
                        }),
                        true);
  run.SetUpHome();
  run.typeWhileResizing();
}

}  // namespace
}  // namespace keyloom::e2e
