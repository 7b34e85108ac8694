#include "tui/forms/form.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/file.h"
#include "tui/drawing/screen.h"
#include "tui/drawing/style.h"
#include "tui/forms/form_model.h"
#include "tui/forms/line_mode.h"
#include "tui/terminal/keys.h"
#include "tui/terminal/resize.h"
#include "tui/terminal/terminal.h"
#include "tui/widgets/fields.h"

namespace keyloom::tui {
namespace {

// How long an Esc waits for the rest of a sequence. Terminals send a sequence in one burst,
// but over a slow link the burst may arrive in pieces.
constexpr int kEscTimeoutMs = 50;

Status runLines(const std::vector<std::unique_ptr<Field>>& fields, int in, int out, bool back) {
  LineReader reader(in);
  reader.acceptBack(back);
  for (const auto& f : fields) {
    if (auto st = f->ask(reader, out); !st) {
      // Whatever is printed next (the abort's message) starts on a line of its own.
      if (reader.interrupted()) (void)writeAll(out, "\n");
      return st;
    }
  }
  return {};
}

Status runTerminal(const std::vector<std::unique_ptr<Field>>& fields, Session& session, bool back) {
  std::vector<Field*> raw;
  for (const auto& f : fields) raw.push_back(f.get());
  FormModel model(std::move(raw), back);
  Screen screen;
  ResizeEraser resized;
  KeyDecoder decoder;
  Session::Typeahead& typeahead = session.typeahead();

  auto opened = Terminal::open(session.in(), session.out());
  if (!opened) return fail(opened.error());
  Terminal& term = **opened;

  // `prefix` goes out in the same write as the frame. A whole frame leaves the cursor at the
  // right edge, where its place after a resize tells whether the terminal rewrapped the rows.
  auto draw = [&](std::string prefix = {}, bool whole = false) -> Status {
    const Size size = term.size();
    prefix += screen.update(model.render(size, session.colors()));
    if (whole) prefix += screen.parkRight(size.cols);
    resized.drawnAt(size.cols);
    if (prefix.empty()) return {};
    return term.write(prefix);
  };
  auto finish = [&](Status st) -> Status {
    Status erased = term.write(screen.erase());
    term.restore();
    if (st && !erased) return erased;
    return st;
  };
  auto suspend = [&]() -> Status {
    if (auto st = term.write(screen.erase()); !st) return st;
    if (auto st = term.suspend(); !st) return st;
    return draw();
  };

  // A value once the key has ended the form.
  auto onKey = [&](const Key& k) -> std::optional<Status> {
    switch (model.handle(k)) {
      case FormModel::Outcome::Continue:
        return std::nullopt;
      case FormModel::Outcome::Suspend:
        if (auto st = suspend(); !st) return finish(st);
        return std::nullopt;
      case FormModel::Outcome::Done:
        return finish({});
      case FormModel::Outcome::Abort:
        return finish(fail(abortError()));
      case FormModel::Outcome::Back:
        return finish(fail(backError()));
    }
    return std::nullopt;
  };
  // Bytes go in one at a time, so that what follows the key that ends the form is kept.
  auto feed = [&](std::string_view bytes) -> std::optional<Status> {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      for (const Key& k : decoder.feed(bytes.substr(i, 1))) {
        if (auto end = onKey(k)) {
          typeahead.afterCR = decoder.afterCR();
          typeahead.bytes = decoder.takePending();
          typeahead.bytes.append(bytes.substr(i + 1));
          return end;
        }
      }
    }
    return std::nullopt;
  };

  decoder.setAfterCR(std::exchange(typeahead.afterCR, false));
  if (!typeahead.bytes.empty()) {
    if (auto end = feed(std::exchange(typeahead.bytes, {}))) return *end;
  }
  if (auto st = draw({}, true); !st) return finish(st);
  while (true) {
    auto ev = term.next(decoder.waiting() ? kEscTimeoutMs : -1);
    if (!ev) return finish(fail(ev.error()));
    switch (ev->kind) {
      case Terminal::Event::Kind::Input:
        if (auto end = feed(resized.input(ev->bytes))) return *end;
        break;
      case Terminal::Event::Kind::Timeout:
        for (const Key& k : decoder.timeout()) {
          if (auto end = onKey(k)) return *end;
        }
        break;
      case Terminal::Event::Kind::End:
        return finish(fail("read terminal: end of input"));
      case Terminal::Event::Kind::Signal:
        switch (ev->signal) {
          case SIGWINCH: {
            // Redrawn from the first row: the old rows may no longer match the new width.
            std::string typed;
            auto erased = resized.erase(term, screen, typed);
            if (!erased) return finish(fail(erased.error()));
            if (auto st = draw(std::move(*erased), true); !st) return finish(st);
            if (auto end = feed(typed)) return *end;
            continue;
          }
          case SIGCONT:
            // Continued after someone else stopped us: the terminal may have been reset.
            if (auto st = term.reenter(); !st) return finish(st);
            if (auto st = draw(screen.erase()); !st) return finish(st);
            continue;
          case SIGTSTP:
            if (auto st = suspend(); !st) return finish(st);
            continue;
          default:
            (void)term.write(screen.erase());
            term.dieBy(ev->signal);
        }
    }
    // A key that changed nothing (or bytes that made no key) leaves the frame as it is.
    if (!model.needsRedraw()) continue;
    if (auto st = draw(); !st) return finish(st);
  }
}

}  // namespace

Error abortError() {
  return Error::tagged(kAbortTag, "user aborted");
}

bool isAbort(const Error& e) {
  return e.hasTag(kAbortTag);
}

Error backError() {
  return Error::tagged(kBackTag, "go back");
}

bool isBack(const Error& e) {
  return e.hasTag(kBackTag);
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
