/*
 * Answers the file system's calls for extended attributes, extra times and attribute changes from
 * the cached copy of an item. The path goes to withCachedCopy, which runs the given work on the
 * copy; its second argument is the answer when there is none. Reserved names are answered before
 * any copy is looked for, and the others pass through storedAttributeName, so that setting,
 * reading and removing meet on the same stored name. addAttributeMembers enters the functions into
 * the table of operations.
 */
#include "volume/FuseAttributes.h"

#include "core/Log.h"
#include "platform/FuseMembers.h"
#include "volume/AttributeRules.h"
#include "volume/FuseCallbacks.h"

#include <algorithm>

namespace Havena {
namespace {

/// The log shows what the system call returned, which is -1 for every failure.
int asReturned(int result)
{
    // An error such as -13 becomes -1, while 0 and a length such as 12 stay as they are.
    return std::max(result, -1);
}

} // namespace

int hv_setxattr(const char* path, const char* name, const char* value, size_t size, int flags, std::uint32_t position)
{
    // Reported as done although nothing is stored.
    if (platform::isReservedAttribute(name))
        return 0;
    return withCachedCopy(path, 0, [&](const std::string& cacheFile) {
        const int result = platform::setAttribute(cacheFile, storedAttributeName(name), {value, size}, flags, position);
        // The name is written out because __func__ inside the lambda would name the lambda's own
        // operator. The result goes to the log alone: the caller gets 0 either way.
        logDebug("hv_setxattr", " Path = ", cacheFile, " res = ", asReturned(result));
        return 0;
    });
}

int hv_getxattr(const char* path, const char* name, char* value, size_t size, std::uint32_t position)
{
    logTrace(__func__, " Path = ", path, " name = ", name);
    // Linux asks for a reserved one before every write, so this answer must cost nothing.
    if (platform::isReservedAttribute(name))
        return platform::attributeWithoutCopy();
    // Without a copy the answer is the same as for a reserved name, so a caller can't tell the two
    // apart.
    return withCachedCopy(path, platform::attributeWithoutCopy(), [&](const std::string& cacheFile) {
        const int result = platform::getAttribute(cacheFile, storedAttributeName(name), {value, size}, position);
        logTrace("hv_getxattr", " Path = ", cacheFile, " res = ", asReturned(result));
        return result;
    });
}

int hv_listxattr(const char* path, char* names, size_t size)
{
    return withCachedCopy(path, 0, [&](const std::string& cacheFile) {
        const int length = platform::listAttributes(cacheFile, {names, size});
        // With a size of 0 the caller only asks how much room it needs, and no names are there to
        // filter. That length still counts the hidden ones, so the list fetched afterwards may be
        // shorter. A negative length is an error and is passed on.
        if (size == 0 || length <= 0)
            return length;
        return static_cast<int>(removeHiddenAttributeNames({names, static_cast<size_t>(length)}));
    });
}

int hv_removexattr(const char* path, const char* name)
{
    logTrace(__func__, " Path = ", path, " name =", name);
    if (platform::isReservedAttribute(name))
        return 0;
    // The answer is 0 whether or not the copy had such an attribute.
    return withCachedCopy(path, 0, [&](const std::string& cacheFile) {
        platform::removeAttribute(cacheFile, storedAttributeName(name));
        return 0;
    });
}

int hv_getxtimes(const char* path, timespec* backupTime, timespec* creationTime)
{
    logDebug(__func__, " Path = ", path);
    return withCachedCopy(path, 0, [&](const std::string& cacheFile) {
        *backupTime = platform::extendedTime(cacheFile, platform::ExtendedTime::Backup);
        *creationTime = platform::extendedTime(cacheFile, platform::ExtendedTime::Creation);
        return 0;
    });
}

int hv_setattr_x(const char* path, const platform::AttributeChange& change)
{
    logDebug(__func__, "Path = ", path);
    // The target lives only for this call, so its callbacks may hold the bare path pointer.
    // hv_truncate is reached between the two visits to the cached copy, not from within one.
    return applyAttributeChange(change, {.path = path,
                                         .onCachedCopy = [path](auto& step) { return withCachedCopy(path, 0, step); },
                                         .truncate = [path](off_t size) { return hv_truncate(path, size); }});
}

void addAttributeMembers(fuse_operations& operations)
{
    // Which of these members the table really gets, and in what form, is left to the platform's
    // part.
    platform::fillSystemMembers(operations, {.setxattr = hv_setxattr,
                                             .getxattr = hv_getxattr,
                                             .listxattr = hv_listxattr,
                                             .removexattr = hv_removexattr,
                                             .getxtimes = hv_getxtimes,
                                             .setattr = hv_setattr_x});
}

} // namespace Havena
