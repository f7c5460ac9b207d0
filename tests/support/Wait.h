#pragma once

#include <chrono>
#include <functional>

namespace Havena::test {

/// Generous, for busy machines and sanitizers: only a failing test waits this long.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

/// Asks again and again until the condition holds. False when it still does not after `timeout`.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);

} // namespace Havena::test
