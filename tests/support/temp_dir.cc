/*
 * Makes a uniquely named folder, reads and writes files below it and deletes the whole tree when
 * the owning object dies. A gtest fixture holds one such object from SetUp to TearDown, so its
 * tests each work in a folder of their own. An empty path_ means that nothing is owned, which is
 * how a moved-from object skips the deletion.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace keyloom::test {

namespace fs = std::filesystem;

namespace {

// Gives the owner back every permission on `dir` and the folders below it.
void reopenFolders(const std::string& dir) {
  std::error_code ec;
  // The top folder is opened up first because the iterator must read it; one further down is
  // opened up when the iterator stands on it, before increment descends into it.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // is_directory follows links, so without the second test a link would change permissions
    // outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

Result<TempDir> TempDir::make() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place, so tmpl then holds the real path.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/keyloom-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr)
    return fail(Error::fromErrno("make temporary folder", errno));
  return TempDir(tmpl);
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  reopenFolders(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

Status TempDir::write(std::string_view name, std::string_view text) const {
  fs::path p = file(name);
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (ec) return fail(Error::fromErrno("create " + p.parent_path().string(), ec.value()));
  std::ofstream out(p, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes, so a failed flush still shows in the check below.
  out.close();
  if (!out) return fail("write " + p.string());
  return {};
}

Result<std::string> TempDir::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  if (!in) return fail(Error::fromErrno("open " + file(name), errno));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDirTest::SetUp() {
  auto tmp = TempDir::make();
  ASSERT_TRUE(tmp) << tmp.error().message();
  tmp_.emplace(std::move(*tmp));
  dir_ = tmp_->path();
}

void TempDirTest::TearDown() {
  tmp_.reset();
}

std::string TempDirTest::write(const std::string& name, const std::string& text) const {
  if (Status st = tmp_->write(name, text); !st) ADD_FAILURE() << st.error().message();
  return tmp_->file(name);
}

}  // namespace keyloom::test
