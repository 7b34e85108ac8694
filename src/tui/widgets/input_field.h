#pragma once

// A one-line text input: the field behind Input. Editing keys are those of a shell's line
// editor; the text scrolls sideways to keep the cursor in view.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tui/widgets/field.h"

namespace keyloom::tui {

class InputField : public Field {
 public:
  InputField(std::string title, std::string placeholder, std::string& bound);
  void layout(const RenderContext& ctx) override;
  Reply onKey(const Key& key) override;
  std::vector<std::string> render(const RenderContext& ctx, bool focused) const override;
  std::string help() const override;
  Status ask(LineReader& in, int out) override;

  // A value the input takes at one key (Ctrl+R), which the help line then names: what the
  // setting being asked for holds now. Without one, the key does nothing and is not shown.
  void offerCurrent(std::string value);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }  // a byte offset on a character boundary

 private:
  void set(std::string text, std::size_t cursor);
  // The first column shown in `room` columns: the last one shown, moved only as far as the
  // cursor cell needs.
  int scrollFor(int room) const;

  std::string title_;
  std::string placeholder_;
  std::string& bound_;
  std::optional<std::string> current_;
  std::string text_;
  std::size_t cursor_ = 0;
  int room_ = 78;   // columns for the text, from the last layout
  int scroll_ = 0;  // first column shown
};

}  // namespace keyloom::tui
