#pragma once

// What every question of a form is to the form around it: a state machine fed keys that draws
// itself as lines for a given room, and asks plainly when there is no terminal. A field knows
// nothing of the terminal or of the loop that runs it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tui/drawing/frame.h"
#include "tui/drawing/picture_source.h"
#include "tui/drawing/style.h"

namespace keyloom::tui {

struct Key;
class LineReader;

// Tag of the error a Ctrl+C (or end of input in line mode) gives; its message is "user aborted".
inline constexpr std::string_view kAbortTag = "user aborted";
Error abortError();
bool isAbort(const Error& e);
// Tag of the error a form that may go back ends with when the user asks to (Esc with nothing
// else to do, or a lone "<" in line mode): the question before it is asked again.
inline constexpr std::string_view kBackTag = "go back";
Error backError();
bool isBack(const Error& e);
// Tag of the error an answer read from a file or a pipe ends the form with when the question
// does not accept it: nobody is there to answer again, so the run must not ask forever.
// Its message: answer "y" to "Pick a key slot": not an option: ...
inline constexpr std::string_view kRefusedTag = "answer refused";
Error refusedError(std::string_view question, std::string_view answer, std::string_view reason);
bool isRefused(const Error& e);

// The room a field is laid out in, and what it may use when it draws itself.
struct RenderContext {
  int width = 80;                           // columns of the terminal
  int height = 24;                          // rows this field may take
  ColorDepth colors = ColorDepth::None;     // bold, dim and reverse are always used
  const PictureSource* pictures = nullptr;  // none: no pictures
  bool operator==(const RenderContext&) const = default;
};

class Field {
 public:
  enum class Reply {
    Ignored,  // not a key of this field
    Changed,  // state changed: redraw
    Confirm,  // the field is answered: go on to the next one
  };
  virtual ~Field() = default;
  // The room the field has from now on: told when the window changes size and when the fields
  // around it change what they take, never while drawing. Keys that depend on the room (a
  // page of a list) use the last room told.
  virtual void layout(const RenderContext& ctx) = 0;
  virtual Reply onKey(const Key& key) = 0;
  // Lines, not yet cut to the width; `focused` is the field that gets the keys. Changes
  // nothing: the same state and room give the same lines.
  virtual std::vector<std::string> render(const RenderContext& ctx, bool focused) const = 0;
  // The lines of render() with the picture boxes placed on them. A field that shows pictures
  // draws here, once, and its render() gives these lines.
  virtual Frame frame(const RenderContext& ctx, bool focused) const {
    return {render(ctx, focused), {}};
  }
  // The short key hint shown under the form while this field has the focus.
  virtual std::string help() const = 0;
  // Whether Esc does something of this field's own now (clears a filter), so the form's help
  // line does not offer it for going back.
  virtual bool takesEscape() const { return false; }
  // How long after the key just handled the field wants onTimer(), if no other key comes
  // first (the pause that ends a typed number).
  virtual std::optional<std::chrono::milliseconds> timer() const { return std::nullopt; }
  virtual Reply onTimer() { return Reply::Ignored; }
  // Line mode: print the question on `out`, read the answer from `in`.
  virtual Status ask(LineReader& in, int out) = 0;
};

template <class T>
struct Option {
  std::string label;
  T value;
};

}  // namespace keyloom::tui
