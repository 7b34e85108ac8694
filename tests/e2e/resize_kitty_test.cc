// The key dialogue in a real kitty under Xvfb, a terminal that rewraps rows on a resize, keeps
// the bottom rows when the window gets lower and puts a cursor past its content right after
// the content: resizing leaves one copy of the form, right below the grid. A modest table, as
// each window costs a kitty with software GL.

#include <gtest/gtest.h>

#include "expect_ok.h"
#include "resize_cases.h"
#include "resize_windows.h"

namespace keyloom::e2e {
namespace {

// Widths and heights as users try them: narrower than the grid, than the form's details, very
// low, and back; a few straight jumps that change both.
const std::vector<resize::Size> kKittySizes = {
    {120, 40}, {60, 40},  {120, 40}, {37, 40},  {120, 40}, {100, 30}, {100, 12},
    {100, 24}, {100, 40}, {40, 24},  {120, 40}, {25, 12},  {80, 30},
};

class ResizeKittyTable : public testing::TestWithParam<std::size_t> {};

TEST_P(ResizeKittyTable, Jumps) {
  resize::ResizeRun run(resize::kittyWindows(), resize::vtermWindows(), true);
  run.SetUpHome();
  run.runSizes(resize::kCases[GetParam()], kKittySizes);
}

// The slot list with its details, a form of several inputs, and a form of one.
INSTANTIATE_TEST_SUITE_P(SomeFields, ResizeKittyTable, testing::Values(0u, 4u, 5u),
                         [](const auto& info) { return resize::caseName(info.param); });

// Resizes one right after the other, narrower, wider and lower, as a window dragged.
TEST(ResizeKitty, SizesOneRightAfterTheOther) {
  resize::ResizeRun run(resize::kittyWindows(), resize::vtermWindows(), true);
  run.SetUpHome();
  run.runBurst(resize::kCases[0], {{120, 40}, {100, 40}, {60, 40}, {37, 30}, {90, 20}, {120, 40}});
}

TEST(ResizeKitty, KeysTypedWhileResizing) {
  resize::ResizeRun run(resize::kittyWindows(), true);
  run.SetUpHome();
  run.typeWhileResizing();
}

}  // namespace
}  // namespace keyloom::e2e
