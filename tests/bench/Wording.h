#pragma once

#include <cstddef>
#include <string>

namespace Havena::bench {

/// "10,000"
std::string countText(std::size_t count);
/// "256 MiB", "1.25 KiB"
std::string sizeText(std::size_t bytes);
/// "200 files of 4 KiB"
std::string smallFilesText(std::size_t count);

} // namespace Havena::bench
