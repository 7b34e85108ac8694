#include "tui/forms/form.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "base/file.h"
#include "tui/drawing/screen.h"
#include "tui/drawing/style.h"
#include "tui/forms/form_model.h"
#include "tui/forms/line_mode.h"
#include "tui/forms/pictures.h"
#include "tui/terminal/keys.h"
#include "tui/terminal/reply_filter.h"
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
  ReplyFilter replies;
  Session::Typeahead& typeahead = session.typeahead();
  Pictures& pictures = session.pictures();
  model.setPictures(&pictures);
  // When the terminal's answer to the picture queries is given up on.
  std::chrono::steady_clock::time_point answerBy{};

  auto opened = Terminal::open(session.in(), session.out());
  if (!opened) return fail(opened.error());
  Terminal& term = **opened;

  // `prefix` goes out in the same write as the frame. A whole frame leaves the cursor at the
  // right edge, where its place after a resize tells whether the terminal rewrapped the rows.
  auto draw = [&](std::string prefix = {}, bool whole = false) -> Status {
    const Size size = term.size();
    std::vector<std::string> lines = model.render(size, session.colors());
    prefix += pictures.beforeUpdate(lines, size.cols, screen);
    const std::string text = screen.update(lines);
    // Rows cleared or moved may have taken a picture in the cells with them.
    const bool rewritten =
        text.find("\x1b[K") != std::string::npos || text.find("\x1b[J") != std::string::npos ||
        text.find("\x1b[M") != std::string::npos || text.find("\x1b[L") != std::string::npos;
    prefix += text;
    prefix += pictures.afterUpdate(screen, rewritten);
    if (whole) prefix += screen.parkRight(size.cols);
    resized.drawnAt(size.cols);
    // Asked once, after a frame, when a picture was first wanted.
    if (std::string ask = pictures.queries(session.out(), screen); !ask.empty()) {
      prefix += ask;
      answerBy = std::chrono::steady_clock::now() + Pictures::kAnswerWait;
    }
    if (prefix.empty()) return {};
    return term.write(prefix);
  };
  auto finish = [&](Status st) -> Status {
    Status erased = term.write(pictures.clear(screen) + screen.erase());
    term.restore();
    if (st && !erased) return erased;
    return st;
  };
  auto suspend = [&]() -> Status {
    if (auto st = term.write(pictures.clear(screen) + screen.erase()); !st) return st;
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
  auto feedKeys = [&](std::string_view bytes) -> std::optional<Status> {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      for (const Key& k : decoder.feed(bytes.substr(i, 1))) {
        if (auto end = onKey(k)) {
          typeahead.afterCR = decoder.afterCR();
          typeahead.bytes = decoder.takePending();
          typeahead.bytes.append(bytes.substr(i + 1));
          typeahead.bytes.append(replies.flush());
          return end;
        }
      }
    }
    return std::nullopt;
  };
  // The terminal's answers are taken out before the keys are decoded.
  bool answered = false;
  auto feed = [&](std::string_view bytes) -> std::optional<Status> {
    ReplyFilter::Output out = replies.feed(bytes);
    for (const TerminalReply& r : out.replies) answered |= pictures.onReply(r);
    return feedKeys(out.typed);
  };

  decoder.setAfterCR(std::exchange(typeahead.afterCR, false));
  if (!typeahead.bytes.empty()) {
    if (auto end = feed(std::exchange(typeahead.bytes, {}))) return *end;
  }
  if (auto st = draw({}, true); !st) return finish(st);
  while (true) {
    // The shortest of: an Esc's wait, the terminal's answer, the next slice of a picture.
    int timeout = decoder.waiting() || replies.waiting() ? kEscTimeoutMs : -1;
    if (pictures.asking()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            answerBy - std::chrono::steady_clock::now())
                            .count();
      const int ms = static_cast<int>(std::max<long long>(0, left));
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    if (pictures.busy()) timeout = 0;
    auto ev = term.next(timeout);
    if (!ev) return finish(fail(ev.error()));
    bool redraw = false;
    switch (ev->kind) {
      case Terminal::Event::Kind::Input:
        if (auto end = feed(resized.input(ev->bytes))) return *end;
        break;
      case Terminal::Event::Kind::Timeout:
        if (replies.waiting()) {
          if (auto end = feedKeys(replies.flush())) return *end;
        }
        for (const Key& k : decoder.timeout()) {
          if (auto end = onKey(k)) return *end;
        }
        if (pictures.asking() && std::chrono::steady_clock::now() >= answerBy) {
          pictures.answerTimeout();
          redraw = true;
        }
        if (pictures.busy()) redraw |= pictures.step(Pictures::kSlice);
        break;
      case Terminal::Event::Kind::End:
        return finish(fail("read terminal: end of input"));
      case Terminal::Event::Kind::Signal:
        switch (ev->signal) {
          case SIGWINCH: {
            // Redrawn from the first row: the old rows may no longer match the new width.
            std::string typed;
            if (auto st = term.write(pictures.clear(screen)); !st) return finish(st);
            auto erased = resized.erase(term, screen, typed);
            if (!erased) return finish(fail(erased.error()));
            if (auto st = draw(std::move(*erased), true); !st) return finish(st);
            if (auto end = feed(typed)) return *end;
            continue;
          }
          case SIGCONT:
            // Continued after someone else stopped us: the terminal may have been reset.
            if (auto st = term.reenter(); !st) return finish(st);
            if (auto st = draw(pictures.clear(screen) + screen.erase()); !st) return finish(st);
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
    redraw |= std::exchange(answered, false);
    if (!model.needsRedraw() && !redraw) continue;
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
