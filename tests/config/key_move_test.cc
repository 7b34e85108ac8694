#include "config/key_move.h"

#include <gtest/gtest.h>

#include <string>

#include "support/arrangements.h"

namespace keyloom::config {
namespace {

const std::string kPath = "/a/b/config.yaml";

TEST(ArrangeKeyEntries, ChangesOnlyTheKeysNamed) {
  for (const test::Arranged& c : test::arrangements()) {
    auto got = arrangeKeyEntries(c.before, c.arrangement, kPath);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.after) << c.name;
  }
}

TEST(ArrangeKeyEntries, RefusesWithTheReason) {
  for (const test::RefusedArrangement& c : test::refusedArrangements()) {
    auto got = arrangeKeyEntries(c.before, c.arrangement, kPath);
    ASSERT_FALSE(got) << c.name << ":\n" << *got;
    EXPECT_EQ(got.error().message(), c.message) << c.name;
  }
}

TEST(RenumberedKey, HexadecimalKeepsItsLookOthersBecomeDecimal) {
  struct Case {
    const char* written;
    std::int64_t to;
    const char* want;
  };
  const Case cases[] = {
      {"0x05", 12, "0x0c"}, {"0x5", 12, "0xc"},  {"0X05", 12, "0X0C"}, {"0x0A", 11, "0x0B"},
      {"0xa", 31, "0x1f"},  {"0x5", 31, "0x1f"}, {"0x0_5", 7, "0x07"}, {"05", 12, "12"},
      {"012", 3, "3"},      {"0o5", 12, "12"},   {"+5", 12, "12"},     {"5", 0, "0"},
      {"5.0", 6, "6"},      {"0b101", 2, "2"},   {"0x", 4, "4"},       {"0xg", 4, "4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renumberedKey(c.written, c.to), c.want) << c.written << " → " << c.to;
  }
}

}  // namespace
}  // namespace keyloom::config
