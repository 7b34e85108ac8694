#pragma once

// The program's failures as values: Error (a message that holds its causes, the cause itself,
// an errno kind or a tag to ask for), Result<T> and Status, and fail() to make them.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace keyloom {

// An error value: a message that already holds its causes ("load config: read config ...: ..."),
// the cause itself so callers can walk the chain, and an errno kind or a tag to ask for.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // "op: no such file or directory", kind `code`.
  static Error fromErrno(std::string_view op, int code);
  // A sentinel-like error recognised by its tag (a string literal with static storage).
  static Error tagged(std::string_view tag, std::string message);
  // `e` itself, its message and causes kept, with the tag added.
  static Error tagged(std::string_view tag, Error e);
  // "context: " + cause's message; the cause stays reachable.
  static Error wrap(std::string_view context, Error cause);

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  int errnoCode() const { return errno_; }
  std::string_view tag() const { return tag_; }

  // Walk the chain: does any error in it have this errno kind / tag?
  bool hasErrno(int code) const;
  bool hasTag(std::string_view tag) const;
  // The file or a folder on its path does not exist.
  bool notExist() const;

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  int errno_ = 0;
  std::string_view tag_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) {
  return std::unexpected<Error>(std::move(e));
}
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace keyloom
