/*
 * Builds error values and searches their chains. wrap copies the cause's message but not its errno
 * or tag, so hasErrno and hasTag walk from the outermost error inward to find them.
 */
#include "base/error.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace keyloom {

Error Error::fromErrno(std::string_view op, int code) {
  std::string text = std::strerror(code);
  // System messages read as lower-case phrases, like the rest of the chain.
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) &&
      (text.size() < 2 || !std::isupper(static_cast<unsigned char>(text[1])))) {
    // Text starting with two capitals, as an abbreviation does, stays as it is.
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  Error e(op.empty() ? text : std::string(op) + ": " + text);
  e.errno_ = code;
  return e;
}

Error Error::tagged(std::string_view tag, std::string message) {
  Error e(std::move(message));
  e.tag_ = tag;
  return e;
}

Error Error::tagged(std::string_view tag, Error e) {
  e.tag_ = tag;
  return e;
}

Error Error::wrap(std::string_view context, Error cause) {
  Error e(std::string(context) + ": " + cause.message());
  // Moves `cause` away, so its message had to be read first.
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

bool Error::hasErrno(int code) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->errno_ == code) return true;
  }
  return false;
}

bool Error::hasTag(std::string_view tag) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // An untagged error matches nothing, not even a search for an empty tag.
    if (!e->tag_.empty() && e->tag_ == tag) return true;
  }
  return false;
}

bool Error::notExist() const {
  return hasErrno(ENOENT);
}

}  // namespace keyloom
