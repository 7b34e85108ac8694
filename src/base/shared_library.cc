#include "base/shared_library.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace keyloom {

Result<SharedLibrary> SharedLibrary::open(const char* soname,
                                          std::span<const char* const> symbols) {
  // Bound at once, as the program itself is; local, so that its names interpose nothing.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // The loader says "SONAME: cannot open shared object file: No such file or directory".
    const char* error = ::dlerror();
    std::string why = error != nullptr ? error : "unknown reason";
    if (why.starts_with(std::string(soname) + ": ")) why.erase(0, std::strlen(soname) + 2);
    if (why.find("No such file") != std::string::npos) why = "not installed";
    return fail(Error(std::string("cannot load ") + soname + ": " + why));
  }
  SharedLibrary library(handle);
  for (const char* name : symbols) {
    if (library.symbol(name) == nullptr) {
      ::dlclose(handle);
      return fail(Error(std::string(soname) + " has no " + name));
    }
  }
  return library;
}

void* SharedLibrary::symbol(const char* name) const {
  return ::dlsym(handle_, name);
}

}  // namespace keyloom
