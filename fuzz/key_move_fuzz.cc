// Moving, swapping or copying between any two keys of any configuration text: whenever it is
// made, the new text loads and holds exactly the keys the arrangement says, every setting as
// before; a refusal says why.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "config/config.h"
#include "config/key_move.h"

using keyloom::fuzz::check;
namespace config = keyloom::config;

// The integers and the flag are taken from the end of the input and the text is what remains, so
// the input's leading bytes reach the parser unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  config::KeyArrangement a;
  a.kind = static_cast<config::Arrangement>(in.ConsumeIntegralInRange(0, 2));
  // Both keys share one small range, so they can be equal or name keys the text lacks.
  a.from = in.ConsumeIntegralInRange<std::int64_t>(0, 12);
  a.to = in.ConsumeIntegralInRange<std::int64_t>(0, 12);
  a.replace = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();
  const std::string path = "/fuzz/config.yaml";

  auto out = config::arrangeKeyEntries(text, a, path);
  if (!out) {
    check(!out.error().message().empty(), "a refusal says why");
    return 0;
  }
  auto before = config::parseConfig(text, path);
  check(before.has_value() && before->Keys.has_value(), "only a text with keys is arranged");
  auto after = config::parseConfig(*out, path);
  check(after.has_value(), "the new text loads");
  check(after->IconsDir == before->IconsDir && after->Brightness == before->Brightness &&
            after->Device.VendorID == before->Device.VendorID &&
            after->Device.ProductID == before->Device.ProductID,
        "the other settings stay");
  // The expected map is built independently of the text edit; `a.replace` plays no part, since an
  // accepted arrangement overwrites `a.to` either way.
  config::KeyMap want = *before->Keys;
  // A copy, because the erase or overwrite below ends the original; `at` throws if an arrangement
  // was accepted without its source key.
  const config::KeyConfig moved = want.at(a.from);
  switch (a.kind) {
    case config::Arrangement::Move:
      // Erasing comes first: for a move from 3 to 3, the reverse order would lose the key.
      want.erase(a.from);
      want[a.to] = moved;
      break;
    case config::Arrangement::Swap:
      want[a.from] = want.at(a.to);
      want[a.to] = moved;
      break;
    case config::Arrangement::Copy:
      want[a.to] = moved;
      break;
  }
  // `want` holds at least `a.to`, so a new text without keys fails here.
  check(after->Keys.value_or(config::KeyMap{}) == want, "the keys are as the arrangement says");
  return 0;
}
