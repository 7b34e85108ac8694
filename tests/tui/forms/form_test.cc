// The form loop on a terminal of the tests' own: resizes of every kind in terminals that cut
// rows and in terminals that rewrap them, stops and continues, timeouts on the loop's clock,
// and what the screen shows after each.

#include "tui/forms/form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_terminal.h"
#include "support/image_files.h"
#include "support/temp_dir.h"
#include "tui/forms/event_loop.h"
#include "tui/forms/pictures.h"
#include "tui/forms/session.h"
#include "tui/terminal/keys.h"
#include "tui/terminal/replies.h"
#include "tui/widgets/select_field.h"

namespace keyloom::tui {
namespace {

using test::FakeTerminal;
using Rows = std::vector<std::string>;
using namespace std::chrono_literals;

// Long enough after a resize for the window to count as kept at its size.
constexpr std::chrono::milliseconds kSettled{200};

constexpr int kWidths[] = {120, 100, 80, 60, 40, 30, 25, 12};
constexpr int kHeights[] = {50, 24, 12};
const std::string kEnter = "\r";
const std::string kDown = "\x1b[B";

// What the program printed before its form: rows wider than some windows, and the last one
// right above the form.
const Rows kGrid = {
    std::string(110, '='),
    "[0] mail   [1] -   [2] -   [3] music play   [4] -   [5] -   [6] lights toggle   [7] -",
    std::string(110, '-'),
    "legend: [n] key slot, - nothing bound yet",
};

struct Kind {
  const char* name;
  std::string title;  // the first row of the form
  Rows texts;         // what only the form shows
  std::function<std::vector<std::unique_ptr<Field>>()> make;
  std::string finish;  // the keys that answer it
};

struct Values {
  std::int64_t slot = 0;
  std::string a = "Songs for a long evening at home, with a title wider than narrow windows";
  std::string b = "on";
  std::string c = "40";
  bool yes = true;
};

std::vector<Kind> kinds(Values& v) {
  auto one = [](std::unique_ptr<Field> f) {
    std::vector<std::unique_ptr<Field>> out;
    out.push_back(std::move(f));
    return out;
  };
  return {
      {"slot list",
       "Pick a key slot",
       {"Pick a key slot", "(free)", "quit"},
       [&v, one] {
         std::vector<Option<std::int64_t>> slots;
         for (int i = 0; i < 32; ++i) slots.push_back({fmt::format("{:<3}  (free)", i), i});
         return one(Select("Pick a key slot", slots, v.slot, Digits::Jump));
       },
       kEnter},
      {"text input",
       "Shell command",
       {"Shell command", "e.g. open", "quit"},
       [&v, one] {
         v.b.clear();
         return one(Input("Shell command", "e.g. open -a Firefox", v.b));
       },
       kEnter},
      {"parameter inputs",
       "playlist",
       {"playlist", "shuffle", "volume", "quit"},
       [&v] {
         std::vector<std::unique_ptr<Field>> f;
         f.push_back(Input("playlist", "", v.a));
         f.push_back(Input("shuffle", "", v.b));
         f.push_back(Input("volume", "", v.c));
         return f;
       },
       kEnter + kEnter + kEnter},
      {"yes/no confirmation",
       "Write this key to config?",
       {"Write this key to config?", "quit"},
       [&v, one] { return one(Confirm("Write this key to config?", v.yes)); },
       kEnter},
  };
}

void printGrid(FakeTerminal& t) {
  for (const std::string& row : kGrid) t.print(row + "\r\n");
}

// The visible rows from the last one that starts the form to the end, without the blank rows
// below; empty when the form is not there.
Rows formOf(const Rows& visible, const std::string& title) {
  Rows rows = visible;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (std::size_t i = rows.size(); i-- > 0;) {
    if (rows[i].starts_with(title.substr(0, 11))) return Rows(rows.begin() + i, rows.end());
  }
  return {};
}

std::string show(const Rows& rows) {
  std::string out;
  for (const std::string& r : rows) out += "  |" + r + "\n";
  return out;
}

// Empty when the screen shows the form once, right below the grid's last row, with nothing of
// another frame anywhere; else what is wrong.
std::string checkScreen(const FakeTerminal& t, const Kind& k, const Rows* fresh) {
  const Rows visible = t.visible();
  const Rows form = formOf(visible, k.title);
  if (form.empty()) return "no form on the screen";
  if (fresh != nullptr && form != *fresh)
    return "the form is not as a fresh start shows it:\n" + show(form) + "a fresh start:\n" +
           show(*fresh);
  int titles = 0;
  for (const std::string& r : visible) titles += r.starts_with(k.title.substr(0, 11));
  if (titles != 1) return fmt::format("{} titles on the screen", titles);
  if (static_cast<int>(form.size()) > t.size().rows - 1) return "the form is taller than allowed";
  // Above the form, only what was printed before it.
  const std::size_t start = [&] {
    Rows rows = visible;
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows.size() - form.size();
  }();
  for (std::size_t i = 0; i < start; ++i) {
    for (const std::string& text : k.texts) {
      if (visible[i].find(text) != std::string::npos) {
        return fmt::format("row {} above the form holds \"{}\" of an old frame", i, text);
      }
    }
  }
  // Right above the form, the last row printed (or its last piece), never erased, unless the
  // form begins at the window's top (rows the terminal pushed into its history are out of the
  // program's reach, and drawn over by nothing).
  if (start == 0) return "";
  const std::string& above = visible[start - 1];
  if (above.empty() || kGrid.back().find(above) == std::string::npos) {
    return fmt::format("the row above the form is \"{}\", not the grid's last", above);
  }
  return "";
}

// Whether a change of size pushed rows of the form into the terminal's history.
bool pushedAForm(const FakeTerminal& t, const Kind& k) {
  for (const std::string& row : t.pushedByResize()) {
    for (const std::string& text : k.texts) {
      if (row.find(text.substr(0, 8)) != std::string::npos) return true;
    }
  }
  return false;
}

// The kinds of terminal a resize meets: rows cut (xterm, libvterm), rewrapped as tmux does, and
// as kitty does, where the cursor rests below the form.
enum class Term { Cuts, Tmux, Kitty };

struct FormRun {
  Values values;
  FakeTerminal term;
  Session session;
  std::vector<Kind> all = kinds(values);
  FormRun(int cols, int rows, Term kind)
      : term(cols, rows, kind == Term::Cuts ? Reflow::Cuts : Reflow::Rewraps),
        session(term, term.clock(), ColorDepth::Colors256) {
    if (kind == Term::Kitty) {
      term.rewrapLikeKitty();
      session.facts().rest = Rest::Below;
    }
    printGrid(term);
  }
  Status form(const Kind& k) { return Form(k.make()).run(session); }
};

// The form of `k` as it shows when it starts at this size.
Rows freshForm(std::size_t kind, int cols, int rows, Term reflow) {
  FormRun run(cols, rows, reflow);
  const Kind& k = run.all[kind];
  Rows form;
  run.term.check([&] { form = formOf(run.term.visible(), k.title); });
  run.term.type(k.finish);
  EXPECT_TRUE(run.form(k));
  return form;
}

std::string sizeName(int cols, int rows) {
  return fmt::format("{}x{}", cols, rows);
}

class ResizeTable : public testing::TestWithParam<std::tuple<std::size_t, Term>> {};

// Every jump from one size straight to another, both ways: the form as a fresh start at the
// new size shows it, once, right below the grid.
TEST_P(ResizeTable, DirectJumpsBetweenSizes) {
  const auto [kind, reflow] = GetParam();
  std::map<std::pair<int, int>, Rows> fresh;
  for (int h : kHeights) {
    for (int w : kWidths) fresh[{w, h}] = freshForm(kind, w, h, reflow);
  }
  for (int h1 : kHeights) {
    for (int h2 : kHeights) {
      for (int w1 : kWidths) {
        for (int w2 : kWidths) {
          if (w1 == w2 && h1 == h2) continue;
          SCOPED_TRACE(fmt::format("{} to {}", sizeName(w1, h1), sizeName(w2, h2)));
          FormRun run(w1, h1, reflow);
          const Kind& k = run.all[kind];
          std::string before, after;
          run.term.check([&] { before = checkScreen(run.term, k, &fresh[{w1, h1}]); });
          run.term.resizeTo(w2, h2);
          run.term.check([&] { after = checkScreen(run.term, k, &fresh[{w2, h2}]); }, kSettled);
          run.term.type(k.finish);
          ASSERT_TRUE(run.form(k));
          ASSERT_EQ(before, "") << run.term.describe();
          ASSERT_EQ(after, "") << run.term.describe();
          for (const std::string& r : run.term.visible()) {
            for (const std::string& text : k.texts) {
              ASSERT_EQ(r.find(text), std::string::npos) << "left after the form:\n"
                                                         << run.term.describe();
            }
          }
          ASSERT_THAT(run.term.unknown(), testing::IsEmpty());
        }
      }
    }
  }
}

// Random sizes one after another, with keys between them; the seed is in the message of any
// failure.
TEST_P(ResizeTable, SeededRandomSequences) {
  const auto [kind, reflow] = GetParam();
  int total = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    std::mt19937 rng(seed);
    auto pick = [&](auto& options) { return options[rng() % std::size(options)]; };
    FormRun run(pick(kWidths), pick(kHeights), reflow);
    const Kind& k = run.all[kind];
    std::vector<std::string> failures;
    std::string steps;
    int checked = 0;
    const char* keys[] = {"\x1b[B", "\x1b[A", "\x1b[6~", "x", "\x7f", "\t", "1", "7"};
    for (int step = 0; step < 12; ++step) {
      if (rng() % 3 == 0) {
        const char* key = pick(keys);
        steps += fmt::format(" key {:?}", key);
        run.term.type(key);
      } else {
        const int w = pick(kWidths), h = pick(kHeights);
        steps += " " + sizeName(w, h);
        run.term.resizeTo(w, h);
      }
      run.term.check(
          [&, steps] {
            // Once the terminal has pushed rows of a form into its history, a later size may
            // bring them back where no program can reach them: the rest proves nothing.
            if (pushedAForm(run.term, k)) return;
            if (std::string bad = checkScreen(run.term, k, nullptr); !bad.empty()) {
              failures.push_back(bad + "\nafter" + steps + "\n" + run.term.describe());
            }
            ++checked;
          },
          kSettled);
    }
    run.term.type(k.finish + k.finish + k.finish);
    (void)run.form(k);
    ASSERT_THAT(failures, testing::IsEmpty());
    total += checked;
    ASSERT_THAT(run.term.unknown(), testing::IsEmpty());
  }
  // Not a sequence that proves nothing: a tall list in a low window is pushed often.
  EXPECT_GT(total, 40 * 12 / 5);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfField, ResizeTable,
                         testing::Combine(testing::Values(0u, 1u, 2u, 3u),
                                          testing::Values(Term::Cuts, Term::Tmux, Term::Kitty)),
                         [](const auto& info) {
                           Values v;
                           std::string name = kinds(v)[std::get<0>(info.param)].name;
                           std::erase_if(name, [](char c) { return !std::isalnum(c); });
                           const Term t = std::get<1>(info.param);
                           return name + (t == Term::Cuts   ? "_Cut"
                                          : t == Term::Tmux ? "_RewrappedAsTmux"
                                                            : "_RewrappedAsKitty");
                         });

// ---- the loop's other events ------------------------------------------------------------

// A session on a fake terminal of 80x24 that cuts rows, with one list of three.
struct ListRun {
  FakeTerminal term{80, 24, Reflow::Cuts};
  Session session{term, term.clock()};
  std::string value;
  Status run() {
    return Form([this] {
             std::vector<std::unique_ptr<Field>> f;
             f.push_back(Select("Pick a fruit",
                                {{"apple", "apple"}, {"banana", "banana"}, {"cherry", "cherry"}},
                                value));
             return f;
           }())
        .run(session);
  }
  int countOnScreen(const std::string& text) const {
    int n = 0;
    for (const std::string& r : term.visible()) n += r.find(text) != std::string::npos;
    return n;
  }
};

TEST(FormLoop, AnEscapeSequenceCutBetweenReadsIsOneKeyWithinTheEscTimeout) {
  struct Case {
    std::chrono::milliseconds gap;
    std::string want;
  };
  // Right within the timeout; after it, a lone Esc and then "[C" typed as text.
  for (const Case& c : {Case{30ms, "ab!"}, Case{60ms, "a[C!b"}}) {
    SCOPED_TRACE(c.gap.count());
    FakeTerminal term(80, 24, Reflow::Cuts);
    Session session(term, term.clock());
    std::string text;
    std::vector<std::unique_ptr<Field>> f;
    f.push_back(Input("Say", "", text));
    term.type("ab\x1b[D\x1b");
    term.type("[C", c.gap);
    term.type("!\r");
    ASSERT_TRUE(Form(std::move(f)).run(session));
    EXPECT_EQ(text, c.want);
  }
}

TEST(FormLoop, KeysTypedAfterTheEndingKeyGoToTheNextForm) {
  ListRun r;
  // Down, Enter, then for the next form Down Down Enter, all in one read, the last sequence
  // cut between the forms' reads.
  r.term.type("\x1b[B\r\x1b[B\x1b");
  r.term.type("[B\r");
  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.value, "banana");
  r.term.type("\r");
  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.value, "cherry");
}

