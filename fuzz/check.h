#pragma once

// A broken invariant ends the run: libFuzzer keeps the input that did it.

#include <cstdio>
#include <cstdlib>

namespace keyloom::fuzz {

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace keyloom::fuzz
