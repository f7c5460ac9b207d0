/*
 * Normalizes, joins, splits and compares slash-separated server paths as plain text, without
 * touching a file system.
 */
#include "tests/support/ServerPath.h"

#include "tests/support/HttpMessage.h"

#include <Poco/StringTokenizer.h>

#include <algorithm>

namespace Havena::test::serverPath {

std::string normal(const std::string& path)
{
    if ((!path.empty() && path.front() != '/') || path.find('\0') != std::string::npos)
        throw BadRequest("not a server path");
    // Rebuilt from its non-empty names, so "//a///b/" becomes "/a/b", and both "" and "/" become
    // "/".
    std::string result;
    for (const auto& name : Poco::StringTokenizer(path, "/", Poco::StringTokenizer::TOK_IGNORE_EMPTY)) {
        if (name == "." || name == "..")
            throw BadRequest("dots in a path");
        result += "/" + name;
    }
    return result.empty() ? "/" : result;
}

std::string join(const std::string& folder, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        throw BadRequest("not a name");
    return normal(folder + "/" + name);
}

std::string parentOf(const std::string& path)
{
    // At least one character is kept: "/a/b" gives "/a", while "/a" gives "/" and not an empty
    // string.
    return path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
}

std::string nameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

bool isWithin(const std::string& path, const std::string& folder)
{
    // The slash after the prefix matters: "/ab" starts with "/a" but does not lie within it.
    return folder == "/" || path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

} // namespace Havena::test::serverPath