// A form ended right after its first picture was wanted, before the terminal answered the
// pictures' probe: the answer is read before the terminal is given back, where its echo would
// show it on the screen between the forms ("^[[?62;22c"); a terminal that never answers holds
// up the form's end a moment only.
TEST(FormLoop, ThePicturesAnswersOnTheirWayAreReadBeforeTheTerminalIsGivenBack) {
  const char* termWas = std::getenv("TERM");
  const std::optional<std::string> savedTerm =
      termWas != nullptr ? std::optional<std::string>(termWas) : std::nullopt;
  ::setenv("TERM", "xterm-256color", 1);
  for (const char* name : {"TMUX", "STY", "NO_COLOR", "TERM_PROGRAM", "COLORTERM"}) {
    ::unsetenv(name);
  }
  auto dir = test::TempDir::make();
  ASSERT_TRUE(dir);
  ASSERT_TRUE(dir->write("red.png", test::pngBytes(test::solidPicture(8, 8, 255, 0, 0))));
  const std::string picture = dir->file("red.png");
  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> answerAfterKey;
    std::optional<PictureKind> kind;
  };
  for (const Case& c : {Case{"answered after the key", 30ms, PictureKind::HalfBlocks256},
                        Case{"never answered", std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    FakeTerminal term(80, 24, Reflow::Cuts);
    Session session(term, term.clock(), ColorDepth::Colors256);
    std::int64_t value = 0;
    auto list = makeSelectField<std::int64_t>("Pick a colour", {{"red", 0}, {"blue", 1}}, value);
    list->showAside([&picture](std::size_t) {
      SelectField::Aside a;
      a.picture = picture;
      return a;
    });
    std::vector<std::unique_ptr<Field>> first;
    first.push_back(std::move(list));
    term.type("\r", 5ms);
    const auto keyAt = term.clock().now() + 5ms;
    if (c.answerAfterKey) term.type("\x1b[?62;22c", *c.answerAfterKey);
    term.type("\x1b[B\r", 2s);  // the next form's keys
    ASSERT_TRUE(Form(std::move(first)).run(session));
    EXPECT_LE(term.clock().now() - keyAt, 300ms);
    term.passTime(200ms);  // the write between the forms, say
    EXPECT_EQ(term.echoed(), "") << term.describe();
    EXPECT_EQ(session.pictures().kind(), c.kind);
    std::string fruit;
    std::vector<std::unique_ptr<Field>> second;
    second.push_back(Select("Pick a fruit", {{"apple", "apple"}, {"banana", "banana"}}, fruit));
    ASSERT_TRUE(Form(std::move(second)).run(session));
    EXPECT_EQ(fruit, "banana");
  }
  savedTerm ? ::setenv("TERM", savedTerm->c_str(), 1) : ::unsetenv("TERM");
}

TEST(FormLoop, DigitsSpellANumberUntilThePause) {
  struct Case {
    std::chrono::milliseconds pause;
    std::int64_t want;
  };
  for (const Case& c : {Case{400ms, 17}, Case{1500ms, 7}}) {
    FakeTerminal term(80, 40, Reflow::Cuts);
    Session session(term, term.clock());
    std::int64_t slot = 0;
    std::vector<Option<std::int64_t>> slots;
    for (int i = 0; i < 32; ++i) slots.push_back({fmt::format("{}", i), i});
    std::vector<std::unique_ptr<Field>> f;
    f.push_back(Select("Pick a key slot", slots, slot, Digits::Jump));
    term.type("1");
    term.type("7", c.pause);
    term.type("\r");
    ASSERT_TRUE(Form(std::move(f)).run(session));
    EXPECT_EQ(slot, c.want) << c.pause.count();
  }
}

TEST(FormLoop, StopAndContinueDrawTheFormAgain) {
  ListRun r;
  std::string stopped, continued;
  r.term.type("\x1a");  // Ctrl+Z: erased, stopped, drawn again when continued
  r.term.check([&] { stopped = r.term.describe(); });
  r.term.signal(SIGTSTP);  // the same from outside
  r.term.type("\x1b[B");
  // Someone else stopped us and cleared the screen meanwhile: continued, the form is drawn
  // again, once.
  r.term.check([&] { r.term.print("\x1b[H\x1b[J"); });
  r.term.signal(SIGCONT);
  r.term.check([&] { continued = r.term.describe(); });
  r.term.type("\r");
  ASSERT_TRUE(r.run());
  EXPECT_EQ(r.term.suspends(), 2);
  EXPECT_THAT(stopped, testing::HasSubstr("> apple"));
  EXPECT_THAT(continued, testing::HasSubstr("> banana"));
  EXPECT_EQ(r.value, "banana");
  EXPECT_EQ(r.countOnScreen("Pick a fruit"), 0);
}

// Resizes a few hundredths of a second apart, as a window dragged to its size sends them: the
// form is erased at the first and drawn once, at the last size, when the window kept it; the
// terminal is asked nothing.
TEST(FormLoop, AResizeErasesAtOnceAndDrawsOnceTheSizeSettles) {
  for (Reflow kind : {Reflow::Cuts, Reflow::Rewraps}) {
    SCOPED_TRACE(kind == Reflow::Cuts ? "cut" : "rewrapped");
    FakeTerminal term(80, 24, kind);
    Session session(term, term.clock());
    std::string v;
    std::vector<std::unique_ptr<Field>> f;
    f.push_back(Select("Pick a fruit", {{"apple", "apple"}, {"banana", "banana"}}, v));
    std::size_t before = 0;
    int between = -1, settled = -1;
    const auto titles = [&term] {
      int n = 0;
      for (const std::string& r : term.all()) n += r.find("Pick a fruit") != std::string::npos;
      return n;
    };
    term.check([&] { before = term.written().size(); });
    term.resizeTo(60, 24);
    term.resizeTo(40, 20, 20ms);
    term.resizeTo(30, 24, 20ms);
    term.check([&] { between = titles(); }, 20ms);
    term.check([&] { settled = titles(); }, kSettled);
    term.type("\r");
    ASSERT_TRUE(Form(std::move(f)).run(session));
    EXPECT_EQ(between, 0) << term.describe();
    EXPECT_EQ(settled, 1) << term.describe();
    const std::string sent = term.written().substr(before);
    std::size_t frames = 0;
    for (std::size_t at = 0; (at = sent.find("Pick a fruit", at)) != std::string::npos; ++at) {
      ++frames;
    }
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(sent.find("\x1b[6n"), std::string::npos);
  }
}

// A form that a resize took to the window's top, in a terminal that keeps the rows of a screen
// cleared from its top left corner in its history: neither the redraw nor the end leaves a copy
// of it there.
TEST(FormLoop, AFormAtTheTopOfTheWindowLeavesNoCopyInTheHistory) {
  FakeTerminal term(80, 12, Reflow::Rewraps);
  Session session(term, term.clock());
  // The help line, rewrapped at 30 columns, takes one more row: the one printed goes to the
  // history, and the form begins at the top.
  term.print("printed before\r\n");
  std::string v;
  auto count = [&term](const std::string& text) {
    int n = 0;
    for (const std::string& r : term.all()) n += r.find(text) != std::string::npos;
    return n;
  };
  std::vector<std::unique_ptr<Field>> f;
  f.push_back(Select("Pick a fruit", {{"apple", "apple"}, {"banana", "banana"}}, v));
  int shown = -1, afterResize = -1;
  term.check([&] { shown = count("Pick a fruit"); });
  term.resizeTo(30, 12);
  term.check([&] { afterResize = count("Pick a fruit"); }, kSettled);
  term.type("\r");
  ASSERT_TRUE(Form(std::move(f)).run(session));
  EXPECT_EQ(shown, 1) << term.describe();
  EXPECT_EQ(afterResize, 1) << term.describe();
  EXPECT_EQ(count("Pick a fruit"), 0) << term.describe();
  EXPECT_EQ(count("banana"), 0) << term.describe();
}

TEST(FormLoop, ASignalThatEndsTheProcessErasesTheFormFirst) {
  ListRun r;
  r.term.signal(SIGTERM);
  EXPECT_FALSE(r.run());
  EXPECT_EQ(r.term.diedBy(), SIGTERM);
  EXPECT_EQ(r.countOnScreen("Pick a fruit"), 0);
}

TEST(FormLoop, EndOfInputFailsAndLeavesNothing) {
  ListRun r;
  auto st = r.run();
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().message(), testing::HasSubstr("end of input"));
  EXPECT_EQ(r.countOnScreen("Pick a fruit"), 0);
  EXPECT_FALSE(r.term.raw());
}

