/*
 * Merges terminal input, signals and deadlines into one stream of events, handed out one per call.
 * Bytes read pass through the input filter, then the matchers of this loop's own questions, then
 * those of questions already given up on; what remains queues as unread bytes and is decoded into
 * keys. next() hands out what is ready, lets due() settle what has expired, and only then reads,
 * at most until the earliest deadline. The input state outlives the loop, so the destructor passes
 * unanswered questions on through it.
 */
#include "tui/forms/event_loop.h"

#include <signal.h>

#include <algorithm>
#include <utility>

#include "tui/terminal/terminal_io.h"

namespace keyloom::tui {

EventLoop::EventLoop(TerminalIo& term, const Clock& clock, InputState& input)
    : term_(term), clock_(clock), in_(input) {
  // What a form before this one left unfinished waits as if it had just been typed.
  if (in_.decoder.waiting() || in_.overdue.holding()) lastInput_ = clock_.now();
}

EventLoop::~EventLoop() {
  // The matchers move over before the held bytes are fed, so that a reply cut in half is
  // recognised by the splitter that will see its other half.
  for (Pending& p : pending_) in_.overdue.expect(p.id, std::move(p.match));
  std::string held = replies_.flush();
  if (!held.empty()) in_.unread.insert(0, in_.overdue.feed(held).keys);
}

Result<int> EventLoop::ask(Query query) {
  // Ids are counted in the shared input state, so a later form's question never repeats one; they
  // start at 1, which leaves 0 to mark the filter's events. A failed write uses up an id but
  // registers nothing.
  const int id = in_.nextQuery++;
  if (auto st = term_.write(query.bytes); !st) return fail(st.error());
  replies_.expect(id, query.match);
  pending_.push_back({id, clock_.now() + query.wait, std::move(query.match)});
  return id;
}

void EventLoop::setTimer(std::optional<std::chrono::milliseconds> after) {
  timer_.reset();
  if (after) timer_ = clock_.now() + *after;
}

// Bytes go to the key decoder one at a time, so that what follows the key that ends a form is
// left for the next one.
bool EventLoop::decodeOne() {
  if (in_.unread.empty()) return false;
  const std::string byte(1, in_.unread.front());
  in_.unread.erase(0, 1);
  for (Key& k : in_.decoder.feed(byte)) in_.keys.push_back(std::move(k));
  return true;
}

// `filtered` is false for bytes the filter itself gave back: fed to it again, they could be held
// as the start of a reply once more.
void EventLoop::take(std::string_view bytes, bool filtered) {
  std::string keys(bytes);
  if (filtered && filter_.feed) {
    InputFilter::Fed fed = filter_.feed(keys);
    keys = std::move(fed.typed);
    if (fed.changed) {
      Event e;
      e.kind = Event::Kind::Reply;
      ready_.push_back(std::move(e));
    }
  }
  if (replies_.expecting() || replies_.holding()) {
    ReplySplitter::Split split = replies_.feed(keys);
    keys = std::move(split.keys);
    for (auto& [id, text] : split.replies) {
      // An answered question loses its deadline here, or due() would report it a second time with
      // an empty reply.
      std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
      Event e;
      e.kind = Event::Kind::Reply;
      e.query = id;
      e.reply = std::move(text);
      ready_.push_back(std::move(e));
    }
  }
  if (in_.overdue.expecting() || in_.overdue.holding()) keys = in_.overdue.feed(keys).keys;
  in_.unread += keys;
}

std::optional<Clock::Time> EventLoop::earliestDeadline() const {
  std::optional<Clock::Time> at;
  auto consider = [&](Clock::Time t) {
    if (!at || t < *at) at = t;
  };
  const bool filterHolds = filter_.waiting && filter_.waiting();
  // The time of the last input counts only while something is held. Otherwise it would soon lie in
  // the past, and next(), which does not read when a deadline has passed, would spin.
  if (lastInput_ &&
      (in_.decoder.waiting() || replies_.holding() || in_.overdue.holding() || filterHolds)) {
    consider(*lastInput_ + kEscTimeout);
  }
  for (const Pending& p : pending_) consider(p.deadline);
  if (timer_) consider(*timer_);
  if (wake_) consider(*wake_);
  return at;
}

// Settles one expired thing per call. An empty result may still mean that held bytes were released
// or keys added, which next() has to check for itself.
std::optional<Event> EventLoop::due(Clock::Time now) {
  const bool quiet = lastInput_ && now >= *lastInput_ + kEscTimeout;
  if (quiet && filter_.waiting && filter_.waiting()) {
    // Through the loop's own splitting, as if just read.
    take(filter_.flush(), false);
    return std::nullopt;
  }
  if (quiet && (replies_.holding() || in_.overdue.holding())) {
    // The start of a reply that never ended: typed bytes after all.
    std::string held = replies_.flush();
    if (in_.overdue.holding() || in_.overdue.expecting()) {
      // What this loop held goes through the overdue splitter before that one is flushed, so that
      // it can still complete a late reply whose start is held there.
      std::string rest = in_.overdue.feed(held).keys;
      held = std::move(rest) + in_.overdue.flush();
    }
    in_.unread += held;
    return std::nullopt;
  }
  // Unread bytes may hold the rest of the sequence, so the decoder is timed out only once they are
  // used up.
  if (quiet && in_.unread.empty() && in_.decoder.waiting()) {
    for (Key& k : in_.decoder.timeout()) in_.keys.push_back(std::move(k));
    return std::nullopt;
  }
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->deadline > now) continue;
    // Still taken out of the input when it comes, by the loops of later forms too.
    replies_.forget(it->id);
    in_.overdue.expect(it->id, std::move(it->match));
    Event e;
    e.kind = Event::Kind::Reply;
    e.query = it->id;
    pending_.erase(it);
    return e;
  }
  if (wake_ && *wake_ <= now) {
    wake_.reset();
    Event e;
    e.kind = Event::Kind::Wake;
    return e;
  }
  if (timer_ && *timer_ <= now) {
    timer_.reset();
    Event e;
    e.kind = Event::Kind::Timer;
    return e;
  }
  return std::nullopt;
}

