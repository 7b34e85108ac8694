#pragma once

// The one loop a form runs in. Everything that happens to a form is an event of it: a key, a
// resize, a stop and a continue, a signal that ends the process, the reply to a question sent
// to the terminal (or its deadline passing), the timer a field asked for, the end of input.
// Every wait is a deadline of the loop, on one clock; nothing waits inside an event.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "tui/terminal/clock.h"
#include "tui/terminal/keys.h"
#include "tui/terminal/replies.h"
#include "tui/terminal/size.h"

namespace keyloom::tui {

class TerminalIo;

// How long an Esc waits for the rest of a sequence, and a reply cut between reads for its
// end. Terminals send a sequence in one burst, but over a slow link the burst may arrive in
// pieces.
inline constexpr std::chrono::milliseconds kEscTimeout{50};

// What the loop keeps from one form to the next: the keys typed ahead of a form belong to it,
// as they would had they stayed in the terminal's buffer, and a reply that comes after its
// question was given up on is still not typed.
struct InputState {
  KeyDecoder decoder;
  std::string unread;     // bytes read and not decoded yet
  std::deque<Key> keys;   // decoded and not handled yet
  ReplySplitter overdue;  // replies whose deadline passed
  int nextQuery = 1;
};

struct Event {
  enum class Kind {
    Key,
    Resize,    // `size` is the new one
    Suspend,   // Ctrl+Z from outside the keys (SIGTSTP)
    Continue,  // continued after someone else stopped the process
    Quit,      // a signal that ends the process: `signal`
    Reply,     // to question `query`: `reply`, or nothing when its deadline passed; query 0: the
               // input filter took a reply that changes something
    Timer,
    Wake,  // the time set by wakeAt() came
    Idle,  // a slice of the idle work was done
    End,   // no more input
  };
  Kind kind = Kind::End;
  Key key;
  Size size;
  int signal = 0;
  int query = 0;
  std::optional<std::string> reply;
};

class EventLoop {
 public:
  EventLoop(TerminalIo& term, const Clock& clock, InputState& input);
  // Questions still waiting for their answer are left to the loops that come next: the
  // answers are taken out of their input.
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // A question to the terminal: `bytes` go out now, and the reply that `match` recognises
  // comes back as an Event::Reply with the id returned, or an empty one once `wait` has
  // passed. A reply that comes later still is taken out of the input unseen.
  struct Query {
    std::string bytes;
    std::chrono::milliseconds wait{400};
    ReplyMatcher match;
  };
  Result<int> ask(Query query);
  bool asking() const { return !pending_.empty(); }

  // An Event::Timer this long from now (nothing: none), replacing the one set before.
  void setTimer(std::optional<std::chrono::milliseconds> after);

  // Work done in slices while no event is ready (a picture decoded): `step` does one slice and
  // tells whether more remain. Keys are read between slices, never held up by more than one.
  void setIdle(std::function<bool()> step) { idle_ = std::move(step); }

  // An Event::Wake at `at` (nothing: none), replacing the one set before.
  void wakeAt(std::optional<Clock::Time> at) { wake_ = at; }

  // What the bytes read pass through first: replies to questions asked outside the loop's own
  // (the pictures' probes) are taken out there. `feed` hands on the typed bytes and tells
  // whether a reply taken changes something; a reply cut between reads is held, and given
  // back by `flush` as typed once nothing more came within the Esc timeout.
  struct InputFilter {
    struct Fed {
      std::string typed;
      bool changed = false;
    };
    std::function<Fed(std::string_view)> feed;
    std::function<bool()> waiting;
    std::function<std::string()> flush;
  };
  void setFilter(InputFilter filter) { filter_ = std::move(filter); }

  Result<Event> next();

  // Once the form has ended, before the terminal goes back to how it was (where its echo would
  // show an answer arriving as if typed): reads while `more` says answers are on their way, at
  // most until `until`, and while a reply cut between reads waits for its end. What is typed
  // meanwhile stays for the next form. Replies come back as events, and a signal that ends the
  // process stops the wait. The loop's own questions are not waited for: a terminal that does
  // not know one never answers it (their late answers are taken out of later forms' input).
  struct Answers {
    std::vector<Event> replies;
    std::optional<int> signal;
  };
  Result<Answers> awaitAnswers(const std::function<bool()>& more, std::optional<Clock::Time> until);

 private:
  std::optional<Clock::Time> earliestDeadline() const;
  std::optional<Event> due(Clock::Time now);
  void take(std::string_view bytes, bool filtered = true);
  bool decodeOne();

  TerminalIo& term_;
  const Clock& clock_;
  InputState& in_;
  struct Pending {
    int id;
    Clock::Time deadline;
    ReplyMatcher match;
  };
  std::vector<Pending> pending_;
  ReplySplitter replies_;
  std::deque<Event> ready_;
  std::optional<Clock::Time> timer_;
  std::optional<Clock::Time> wake_;
  InputFilter filter_;
  std::optional<Clock::Time> lastInput_;
  std::function<bool()> idle_;
  bool ended_ = false;
};

}  // namespace keyloom::tui
