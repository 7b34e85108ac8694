#include "tui/forms/form.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "tui/drawing/screen.h"
#include "tui/drawing/style.h"
#include "tui/forms/event_loop.h"
#include "tui/forms/form_model.h"
#include "tui/forms/line_mode.h"
#include "tui/forms/pictures.h"
#include "tui/terminal/keys.h"
#include "tui/terminal/reflow.h"
#include "tui/terminal/replies.h"
#include "tui/terminal/reply_filter.h"
#include "tui/terminal/terminal.h"
#include "tui/terminal/terminal_io.h"
#include "tui/widgets/fields.h"

namespace keyloom::tui {
namespace {

// How long the window keeps one size before the form is drawn for it again: a window dragged
// to its size changes it many times, and a frame sent in between could reach the terminal at a
// size it no longer has, where its rows wrap and its moves go astray.
constexpr std::chrono::milliseconds kResizeSettle{80};
// A terminal answers at once; the wait is for a slow link. A later answer is taken out of the
// input unseen.
constexpr std::chrono::milliseconds kBackgroundWait{400};
// How long a form that ended waits for the pictures' probe to be answered.
constexpr std::chrono::milliseconds kAnswersAfterEnd{300};

// Draws the form on the session's terminal and feeds it the loop's events until a key ends it.
class Runner {
 public:
  Runner(Session& session, TerminalIo& term, FormModel& model)
      : session_(session),
        term_(term),
        model_(model),
        loop_(term, session.clock(), session.input()),
        pictures_(session.pictures()) {
    model_.setPictures(&pictures_);
    screen_.setRest(session.facts().rest);
    // The pictures' probes are answered outside the loop's own questions.
    loop_.setFilter({
        [this](std::string_view bytes) {
          ReplyFilter::Output out = replies_.feed(bytes);
          bool changed = false;
          for (const TerminalReply& r : out.replies) changed |= pictures_.onReply(r);
          return EventLoop::InputFilter::Fed{std::move(out.typed), changed};
        },
        [this] { return replies_.waiting(); },
        [this] { return replies_.flush(); },
    });
  }
  // Bytes held as the start of a reply belong to the next form's input.
  ~Runner() { session_.input().unread += replies_.flush(); }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  Status run() {
    if (auto st = draw(); !st) return finish(st);
    if (auto st = askBackground(); !st) return finish(st);
    while (true) {
      loop_.setTimer(model_.timer());
      auto ev = loop_.next();
      if (!ev) return finish(fail(ev.error()));
      std::optional<Status> end = onEvent(*ev);
      if (end) return finish(*end);
      if (!model_.needsRedraw() && !pictureChanged_) continue;
      if (auto st = draw(); !st) return finish(st);
    }
  }

 private:
  // A value once the event has ended the form.
  std::optional<Status> onEvent(const Event& ev) {
    switch (ev.kind) {
      case Event::Kind::Key:
        return onKey(ev.key);
      case Event::Kind::Timer:
        model_.onTimer();
        return std::nullopt;
      case Event::Kind::Resize:
        return failed(resized(ev.size));
      case Event::Kind::Suspend:
        return failed(suspend());
      case Event::Kind::Continue:
        // Continued after someone else stopped us: the terminal may have been reset, and the
        // form is drawn again from where it began.
        if (auto st = term_.reenter(); !st) return st;
        return failed(draw(erase()));
      case Event::Kind::Quit:
        (void)term_.write(erase());
        term_.dieBy(ev.signal);
        return fail(fmt::format("ended by signal {}", ev.signal));
      case Event::Kind::Reply:
        if (ev.query == 0) pictureChanged_ = true;
        if (ev.query != 0 && ev.query == session_.facts().backgroundQuery) {
          const auto shown = ev.reply ? parseBackgroundReport(*ev.reply) : std::nullopt;
          session_.facts().background = shown.value_or(Background::Unknown);
        }
        return std::nullopt;
      case Event::Kind::Wake:
        onWake();
        return std::nullopt;
      case Event::Kind::Idle:
        return std::nullopt;
      case Event::Kind::End:
        return fail("read terminal: end of input");
    }
    return std::nullopt;
  }