// ---- questions to the terminal and work between events -----------------------------------

struct LoopRun {
  FakeTerminal term{80, 24, Reflow::Cuts};
  InputState input;
  std::vector<Event> events;
  // Every event up to the end of input.
  void drain(EventLoop& loop) {
    while (true) {
      auto e = loop.next();
      ASSERT_TRUE(e);
      events.push_back(*e);
      if (e->kind == Event::Kind::End) return;
    }
  }
  std::string keys() const {
    std::string out;
    for (const Event& e : events) {
      if (e.kind == Event::Kind::Key) out += keyName(e.key) + " ";
    }
    return out;
  }
};

TEST(EventLoop, AReplyCutBetweenReadsIsAnEventAndNeverKeys) {
  LoopRun r;
  r.term.answerCursorQuestions(false);
  EventLoop loop(r.term, r.term.clock(), r.input);
  r.term.type("a\x1b[1");
  r.term.type("2;4", 10ms);
  r.term.type("0Rb", 10ms);
  auto id = loop.ask({"\x1b[6n", 400ms, matchCursorReport});
  ASSERT_TRUE(id);
  r.drain(loop);
  EXPECT_EQ(r.keys(), "Char(a) Char(b) ");
  ASSERT_EQ(r.events[1].kind, Event::Kind::Reply);
  EXPECT_EQ(r.events[1].query, *id);
  EXPECT_EQ(r.events[1].reply, "\x1b[12;40R");
}

