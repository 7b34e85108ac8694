// The module registry's decoding on any bytes: no crash, no runaway time or memory, a message
// for every failure, and nothing accepted that the YAML reader refuses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "modules/modules.h"
#include "yaml/reader.h"

using keyloom::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view src(reinterpret_cast<const char*>(data), size);
  auto reg = keyloom::modules::parseRegistry(src);
  if (!reg) {
    check(!reg.error().message().empty(), "a failure says what failed");
    return 0;
  }
  check(keyloom::yaml::parse(src).has_value(), "the decoder accepts nothing the reader refuses");
  return 0;
}