  std::optional<Status> onKey(const Key& k) {
    switch (model_.handle(k)) {
      case FormModel::Outcome::Continue:
        return std::nullopt;
      case FormModel::Outcome::Suspend:
        return failed(suspend());
      case FormModel::Outcome::Done:
        return Status{};
      case FormModel::Outcome::Abort:
        return fail(abortError());
      case FormModel::Outcome::Back:
        return fail(backError());
    }
    return std::nullopt;
  }

  static std::optional<Status> failed(Status st) {
    if (st) return std::nullopt;
    return st;
  }

  // Once a session, after its first frame: the terminal's background colour, which grids
  // printed later take where the environment does not tell it.
  Status askBackground() {
    TerminalFacts& facts = session_.facts();
    if (!facts.asksBackground || facts.backgroundQuery != 0) return {};
    auto id = loop_.ask({std::string(kBackgroundQuery), kBackgroundWait, matchBackgroundReport});
    if (!id) return fail(id.error());
    facts.backgroundQuery = *id;
    return {};
  }

  // The pictures' probe, which ends in a question every terminal answers, is answered before
  // the terminal is given back: between two forms its echo is on, and would show the answers on
  // the screen as if typed (a form ended right after its first picture was wanted).
  void awaitAnswers() {
    // A terminal that never answers holds up the end of a form (Ctrl+C too) no longer than
    // kAnswersAfterEnd, once; one on a slow link answers within it.
    std::optional<Clock::Time> until = pictures_.asking() ? picturesWake_ : std::nullopt;
    if (until) until = std::min(*until, session_.clock().now() + kAnswersAfterEnd);
    auto got = loop_.awaitAnswers([this] { return pictures_.asking(); }, until);
    if (!got) return;
    for (const Event& e : got->replies) (void)onEvent(e);
    if (got->signal) {
      Event quit;
      quit.kind = Event::Kind::Quit;
      quit.signal = *got->signal;
      (void)onEvent(quit);
    }
  }

  // The wake set for the pictures' answers and for a resize to settle, whichever comes first.
  void setWake() {
    if (!settleAt_ || !picturesWake_) return loop_.wakeAt(settleAt_ ? settleAt_ : picturesWake_);
    loop_.wakeAt(std::min(*settleAt_, *picturesWake_));
  }

  void onWake() {
    const Clock::Time now = session_.clock().now();
    // The window kept its size: the frame is drawn (the loop sees the model wants one).
    if (settleAt_ && now >= *settleAt_) settleAt_.reset();
    // The terminal did not answer the pictures' probes in time.
    if (picturesWake_ && now >= *picturesWake_) {
      picturesWake_.reset();
      if (pictures_.asking()) {
        pictures_.answerTimeout();
        pictureChanged_ = true;
      }
    }
    setWake();
  }

  // The frame for the window as it is now. A resize whose signal has not come yet is taken
  // first, so that no frame is drawn for a size the window no longer has; until the window
  // has kept its size a while, nothing is drawn.
  Status draw(std::string prefix = {}) {
    if (const Size now = term_.size(); now != model_.size()) {
      if (!prefix.empty()) {
        if (auto st = term_.write(prefix); !st) return st;
      }
      return resized(now);
    }
    if (settleAt_) return prefix.empty() ? Status{} : term_.write(prefix);
    // The boxes the frame placed are made ready after it; when that changed what one holds (a
    // picture met before, a file that cannot be shown), the frame is made again.
    Frame frame = model_.frame();
    for (int again = 0; again < 2 && pictures_.prepare(frame.pictures); ++again) {
      frame = model_.frame();
    }
    prefix += pictures_.beforeUpdate(frame, model_.size().cols, screen_);
    const std::string text = screen_.update(frame.lines, model_.size().cols);
    // Rows cleared or moved may have taken a picture in the cells with them.
    const bool rewritten =
        text.find("\x1b[K") != std::string::npos || text.find("\x1b[J") != std::string::npos ||
        text.find("\x1b[M") != std::string::npos || text.find("\x1b[L") != std::string::npos;
    prefix += text;
    prefix += pictures_.afterUpdate(screen_, rewritten);
    // Asked once, after a frame, when a picture was first wanted.
    if (std::string ask = pictures_.queries(session_.out(), screen_); !ask.empty()) {
      prefix += ask;
      picturesWake_ = session_.clock().now() + Pictures::kAnswerWait;
      setWake();
    }
    model_.markDrawn();
    pictureChanged_ = false;
    // A picture is decoded in slices between events, and drawn once done.
    if (pictures_.busy()) {
      loop_.setIdle([this] {
        pictureChanged_ |= pictures_.step(Pictures::kSlice);
        return pictures_.busy();
      });
    }
    if (prefix.empty()) return {};
    return term_.write(prefix);
  }

