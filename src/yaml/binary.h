#pragma once

// The bytes of a `!!binary` scalar (base64), as the daemon's reader decodes them.

#include <optional>
#include <string>
#include <string_view>

namespace keyloom::yaml {

// The bytes of a `!!binary` scalar: standard base64 with padding; line breaks between the
// characters are skipped, as a block scalar holds them. Nullopt when it is not base64.
std::optional<std::string> decodeBinary(std::string_view text);

}  // namespace keyloom::yaml
