#pragma once

#include <string>

/// Server paths. In normal form they begin with "/" and, but for the root, do not end with one.
namespace Havena::test::serverPath {

inline constexpr const char* kShared = "/SHARED";
inline constexpr const char* kExternal = "/EXTERNAL";

/// The normal form. Throws BadRequest for a relative path, and for one with "." or "..".
std::string normal(const std::string& path);
/// The normal form of an item in a folder. Throws BadRequest when `name` is not one plain name.
std::string join(const std::string& folder, const std::string& name);

std::string parentOf(const std::string& path);
std::string nameOf(const std::string& path);
/// Whether the path is the folder or lies below it.
bool isWithin(const std::string& path, const std::string& folder);

} // namespace Havena::test::serverPath
