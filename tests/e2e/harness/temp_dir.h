#pragma once

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.

#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom::e2e {

class TempDir {
 public:
  static Result<TempDir> make();
  TempDir(TempDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(std::string_view name) const;
  // Writes `text` to path()/name, making the folders on the way.
  Status write(std::string_view name, std::string_view text) const;
  // The content of path()/name.
  Result<std::string> read(std::string_view name) const;

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace keyloom::e2e
