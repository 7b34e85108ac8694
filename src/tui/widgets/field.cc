/*
 * Makes and recognises the errors that end a form by abort, by going back or by a refused answer;
 * they are told apart by tag, so the message wording can change freely.
 */
#include "tui/widgets/field.h"

#include <fmt/format.h>

#include "base/quote.h"

namespace keyloom::tui {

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

Error refusedError(std::string_view question, std::string_view answer, std::string_view reason) {
  return Error::tagged(kRefusedTag,
                       fmt::format("answer {} to {}: {}", quote(answer), quote(question), reason));
}

bool isRefused(const Error& e) {
  return e.hasTag(kRefusedTag);
}

}  // namespace keyloom::tui
