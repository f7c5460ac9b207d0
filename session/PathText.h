#pragma once

#include <string>
#include <string_view>

namespace Havena {

/// Every "\" as "/".
[[nodiscard]] std::string withSlashes(std::string_view path);

/// withSlashes(), and then every "//" as "/", in one pass.
[[nodiscard]] std::string normalizeSeparators(std::string_view path);

/// withSlashes(), and every component ".." as "__": appended to a folder, the path stays inside it.
[[nodiscard]] std::string confinePath(std::string_view path);

/// A text from outside as exactly one component of a path: separators, and the dots of "." and "..", become "_".
[[nodiscard]] std::string confineName(std::string_view name);

/// Undoes the five named XML escapes, "&amp;" first, so that what the server escaped twice comes out plain too.
[[nodiscard]] std::string unescapeXml(std::string_view text);

} // namespace Havena