  // The window changed size: the form is erased at once from where the terminal's reflow took
  // it, and drawn again once the window keeps its new size. Erased, it leaves nothing for
  // further resizes to rewrap, and the cursor rests where its first row would be.
  Status resized(Size size) {
    model_.resize(size);
    settleAt_ = session_.clock().now() + kResizeSettle;
    setWake();
    if (screen_.rows() == 0) return {};
    std::string out = pictures_.clear(screen_);
    if (screen_.rest() == Rest::FirstRow) {
      // The cursor went along with the form's first row.
      out += screen_.restartAbove(0);
    } else {
      // Right below the form's last row, which the terminal rewrapped at its width now.
      const Parked parked = screen_.parked();
      const int cols = term_.size().cols;
      int up = 0;
      for (int w : parked.widths) up += rowsAfterRewrap(w, cols);
      out += screen_.restartAbove(up);
    }
    return term_.write(out);
  }

  // Bytes that erase the form and its pictures.
  std::string erase() {
    std::string out = pictures_.clear(screen_);
    return out + screen_.erase();
  }

  Status suspend() {
    if (auto st = term_.write(erase()); !st) return st;
    if (auto st = term_.suspend(); !st) return st;
    model_.resize(term_.size());
    return draw();
  }

  Status finish(Status st) {
    awaitAnswers();
    Status erased = term_.write(erase());
    session_.closeTerminal();
    if (st && !erased) return erased;
    return st;
  }

  Session& session_;
  TerminalIo& term_;
  FormModel& model_;
  EventLoop loop_;
  Pictures& pictures_;
  ReplyFilter replies_;
  bool pictureChanged_ = false;
  Screen screen_;
  std::optional<Clock::Time> settleAt_;      // a resize drawn once the window keeps its size
  std::optional<Clock::Time> picturesWake_;  // the end of the wait for the pictures' answers
};

Status runTerminal(const std::vector<std::unique_ptr<Field>>& fields, Session& session, bool back) {
  std::vector<Field*> raw;
  for (const auto& f : fields) raw.push_back(f.get());
  auto term = session.openTerminal();
  if (!term) return fail(term.error());
  FormModel model(std::move(raw), (*term)->size(), session.colors(), back);
  return Runner(session, **term, model).run();
}

}  // namespace

std::unique_ptr<Field> Select(std::string title, std::vector<Option<std::int64_t>> options,
                              std::int64_t& bound) {
  return makeSelectField(std::move(title), std::move(options), bound);
}

std::unique_ptr<Field> Select(std::string title, std::vector<Option<std::string>> options,
                              std::string& bound) {
  return makeSelectField(std::move(title), std::move(options), bound);
}

std::unique_ptr<Field> Input(std::string title, std::string placeholder, std::string& bound) {
  return std::make_unique<InputField>(std::move(title), std::move(placeholder), bound);
}

std::unique_ptr<Field> Select(std::string title, std::vector<Option<std::int64_t>> options,
                              std::int64_t& bound, Digits digits) {
  std::unique_ptr<SelectField> list = makeSelectField(std::move(title), std::move(options), bound);
  if (digits == Digits::Jump) list->jumpByDigits();
  return list;
}

std::unique_ptr<Field> Confirm(std::string title, bool& bound) {
  return std::make_unique<ConfirmField>(std::move(title), bound);
}

Form::Form(std::vector<std::unique_ptr<Field>> fields, Back back)
    : fields_(std::move(fields)), back_(back) {}
Form::~Form() = default;
Form::Form(Form&&) noexcept = default;
Form& Form::operator=(Form&&) noexcept = default;

Status Form::run(Session& session) {
  if (fields_.empty()) return {};
  const bool back = back_ == Back::Allowed;
  if (session.mode() == Mode::Lines) return runLines(fields_, session.in(), session.out(), back);
  return runTerminal(fields_, session, back);
}

}  // namespace keyloom::tui
