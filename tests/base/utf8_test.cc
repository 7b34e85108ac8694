/*
 * Checks decoding and validation of UTF-8 on well-formed text and on several malformed forms.
 * decodeUtf8 reads one unit at an offset; for a malformed one it gives kReplacementChar, a false
 * valid flag and the number of bytes the unit covers.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace keyloom {
namespace {

struct Utf8Case {
  const char* name;
  std::string text;
  char32_t cp;
  std::size_t size;
  bool valid;
};

TEST(DecodeUtf8, FirstUnitOfEachForm) {
  // The size of a bad unit follows how far a legal start reaches. E2 94 may begin a character, so
  // a cut after it covers two bytes, while E0 80 breaks at its second byte and covers one.
  const Utf8Case cases[] = {
      {"ascii", "a", U'a', 1, true},
      {"two bytes", "\xC3\xA9", U'é', 2, true},
      {"three bytes", "\xE2\x94\x82", U'│', 3, true},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"lone continuation", "\x80", kReplacementChar, 1, false},
      {"overlong two-byte lead", "\xC0\xAF", kReplacementChar, 1, false},
      {"overlong three-byte", "\xE0\x80\xAF", kReplacementChar, 1, false},
      {"surrogate", "\xED\xA0\x80", kReplacementChar, 1, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kReplacementChar, 1, false},
      {"lead F5", "\xF5\x80", kReplacementChar, 1, false},
      {"truncated at the end", "\xE2\x94", kReplacementChar, 2, false},
      {"truncated before text", "\xE2\x94x", kReplacementChar, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Unit u = decodeUtf8(c.text, 0);
    EXPECT_EQ(u.cp, c.cp);
    EXPECT_EQ(u.size, c.size);
    EXPECT_EQ(u.valid, c.valid);
  }
}

TEST(DecodeUtf8, WholeTextValidity) {
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8("Ünïcödé.png"));
  EXPECT_FALSE(isValidUtf8("icon\xFF.png"));
  EXPECT_FALSE(isValidUtf8("end\xE2\x94"));
}

// Zero means the byte cannot start a sequence: 0x80 is a continuation, 0xC1 could only begin an
// overlong form, and 0xF5 would lead past U+10FFFF.
TEST(Utf8SequenceLength, LeadBytes) {
  EXPECT_EQ(utf8SequenceLength('a'), 1u);
  EXPECT_EQ(utf8SequenceLength(0xC2), 2u);
  EXPECT_EQ(utf8SequenceLength(0xE2), 3u);
  EXPECT_EQ(utf8SequenceLength(0xF0), 4u);
  EXPECT_EQ(utf8SequenceLength(0x80), 0u);
  EXPECT_EQ(utf8SequenceLength(0xC1), 0u);
  EXPECT_EQ(utf8SequenceLength(0xF5), 0u);
}

}  // namespace
}  // namespace keyloom
