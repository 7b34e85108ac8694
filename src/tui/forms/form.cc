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

// A terminal answers at once; the wait is for a slow link, and a terminal that never answers
// costs this much once, since it is not asked again.
constexpr std::chrono::milliseconds kCursorReportWait{400};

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
        if (resize_ && ev.query != 0 && ev.query == resize_->query) {
          return failed(answered(ev.reply));
        }
        return std::nullopt;
      case Event::Kind::Wake:
        // The terminal did not answer the pictures' probes in time.
        if (pictures_.asking()) {
          pictures_.answerTimeout();
          pictureChanged_ = true;
        }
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

  // The frame for the window as it is now. A resize whose signal has not come yet is taken
  // first, so that no frame is drawn for a size the window no longer has; while the terminal
  // is asked where the cursor went, nothing is drawn.
  Status draw(std::string prefix = {}) {
    if (const Size now = term_.size(); now != model_.size()) {
      if (!prefix.empty()) {
        if (auto st = term_.write(prefix); !st) return st;
      }
      return resized(now);
    }
    if (resize_) return prefix.empty() ? Status{} : term_.write(prefix);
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
      loop_.wakeAt(session_.clock().now() + Pictures::kAnswerWait);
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

  // The window changed size: the form is erased from where it now begins and drawn again. How
  // far above the cursor that is depends on the kind of terminal, learnt once per session from
  // where a resize took the cursor.
  Status resized(Size size) {
    model_.resize(size);
    if (screen_.rows() == 0) return draw();
    if (!resize_) {
      if (auto st = term_.write(pictures_.clear(screen_)); !st) return st;
    }
    if (!resize_) resize_ = PendingResize{0, screen_.parked(), size.cols};
    resize_->narrowest = std::min(resize_->narrowest, size.cols);
    TerminalFacts& facts = session_.facts();
    if (facts.reflow != Reflow::Unknown || facts.answersCursor == false) return redrawAfterResize();
    if (resize_->query != 0) return {};  // the answer tells where the cursor is now
    auto id = loop_.ask({"\x1b[6n", kCursorReportWait, matchCursorReport});
    if (!id) return fail(id.error());
    resize_->query = *id;
    return {};
  }

  Status answered(const std::optional<std::string>& reply) {
    TerminalFacts& facts = session_.facts();
    auto report = reply ? parseCursorReport(*reply) : std::nullopt;
    facts.answersCursor = report.has_value();
    if (report) {
      const Reflow seen =
          reflowFromColumn(resize_->parked, model_.size().cols, resize_->narrowest, report->col);
      if (seen != Reflow::Unknown) facts.reflow = seen;
    }
    return redrawAfterResize();
  }

  Status redrawAfterResize() { return draw(eraseAfterResize()); }

  // Bytes that erase the form after a resize. Until a terminal has shown its kind, its rows
  // are taken as cut: nothing above the form is erased on a guess.
  std::string eraseAfterResize() {
    const Reflow how = session_.facts().reflow == Reflow::Rewraps ? Reflow::Rewraps : Reflow::Cuts;
    const CursorPlace at =
        placeAfterResize(resize_->parked, model_.size().cols, resize_->narrowest, how);
    resize_.reset();
    return screen_.restartAbove(at.rowsBelowFirst);
  }

  // Bytes that erase the form and its pictures, wherever the window's size left it.
  std::string erase() {
    if (resize_) return eraseAfterResize();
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
    Status erased = term_.write(erase());
    session_.closeTerminal();
    if (st && !erased) return erased;
    return st;
  }

  // A resize whose erase waits for the terminal to say where the cursor went.
  struct PendingResize {
    int query = 0;
    Parked parked;
    int narrowest = 0;
  };

  Session& session_;
  TerminalIo& term_;
  FormModel& model_;
  EventLoop loop_;
  Pictures& pictures_;
  ReplyFilter replies_;
  bool pictureChanged_ = false;
  Screen screen_;
  std::optional<PendingResize> resize_;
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