TEST(EventLoop, AnUnansweredQuestionEndsAtItsDeadlineAndItsLateReplyIsNotTyped) {
  LoopRun r;
  r.term.answerCursorQuestions(false);
  EventLoop loop(r.term, r.term.clock(), r.input);
  ASSERT_TRUE(loop.ask({"\x1b[6n", 400ms, matchCursorReport}));
  const auto asked = r.term.clock().now();
  r.term.type("x", 1s);
  r.term.type("\x1b[3;7Ry", 1s);
  r.drain(loop);
  ASSERT_EQ(r.events[0].kind, Event::Kind::Reply);
  EXPECT_FALSE(r.events[0].reply);
  EXPECT_EQ(r.keys(), "Char(x) Char(y) ");
  EXPECT_GE(r.term.clock().now() - asked, 2s);
  // The next form's loop takes nothing more out: the late reply was taken once.
  EXPECT_FALSE(r.input.overdue.expecting());
}

TEST(EventLoop, AnAnswerToAQuestionOfAnEarlierLoopIsNotTyped) {
  LoopRun r;
  r.term.answerCursorQuestions(false);
  {
    EventLoop first(r.term, r.term.clock(), r.input);
    ASSERT_TRUE(first.ask({"\x1b[6n", 400ms, matchCursorReport}));
  }
  EventLoop second(r.term, r.term.clock(), r.input);
  r.term.type("a\x1b[3;7Rb");
  r.drain(second);
  EXPECT_EQ(r.keys(), "Char(a) Char(b) ");
}