Result<Event> EventLoop::next() {
  while (true) {
    if (!ready_.empty()) {
      Event e = std::move(ready_.front());
      ready_.pop_front();
      return e;
    }
    if (!in_.keys.empty()) {
      Event e;
      e.kind = Event::Kind::Key;
      e.key = std::move(in_.keys.front());
      in_.keys.pop_front();
      return e;
    }
    if (decodeOne()) continue;
    if (ended_) {
      Event e;
      e.kind = Event::Kind::End;
      return e;
    }
    const Clock::Time now = clock_.now();
    // Both queues are empty by now, so any growth comes from due(). If a lone Esc times out into
    // one key, the sum goes from 0 to 1 and the next round hands that key out instead of blocking
    // in a read.
    const std::size_t before = in_.keys.size() + in_.unread.size();
    if (auto e = due(now)) return *e;
    if (in_.keys.size() + in_.unread.size() != before) continue;

    std::optional<Clock::Time> deadline = earliestDeadline();
    if (deadline && *deadline <= now) continue;
    // Work in slices: look for input without waiting, and do a slice when there is none.
    if (idle_) deadline = now;
    auto input = term_.read(deadline);
    if (!input) return fail(input.error());
    Event e;
    switch (input->kind) {
      case TerminalIo::Input::Kind::Bytes:
        lastInput_ = clock_.now();
        take(input->bytes);
        continue;
      case TerminalIo::Input::Kind::Timeout:
        if (!idle_) continue;
        // The step is dropped once it reports nothing left, but that last slice still gives an
        // Idle event, so the caller can act on the finished work.
        if (!idle_()) idle_ = nullptr;
        e.kind = Event::Kind::Idle;
        return e;
      case TerminalIo::Input::Kind::End:
        // What was left unfinished is all there is.
        if (filter_.flush) in_.unread += filter_.flush();
        in_.unread += replies_.flush();
        while (decodeOne()) {
        }
        for (Key& k : in_.decoder.timeout()) in_.keys.push_back(std::move(k));
        // Set only after everything left is decoded: the next rounds hand out those keys first,
        // and every later call gives End without reading again.
        ended_ = true;
        continue;
      case TerminalIo::Input::Kind::Signal:
        switch (input->signal) {
          case SIGWINCH:
            e.kind = Event::Kind::Resize;
            e.size = term_.size();
            return e;
          case SIGTSTP:
            e.kind = Event::Kind::Suspend;
            return e;
          case SIGCONT:
            e.kind = Event::Kind::Continue;
            return e;
          default:
            e.kind = Event::Kind::Quit;
            e.signal = input->signal;
            return e;
        }
    }
  }
}

Result<EventLoop::Answers> EventLoop::awaitAnswers(const std::function<bool()>& more,
                                                   std::optional<Clock::Time> until) {
  Answers got;
  auto keepReplies = [&] {
    for (Event& e : ready_) {
      if (e.kind == Event::Kind::Reply) got.replies.push_back(std::move(e));
    }
    ready_.clear();
  };
  while (!ended_) {
    keepReplies();
    const Clock::Time now = clock_.now();
    std::optional<Clock::Time> deadline;
    auto wait = [&](Clock::Time t) {
      // Keeps the later of the two waits, unlike earliestDeadline(). With `until` 300 ms ahead and
      // half a reply read 20 ms ago (30 ms left), it waits 300 ms; once `more` turns false, only
      // the 30 ms count.
      if (t > now && (!deadline || t > *deadline)) deadline = t;
    };
    if (until && more && more()) wait(*until);
    // An answer cut between reads is waited for as the loop would.
    const bool holds = replies_.holding() || (filter_.waiting && filter_.waiting());
    if (holds && lastInput_) wait(*lastInput_ + kEscTimeout);
    if (!deadline) break;
    auto input = term_.read(deadline);
    if (!input) return fail(input.error());
    if (input->kind == TerminalIo::Input::Kind::Bytes) {
      lastInput_ = clock_.now();
      // Typed bytes end up in the unread queue and are not decoded here, which leaves them to the
      // next form.
      take(input->bytes);
      continue;
    }
    if (input->kind == TerminalIo::Input::Kind::Signal) {
      const int sig = input->signal;
      if (sig == SIGWINCH || sig == SIGTSTP || sig == SIGCONT) continue;
      got.signal = sig;
    }
    break;
  }
  keepReplies();
  return got;
}

}  // namespace keyloom::tui
