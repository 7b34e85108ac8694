#include "tui/forms/form.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/file.h"
#include "tui/drawing/screen.h"
#include "tui/drawing/style.h"
#include "tui/forms/event_loop.h"
#include "tui/forms/form_model.h"
#include "tui/forms/line_mode.h"
#include "tui/terminal/keys.h"
#include "tui/terminal/terminal.h"
#include "tui/terminal/terminal_io.h"
#include "tui/widgets/fields.h"

namespace keyloom::tui {
namespace {

Status runLines(const std::vector<std::unique_ptr<Field>>& fields, int in, int out) {
  LineReader reader(in);
  for (const auto& f : fields) {
    if (auto st = f->ask(reader, out); !st) {
      // Whatever is printed next (the abort's message) starts on a line of its own.
      if (reader.interrupted()) (void)writeAll(out, "\n");
      return st;
    }
  }
  return {};
}

// Draws the form on the session's terminal and feeds it the loop's events until a key ends it.
class Runner {
 public:
  Runner(Session& session, TerminalIo& term, FormModel& model)
      : session_(session),
        term_(term),
        model_(model),
        loop_(term, session.clock(), session.input()) {}

  Status run() {
    if (auto st = draw(); !st) return finish(st);
    while (true) {
      loop_.setTimer(model_.timer());
      auto ev = loop_.next();
      if (!ev) return finish(fail(ev.error()));
      std::optional<Status> end = onEvent(*ev);
      if (end) return finish(*end);
      if (!model_.needsRedraw()) continue;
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
        // Redrawn from the first row: the old rows may no longer match the new width.
        return failed(redraw(ev.size));
      case Event::Kind::Suspend:
        return failed(suspend());
      case Event::Kind::Continue:
        // Continued after someone else stopped us: the terminal may have been reset, and the
        // form is drawn again where the cursor is.
        if (auto st = term_.reenter(); !st) return st;
        return failed(redraw(term_.size()));
      case Event::Kind::Quit:
        (void)term_.write(screen_.erase());
        term_.dieBy(ev.signal);
        return fail(fmt::format("ended by signal {}", ev.signal));
      case Event::Kind::Reply:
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
    }
    return std::nullopt;
  }

  static std::optional<Status> failed(Status st) {
    if (st) return std::nullopt;
    return st;
  }

  // The frame for the window as it is now; a resize whose signal has not come yet is taken
  // first, so that no frame is drawn for a size the window no longer has.
  Status draw(std::string prefix = {}) {
    if (const Size now = term_.size(); now != model_.size()) {
      model_.resize(now);
      prefix += screen_.restart();
    }
    prefix += screen_.update(model_.render());
    model_.markDrawn();
    if (prefix.empty()) return {};
    return term_.write(prefix);
  }

  Status redraw(Size size) {
    model_.resize(size);
    return draw(screen_.restart());
  }

  Status suspend() {
    if (auto st = term_.write(screen_.erase()); !st) return st;
    if (auto st = term_.suspend(); !st) return st;
    return redraw(term_.size());
  }

  Status finish(Status st) {
    Status erased = term_.write(screen_.erase());
    session_.closeTerminal();
    if (st && !erased) return erased;
    return st;
  }

  Session& session_;
  TerminalIo& term_;
  FormModel& model_;
  EventLoop loop_;
  Screen screen_;
};

Status runTerminal(const std::vector<std::unique_ptr<Field>>& fields, Session& session) {
  std::vector<Field*> raw;
  for (const auto& f : fields) raw.push_back(f.get());
  auto term = session.openTerminal();
  if (!term) return fail(term.error());
  FormModel model(std::move(raw), (*term)->size(), session.colors());
  return Runner(session, **term, model).run();
}

}  // namespace

Error abortError() {
  return Error::tagged(kAbortTag, "user aborted");
}

bool isAbort(const Error& e) {
  return e.hasTag(kAbortTag);
}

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

Form::Form(std::vector<std::unique_ptr<Field>> fields) : fields_(std::move(fields)) {}
Form::~Form() = default;
Form::Form(Form&&) noexcept = default;
Form& Form::operator=(Form&&) noexcept = default;

Status Form::run(Session& session) {
  if (fields_.empty()) return {};
  if (session.mode() == Mode::Lines) return runLines(fields_, session.in(), session.out());
  return runTerminal(fields_, session);
}

}  // namespace keyloom::tui
