#pragma once

// Forms: lists, text inputs and yes/no confirmations, drawn inline on standard error while
// keys are read from standard input; plain line-by-line questions when either is not a
// terminal. The layer knows nothing of the program's data.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace keyloom::tui {

// Tag of the error a Ctrl+C (or end of input in line mode) gives; its message is "user aborted".
inline constexpr std::string_view kAbortTag = "user aborted";
Error abortError();
bool isAbort(const Error& e);

class Field {
 public:
  virtual ~Field() = default;
  // Implementation details live in form.cc / fields.cc.
};

template <class T>
struct Option {
  std::string label;
  T value;
};

// A single-choice list bound to `bound`: the highlight starts on the first option whose value
// equals `bound` (else the first) and every move writes the highlighted value back.
std::unique_ptr<Field> Select(std::string title, std::vector<Option<std::int64_t>> options,
                              std::int64_t& bound);
std::unique_ptr<Field> Select(std::string title, std::vector<Option<std::string>> options,
                              std::string& bound);
// A one-line text input holding `bound` at the start, cursor after it.
std::unique_ptr<Field> Input(std::string title, std::string placeholder, std::string& bound);
// Yes/No, starting on `bound`.
std::unique_ptr<Field> Confirm(std::string title, bool& bound);

// One group of fields shown together; run() blocks until the last field is confirmed, or fails
// with abortError() on Ctrl+C, or with a terminal error.
class Form {
 public:
  explicit Form(std::vector<std::unique_ptr<Field>> fields);
  ~Form();
  Status run();

 private:
  std::vector<std::unique_ptr<Field>> fields_;
};

}  // namespace keyloom::tui
