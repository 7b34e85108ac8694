/*
 * Opens shared libraries by soname and checks both outcomes: a library whose requested functions
 * can be looked up, or an error with the exact text that names what is missing. It needs libz.so.1
 * on the machine that runs it.
 */
#include "base/shared_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom {
namespace {

TEST(SharedLibrary, OpensOrSaysWhyNot) {
  struct Case {
    const char* name;
    const char* soname;
    std::vector<const char*> symbols;
    std::string error;  // empty: opens
  };
  const Case cases[] = {
      {"there, with what is asked", "libz.so.1", {"zlibVersion", "inflate"}, ""},
      {"missing", "libkeyloom-none.so.0", {}, "cannot load libkeyloom-none.so.0: not installed"},
      {"without a function asked for",
       "libz.so.1",
       {"zlibVersion", "keyloom_none"},
       "libz.so.1 has no keyloom_none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lib = SharedLibrary::open(c.soname, c.symbols);
    if (c.error.empty()) {
      ASSERT_TRUE(lib) << lib.error().message();
      for (const char* s : c.symbols) EXPECT_NE(lib->symbol(s), nullptr) << s;
      // Looking up an unknown name later gives null, while the same name in the list for open
      // makes open fail.
      EXPECT_EQ(lib->symbol("keyloom_none"), nullptr);
    } else {
      ASSERT_FALSE(lib);
      EXPECT_EQ(lib.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace keyloom
