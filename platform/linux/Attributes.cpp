#include "platform/Attributes.h"

#include <sys/xattr.h>

namespace Havena::platform {

// Linux has neither settable extended times nor BSD file flags, and its kernel never asks for them.
int setExtendedTime(const std::string&, ExtendedTime, timespec)
{
    return -ENOTSUP;
}

timespec extendedTime(const std::string&, ExtendedTime)
{
    return {};
}

int setFlags(const std::string&, std::uint32_t)
{
    return -ENOTSUP;
}

// "cp -a" sets a file's mode through "system.posix_acl_access", which would get past setMode().
bool isReservedAttribute(std::string_view name)
{
    return name.starts_with("security.") || name.starts_with("system.") || name.starts_with("trusted.");
}

// Not 0: Linux would take that for an empty value, and refuses an empty capability or access list as damaged.
int attributeWithoutCopy()
{
    return -ENODATA;
}

int setAttribute(const std::string& file, const char* name, std::span<const char> value, int flags, std::uint32_t)
{
    const int options = flags & (XATTR_CREATE | XATTR_REPLACE);
    return resultOf(::lsetxattr(file.c_str(), name, value.data(), value.size(), options));
}

int getAttribute(const std::string& file, const char* name, std::span<char> value, std::uint32_t)
{
    return resultOf(::lgetxattr(file.c_str(), name, value.data(), value.size()));
}

int listAttributes(const std::string& file, std::span<char> names)
{
    return resultOf(::llistxattr(file.c_str(), names.data(), names.size()));
}

int removeAttribute(const std::string& file, const char* name)
{
    return resultOf(::lremovexattr(file.c_str(), name));
}

} // namespace Havena::platform
