#pragma once

#include <cstdint>
#include <string_view>

namespace Havena {

/// CityHash64 of the 1.0 series, the same on every platform. Folders on users' disks are named after it, so it must
/// never change; later series give other values.
[[nodiscard]] std::uint64_t cityHash64(std::string_view text);

} // namespace Havena
