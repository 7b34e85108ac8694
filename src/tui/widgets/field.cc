/*
 * Makes and recognises the abort and go-back errors, which are told apart by tag, not by message.
 */
#include "tui/widgets/field.h"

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

}  // namespace keyloom::tui
