// The key dialogue in tmux, a terminal that rewraps rows wider than the window when it gets
// narrower: resizing at every field leaves no piece of an old frame and never erases the grid.

#include <gtest/gtest.h>

#include "expect_ok.h"
#include "resize_cases.h"
#include "resize_windows.h"

namespace keyloom::e2e {
namespace {

TEST(ResizeTmux, EveryFieldNarrowedAndWidened) {
  resize::runEveryCase(resize::tmuxWindows(), true);
}

TEST(ResizeTmux, KeysTypedWhileResizing) {
  resize::ResizeRun run(resize::tmuxWindows(), true);
  run.SetUpHome();
  run.typeWhileResizing();
}

// A lower window, then a taller one, which brings rows back from tmux's history above the
// form: none of them is of an old frame.
TEST(ResizeTmux, LowerThenTallerBringsBackNoFrame) {
  resize::ResizeRun run(resize::tmuxWindows(), resize::vtermWindows(), true);
  run.SetUpHome();
  run.runSizes(resize::kCases[0], {{100, 30},
                                   {100, 12},
                                   {100, 24},
                                   {100, 12},
                                   {100, 30},
                                   {100, 8},
                                   {100, 30},
                                   {60, 12},
                                   {120, 40}});
}

TEST(ResizeTmux, SizesOneRightAfterTheOther) {
  resize::ResizeRun run(resize::tmuxWindows(), resize::vtermWindows(), true);
  run.SetUpHome();
  run.runBurst(resize::kCases[0], {{100, 30}, {100, 12}, {60, 24}, {40, 12}, {100, 30}});
}

class ResizeTmuxTable : public testing::TestWithParam<std::size_t> {};

// Straight from every size of the table to every other, at each field.
TEST_P(ResizeTmuxTable, DirectJumps) {
  resize::ResizeRun run(resize::tmuxWindows(), resize::vtermWindows(), true);
  run.SetUpHome();
  run.runSizes(resize::kCases[GetParam()], resize::jumpTable());
}

TEST_P(ResizeTmuxTable, SeededRandomSizes) {
  for (unsigned seed : resize::seeds(GetParam())) {
    SCOPED_TRACE(fmt::format("KEYLOOM_RESIZE_SEED={}", seed));
    resize::ResizeRun run(resize::tmuxWindows(), resize::vtermWindows(), true);
    run.SetUpHome();
    run.runSizes(resize::kCases[GetParam()], resize::randomSizes(seed, 12));
    if (testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryField, ResizeTmuxTable,
                         testing::Range<std::size_t>(0, resize::kCases.size()),
                         [](const auto& info) { return resize::caseName(info.param); });

}  // namespace
}  // namespace keyloom::e2e
