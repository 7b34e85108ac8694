#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom {
namespace {

TEST(Quote, Table) {
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"/a/b/config.yaml", R"("/a/b/config.yaml")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {"\x01\x1f\x7f", R"("\x01\x1f\x7f")"},
      {"nul\0byte"s, R"("nul\x00byte")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},                            // é kept
      {"\xe4\xb8\xad\xe6\x96\x87", "\"\xe4\xb8\xad\xe6\x96\x87\""},  // wide characters kept
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                  // emoji kept
      {"\xe2\x80\x94", "\"\xe2\x80\x94\""},                          // em dash kept
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},                  // truncated sequence
      {"\xc3(", R"("\xc3(")"},                  // bad continuation: the next byte survives
      {"\xc0\xaf", R"("\xc0\xaf")"},            // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},    // surrogate
      {"\xc2\x85", R"("\u0085")"},              // NEL is a control character
      {"\xc2\xa0", R"("\u00a0")"},              // no-break space is not printed bare
      {"\xe2\x80\x8b", R"("\u200b")"},          // zero-width space
      {"\xe2\x80\xa8", R"("\u2028")"},          // line separator
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag
      {"~/x y", R"("~/x y")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quote(in), want) << want;
}

}  // namespace
}  // namespace keyloom
