/*
 * Wraps a field with Described and checks that the description lands between the inner field's
 * title and its body, while keys, help and timers still reach the inner field. Most tests draw the
 * wrapper to plain lines and read the bound variable to see what a key did. The description uses
 * up rows, so two tests look at the height a list has left and at the row its picture is placed
 * on. The last test runs a whole form in line mode over a pipe and a temporary file.
 */
#include "tui/widgets/described_field.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tui/field_lines.h"
#include "tui/forms/form.h"
#include "tui/forms/form_model.h"
#include "tui/widgets/select_field.h"

namespace keyloom::tui {
namespace {

TEST(DescribedTest, TheDescriptionSitsUnderTheTitleWrappedNotCut) {
  std::string v;
  auto f = Described("key 5, now: slack.set_status (emoji: :coffee:)\nsecond",
                     Input("Shell command", "e.g. open -a Firefox", v));
  // At 24 columns "  key 5, now:" takes 13 and the next word with its blank 17 more, so the line
  // breaks before "slack.set_status". The newline in the text starts a line of its own, and each
  // line keeps the two-column indent.
  EXPECT_EQ(
      plain(*f, RenderContext{.width = 24}),
      (std::vector<std::string>{"Shell command", "  key 5, now:", "  slack.set_status",
                                "  (emoji: :coffee:)", "  second", "> e.g. open -a Firefox"}));
  // Unfocused, it stays.
  EXPECT_EQ(
      plain(*f, RenderContext{.width = 80}, false),
      (std::vector<std::string>{"Shell command", "  key 5, now: slack.set_status (emoji: :coffee:)",
                                "  second", "  e.g. open -a Firefox"}));
}

TEST(DescribedTest, KeysAndHelpAreTheInnerFields) {
  std::string v;
  auto f = Described("key 5", Input("Shell command", "", v));
  EXPECT_EQ(f->onKey(Key::character("x")), Field::Reply::Changed);
  EXPECT_EQ(v, "x");
  // The other Input has a different title, so the help must not depend on it.
  EXPECT_EQ(f->help(), Input("t", "", v)->help());
}

TEST(DescribedTest, TheInnerFieldsTimerIsItsOwn) {
  std::int64_t v = 0;
  std::vector<Option<std::int64_t>> options;
  for (std::int64_t i = 0; i < 20; ++i) options.push_back({"key " + std::to_string(i), i});
  auto list = makeSelectField("Pick a key slot", options, v);
  list->jumpByDigits();
  // Ownership moves into the wrapper on the next line; this pointer is good only as long as `f`
  // lives.
  SelectField* inner = list.get();
  auto f = Described("key 5", std::move(list));
  EXPECT_EQ(f->timer(), std::nullopt);
  // A "1" could still become 10 to 19, so the field waits for a second digit. Running the timer
  // through the wrapper ends that wait and leaves the value at 1.
  f->onKey(Key::character("1"));
  ASSERT_TRUE(f->timer().has_value());
  EXPECT_EQ(f->timer(), inner->timer());
  f->onTimer();
  EXPECT_EQ(f->timer(), std::nullopt);
  EXPECT_EQ(v, 1);
}

TEST(DescribedTest, AListTakesTheRowsTheDescriptionLeaves) {
  std::string v;
  std::vector<Option<std::string>> options;
  for (int i = 0; i < 20; ++i) options.push_back({"option " + std::to_string(i), "v"});
  auto f = Described("one\ntwo\nthree", Select("Pick", options, v));
  // Of 8 rows the title and description take 4, which leaves 4 for a list of 20 options.
  std::vector<std::string> lines = plain(*f, RenderContext{.width = 40, .height = 8});
  EXPECT_LE(lines.size(), 8u);
  EXPECT_EQ(lines[1], "  one");
  EXPECT_EQ(lines[3], "  three");
}

// Boxes of '#'.
class BoxPictures : public PictureSource {
 public:
  PictureCells cells(const PictureBox& b) const override {
    return {std::vector<std::string>(static_cast<std::size_t>(b.rows),
                                     std::string(static_cast<std::size_t>(b.cols), '#'))};
  }
  bool showsPictures() const override { return true; }
};

// The list's picture is placed where its cells are drawn, below the description.
TEST(DescribedTest, TheInnerListsPictureMovesDownWithIt) {
  std::string v;
  std::vector<Option<std::string>> options;
  for (int i = 0; i < 3; ++i) options.push_back({"option " + std::to_string(i), "v"});
  auto list = makeSelectField("Pick", options, v);
  list->showAside([](std::size_t) { return SelectField::Aside{{"text"}, "icons/a.png"}; });
  auto f = Described("one\ntwo\nthree", std::move(list));
  BoxPictures pictures;
  const RenderContext ctx{.width = 80, .height = 10, .pictures = &pictures};
  const std::vector<std::string> lines = plain(*f, ctx);
  // Drawn with the same context as `lines`, so the placement and the text can be compared row by
  // row.
  const Frame frame = f->frame(ctx, true);
  ASSERT_EQ(frame.pictures.size(), 1u);
  const PicturePlacement& p = frame.pictures[0];
  // The title, three lines of description, the aside's text and a blank.
  EXPECT_EQ(p.row, 1 + 3 + 2);
  ASSERT_LT(static_cast<std::size_t>(p.row), lines.size());
  EXPECT_EQ(lines[static_cast<std::size_t>(p.row) - 1].find('#'), std::string::npos);
  const std::string& first = lines[static_cast<std::size_t>(p.row)];
  // The column is a display width, not a byte offset: the rule beside the list is more than one
  // byte long.
  EXPECT_EQ(displayWidth(std::string_view(first).substr(0, first.find('#'))), p.col) << first;
}

TEST(DescribedTest, LineModePrintsItBeforeTheQuestion) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "ls\n", 3), 3);
  // With the write end closed, a read past "ls" finds the end of input instead of blocking.
  close(in[1]);
  char name[] = "/tmp/described_test.XXXXXX";
  int out = mkstemp(name);
  // The file lives on without a name until `out` is closed, so nothing is left behind.
  unlink(name);
  std::string v;
  std::vector<std::unique_ptr<Field>> fields;
  fields.push_back(Described("key 5, now: echo \x1b[31mhi", Input("Shell command", "", v)));
  Session session(in[0], out, Mode::Lines);
  ASSERT_TRUE(Form(std::move(fields)).run(session));
  EXPECT_EQ(v, "ls");
  char buf[256];
  // Reads from offset 0, as writing has moved the file's own position to its end.
  ssize_t n = pread(out, buf, sizeof buf, 0);
  // Control characters from a file never reach the terminal.
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "  key 5, now: echo [31mhi\nShell command: ls\n");
  close(in[0]);
  close(out);
}

}  // namespace
}  // namespace keyloom::tui
