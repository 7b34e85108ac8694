/*
 * Makes a uniquely named folder, reads and writes files below it by name, and deletes the whole
 * tree when the owning object is destroyed.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace keyloom::e2e {

Result<TempDir> TempDir::make() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/keyloom-e2e-XXXXXX";
  // mkdtemp replaces the X's inside tmpl, so afterwards tmpl holds the real path.
  if (mkdtemp(tmpl.data()) == nullptr)
    return fail(Error::fromErrno("make temporary folder", errno));
  return TempDir(tmpl);
}

TempDir::~TempDir() {
  // A moved-from object has an empty path and must not delete the folder its successor owns.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

Status TempDir::write(std::string_view name, std::string_view text) const {
  std::filesystem::path p = file(name);
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  if (ec) return fail(Error::fromErrno("create " + p.parent_path().string(), ec.value()));
  std::ofstream out(p, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a late write error still shows in the check below.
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

}  // namespace keyloom::e2e
