#pragma once

// A shared library opened by name while the program runs, and the addresses of its functions.

#include <span>

#include "base/error.h"

namespace keyloom {

// A shared library opened while the program runs (dlopen) rather than at its start: for code
// that most runs never call, whose loading and binding would otherwise be paid by every start.
// It stays loaded until the program ends.
class SharedLibrary {
 public:
  // Opens the library by its soname and finds each of `symbols` in it, so that a library too
  // old to have one fails here rather than at a call. Fails with "cannot load SONAME: not
  // installed" (or the loader's other reason) or "SONAME has no NAME".
  static Result<SharedLibrary> open(const char* soname, std::span<const char* const> symbols);

  // The address of a symbol of the library; nullptr when it has none.
  void* symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace keyloom
