#pragma once

#include "tests/support/TextMap.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Havena::test {

/// The whole file. Throws when it cannot be read.
std::string readFile(const std::filesystem::path& file);

/// Replaces the file's content, creating missing parent folders. Throws when it cannot be written.
void writeFile(const std::filesystem::path& file, std::string_view content);

/// Sets the time of the last change of a file or folder.
void setFileTime(const std::filesystem::path& file, std::int64_t epochSeconds);

/// Everything below a folder, by relative path: "a/b.txt" with its content, and "a/" with an empty text.
/// Empty when the folder does not exist.
TextMap readTree(const std::filesystem::path& folder);

/// Bytes without a pattern, so that a misplaced block shows. The same seed gives the same bytes.
std::string randomContent(std::size_t size, std::uint64_t seed = 1);

} // namespace Havena::test
