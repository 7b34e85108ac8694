// The key dialogue under libvterm, a terminal that cuts rows wider than the window when it
// gets narrower: resizing at every field leaves no piece of an old frame and never erases the
// grid.

#include <gtest/gtest.h>

#include "expect_ok.h"
#include "resize_cases.h"
#include "resize_windows.h"

namespace keyloom::e2e {
namespace {

TEST(ResizeVterm, EveryFieldNarrowedAndWidened) {
  resize::runEveryCase(resize::vtermWindows(), false);
}

// A terminal that never answers questions: resizing needs no answer.
TEST(ResizeVterm, TerminalThatDoesNotAnswer) {
  resize::ResizeRun run(resize::vtermWindows(false), false);
  run.SetUpHome();
  run.run(resize::kCases[0]);
  run.typeWhileResizing();
}

TEST(ResizeVterm, KeysTypedWhileResizing) {
  resize::ResizeRun run(resize::vtermWindows(), false);
  run.SetUpHome();
  run.typeWhileResizing();
}

class ResizeVtermTable : public testing::TestWithParam<std::size_t> {};

// Straight from every size of the table to every other, at each field.
TEST_P(ResizeVtermTable, DirectJumps) {
  resize::ResizeRun run(resize::vtermWindows(), false);
  run.SetUpHome();
  run.runSizes(resize::kCases[GetParam()], resize::jumpTable());
}

TEST_P(ResizeVtermTable, SeededRandomSizes) {
  for (unsigned seed : resize::seeds(GetParam())) {
    SCOPED_TRACE(fmt::format("KEYLOOM_RESIZE_SEED={}", seed));
    resize::ResizeRun run(resize::vtermWindows(), false);
    run.SetUpHome();
    run.runSizes(resize::kCases[GetParam()], resize::randomSizes(seed, 12));
    if (testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryField, ResizeVtermTable,
                         testing::Range<std::size_t>(0, resize::kCases.size()),
                         [](const auto& info) { return resize::caseName(info.param); });

}  // namespace
}  // namespace keyloom::e2e
