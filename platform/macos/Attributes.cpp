#include "platform/Attributes.h"

#include <sys/attr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Havena::platform {
namespace {

attrgroup_t attributeOf(ExtendedTime which)
{
    switch (which) {
    case ExtendedTime::Creation:
        return ATTR_CMN_CRTIME;
    case ExtendedTime::Change:
        return ATTR_CMN_CHGTIME;
    case ExtendedTime::Backup:
        break;
    }
    return ATTR_CMN_BKUPTIME;
}

attrlist requestFor(ExtendedTime which)
{
    attrlist request{};
    request.bitmapcount = ATTR_BIT_MAP_COUNT;
    request.commonattr = attributeOf(which);
    return request;
}

/// Only a null buffer asks for the size; an empty one that is not null may be refused as too small.
char* bufferOf(std::span<char> buffer)
{
    return buffer.empty() ? nullptr : buffer.data();
}

} // namespace

int setExtendedTime(const std::string& file, ExtendedTime which, timespec time)
{
    attrlist request = requestFor(which);
    return resultOf(::setattrlist(file.c_str(), &request, &time, sizeof time, FSOPT_NOFOLLOW));
}

timespec extendedTime(const std::string& file, ExtendedTime which)
{
    // The time follows the length without padding.
    struct [[gnu::packed]] {
        std::uint32_t length;
        timespec time;
    } reply{};
    attrlist request = requestFor(which);
    if (::getattrlist(file.c_str(), &request, &reply, sizeof reply, FSOPT_NOFOLLOW) != 0)
        return {};
    return {reply.time.tv_sec, reply.time.tv_nsec};
}

int setFlags(const std::string& file, std::uint32_t flags)
{
    constexpr std::uint32_t kHarmlessFlags = UF_NODUMP | UF_OPAQUE | UF_HIDDEN;
    return resultOf(::lchflags(file.c_str(), flags & kHarmlessFlags));
}

// The one such attribute, the access list, is kept under another name.
bool isReservedAttribute(std::string_view)
{
    return false;
}

int attributeWithoutCopy()
{
    return 0;
}

int setAttribute(const std::string& file, const char* name, std::span<const char> value, int flags,
                 std::uint32_t position)
{
    // The kernel adds flags of its own to a request, which it would refuse from us.
    const int options = (flags & (XATTR_CREATE | XATTR_REPLACE)) | XATTR_NOFOLLOW;
    return resultOf(::setxattr(file.c_str(), name, value.data(), value.size(), position, options));
}

int getAttribute(const std::string& file, const char* name, std::span<char> value, std::uint32_t position)
{
    return resultOf(::getxattr(file.c_str(), name, bufferOf(value), value.size(), position, XATTR_NOFOLLOW));
}

int listAttributes(const std::string& file, std::span<char> names)
{
    return resultOf(::listxattr(file.c_str(), bufferOf(names), names.size(), XATTR_NOFOLLOW));
}

int removeAttribute(const std::string& file, const char* name)
{
    return resultOf(::removexattr(file.c_str(), name, XATTR_NOFOLLOW));
}

} // namespace Havena::platform
