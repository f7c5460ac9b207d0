#pragma once

#include <string_view>

namespace Havena {

/// What a configuration dump shows in place of a secret.
inline constexpr std::string_view kSecretMask = "*********";

/// Whether the value of this setting or database row must stay out of every log line and dump.
[[nodiscard]] bool isSecretKey(std::string_view key);

} // namespace Havena
