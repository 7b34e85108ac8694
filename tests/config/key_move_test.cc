/*
 * Checks rearranging of numbered key entries at two levels: on config text alone, driven by shared
 * tables of before and after texts, and on a real file in a temporary directory. The file tests
 * pass a baseline text along with the request and tell three results apart: written, refused with
 * an error, and stopped by a conflicting change on disk. Spelling of the new key number is tested
 * separately.
 */
#include "config/key_move.h"

#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "support/arrangements.h"
#include "support/temp_dir.h"

namespace keyloom::config {
namespace {

const std::string kPath = "/a/b/config.yaml";

TEST(ArrangeKeyEntries, ChangesOnlyTheKeysNamed) {
  for (const test::Arranged& c : test::arrangements()) {
    auto got = arrangeKeyEntries(c.before, c.arrangement, kPath);
    // ASSERT ends the whole loop here, because the next line dereferences the result; a mere text
    // mismatch lets later cases run.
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
  // Hexadecimal keeps its digit count as a minimum width: "0x05" to 12 gives "0x0c", while "0xa"
  // to 31 grows to "0x1f". An uppercase prefix or digit gives uppercase digits, and underscores
  // are dropped. "0x" and "0xg" have no valid hex digits, so they become decimal.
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

class ArrangeKeysInConfig : public test::TempDirTest {
 protected:
  std::string path() const { return dir_ + "/config.yaml"; }
  std::string now() const {
    auto text = readFile(path());
    // A failed read yields the bracketed error message, so it shows up in the failed comparison.
    return text ? *text : "<" + text.error().message() + ">";
  }
};

TEST_F(ArrangeKeysInConfig, WritesOnlyWhatTheTextAllowsAndTellsRefusalsApart) {
  const std::string& three = test::kArrangeThreeKeys;
  write("config.yaml", three);
  const KeyArrangement move{Arrangement::Move, 5, 7};
  auto written = arrangeKeysInConfig(path(), move, Baseline{three});
  ASSERT_TRUE(written) << written.error().message();
  // Success holding an empty value means the file was written; a held value is a conflict.
  EXPECT_FALSE(*written);
  // Relies on the first shared arrangement being this same move of key 5 to 7.
  EXPECT_EQ(now(), test::arrangements().front().after);

  // Key 7 is occupied now: refused, tagged, the file as it was.
  const std::string before = now();
  auto refused = arrangeKeysInConfig(path(), move, Baseline{before});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().hasTag(kArrangementRefused));
  EXPECT_EQ(refused.error().message(),
            "key 5 not moved, the file was left unchanged: key 5 is not in the file");
  EXPECT_EQ(now(), before);
}

TEST_F(ArrangeKeysInConfig, ATargetAddedMeanwhileIsAConflictASectionIsNot) {
  const std::string& three = test::kArrangeThreeKeys;
  std::string sevenAdded = three;
  // The marker must occur in the shared text, since insert throws when find returns npos.
  sevenAdded.insert(sevenAdded.find("  # about twelve"), "  7: {icon: theirs.png}\n");
  write("config.yaml", sevenAdded);
  auto r = arrangeKeysInConfig(path(), {Arrangement::Copy, 1, 7}, Baseline{three});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_TRUE(*r);
  ASSERT_EQ((*r)->changes.size(), 1u);
  EXPECT_EQ((*r)->changes[0].text, "key 7 was added");
  EXPECT_EQ(now(), sevenAdded);

  // The extra section also differs from the baseline but does not touch key 7, so the copy goes
  // through.
  write("config.yaml", three + "notes: x\n");
  r = arrangeKeysInConfig(path(), {Arrangement::Copy, 1, 7}, Baseline{three});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(*r);
  EXPECT_NE(now().find("  7:\n    icon: mail.png\n"), std::string::npos) << now();
}

}  // namespace
}  // namespace keyloom::config
