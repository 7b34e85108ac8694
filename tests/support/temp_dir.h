#pragma once

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end. Folders a
// test closed (no search or write permission) are opened again first so that the removal
// reaches them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace keyloom::test {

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

// A fixture with its own TempDir; `dir_` is its path.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `text` to dir_/name and gives back its path.
  std::string write(const std::string& name, const std::string& text) const;

  std::string dir_;

 private:
  std::optional<TempDir> tmp_;
};

}  // namespace keyloom::test

// The end-to-end tests and their harness use the same folders.
namespace keyloom::e2e {
using test::TempDir;
}  // namespace keyloom::e2e