TEST(EventLoop, IdleWorkRunsInSlicesBetweenKeys) {
  LoopRun r;
  EventLoop loop(r.term, r.term.clock(), r.input);
  std::string order;
  int slices = 3;
  // Each slice takes 5 ms; "b" comes 8 ms after "a".
  loop.setIdle([&] {
    order += "w";
    r.term.clock().advance(5ms);
    return --slices > 0;
  });
  r.term.type("a");
  r.term.type("b", 8ms);
  while (true) {
    auto e = loop.next();
    ASSERT_TRUE(e);
    if (e->kind == Event::Kind::End) break;
    if (e->kind == Event::Kind::Key) order += e->key.text;
  }
  // A key read is handled before the next slice; once done, the work stops.
  EXPECT_EQ(order, "awwbw");
}

TEST(EventLoop, TimersAndTheEscTimeoutGoByTheLoopsClock) {
  LoopRun r;
  EventLoop loop(r.term, r.term.clock(), r.input);
  const auto start = r.term.clock().now();
  loop.setTimer(1s);
  r.term.type("\x1b", 100ms);
  r.drain(loop);
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[0].kind, Event::Kind::Key);
  EXPECT_EQ(keyName(r.events[0].key), "Esc");
  EXPECT_EQ(r.events[1].kind, Event::Kind::Timer);
  EXPECT_EQ(r.term.clock().now() - start, 1s);
}

}  // namespace
}  // namespace keyloom::tui
