/*
 * Checks isTimestamp against a table of strings, each paired with the verdict expected.
 */
#include "yaml/scalar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::yaml {
namespace {

TEST(IsTimestamp, Table) {
  struct Case {
    std::string name, text;
    bool want;
  };
  // The rejected rows mark the limits: a two-digit year, a time lacking seconds, or a valid date
  // with a word after it fails.
  const std::vector<Case> cases = {
      {"a date", "2001-12-14", true},
      {"one-digit month and day", "2001-1-4", true},
      {"canonical", "2001-12-15T02:59:43.1Z", true},
      {"lower-case t and an offset", "2001-12-14t21:59:43.10-05:00", true},
      {"spaced", "2001-12-14 21:59:43.10 -5", true},
      {"no fraction", "2001-12-14 21:59:43", true},
      {"a word", "x", false},
      {"a short year", "01-12-14", false},
      {"a time without seconds", "2001-12-14 21:59", false},
      {"text after it", "2001-12-14 tomorrow", false},
  };
  for (const Case& c : cases) {
    // Puts the row's name in the failure message, as all rows share one EXPECT_EQ, which lets
    // later rows run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isTimestamp(c.text), c.want);
  }
}

}  // namespace
}  // namespace keyloom::yaml
