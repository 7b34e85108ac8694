#pragma once

// Forms: lists, text inputs and yes/no confirmations, drawn inline while keys are read, or
// asked as plain line-by-line questions, as the session says. The layer knows nothing of the
// program's data.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tui/forms/session.h"
#include "tui/widgets/field.h"

namespace keyloom::tui {

// A single-choice list bound to `bound`: the highlight starts on the first option whose value
// equals `bound` (else the first) and every move writes the highlighted value back.
std::unique_ptr<Field> Select(std::string title, std::vector<Option<std::int64_t>> options,
                              std::int64_t& bound);
std::unique_ptr<Field> Select(std::string title, std::vector<Option<std::string>> options,
                              std::string& bound);
// How a list of numbers takes typed digits.
enum class Digits {
  Ignored,
  Jump,  // to the option with that number ("1" then "7" within a second: 17), as a key slot
};
std::unique_ptr<Field> Select(std::string title, std::vector<Option<std::int64_t>> options,
                              std::int64_t& bound, Digits digits);
// A one-line text input holding `bound` at the start, cursor after it.
std::unique_ptr<Field> Input(std::string title, std::string placeholder, std::string& bound);
// Yes/No, starting on `bound`.
std::unique_ptr<Field> Confirm(std::string title, bool& bound);

// One group of fields shown together; run() blocks until the last field is confirmed, or fails
// with abortError() on Ctrl+C, with backError() when the user goes back and the form allows
// it, or with a terminal error.
class Form {
 public:
  enum class Back { No, Allowed };
  explicit Form(std::vector<std::unique_ptr<Field>> fields, Back back = Back::No);
  ~Form();
  Form(Form&&) noexcept;
  Form& operator=(Form&&) noexcept;
  // Reads keys and draws as `session` says; keys typed after the last one stay in it.
  Status run(Session& session);

 private:
  std::vector<std::unique_ptr<Field>> fields_;
  Back back_ = Back::No;
};

}  // namespace keyloom::tui
