/*
 * Runs decodeBinary over one table of base64 texts and compares each result with the exact bytes
 * expected, or with nullopt where the text must be refused.
 */
#include "yaml/binary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace keyloom::yaml {
namespace {

TEST(DecodeBinary, Table) {
  struct Case {
    std::string name, text;
    std::optional<std::string> want;
  };
  // The sextets of "+/+/" are 62, 63, 62, 63, whose 24 bits regroup into the bytes fb ff bf.
  // Results with unusual bytes are built with an explicit count, since a zero byte would otherwise
  // end the string.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"no padding", "YWJj", "abc"},
      {"one pad", "aGVsbG8=", "hello"},
      {"two pads", "aGk=", "hi"},
      {"every sextet", "+/+/", std::string("\xfb\xff\xbf", 3)},
      {"a zero byte", "AA==", std::string(1, '\0')},
      {"line breaks are skipped", "aGVs\nbG8=\n", "hello"},
      {"CRLF line breaks are skipped", "aGVs\r\nbG8=", "hello"},
      {"a length that is not a multiple of four", "aGVsbG8", std::nullopt},
      {"a character outside the alphabet", "aGV*bG8=", std::nullopt},
      {"a blank", "aGVs bG8=", std::nullopt},
      {"padding in the middle", "aG==bG8=", std::nullopt},
      {"three pads", "a===", std::nullopt},
      {"a pad before a character", "aG=k", std::nullopt},
      {"URL-safe characters", "-_-_", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeBinary(c.text), c.want);
  }
}

}  // namespace
}  // namespace keyloom::yaml
