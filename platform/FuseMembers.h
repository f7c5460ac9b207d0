#pragma once

#include "platform/Attributes.h"

struct fuse_operations;

namespace Havena::platform {

/// The volume's attribute callbacks, in a shape that is the same on every system.
struct AttributeCallbacks {
    int (*setxattr)(const char* path, const char* name, const char* value, size_t size, int flags,
                    std::uint32_t position);
    int (*getxattr)(const char* path, const char* name, char* value, size_t size, std::uint32_t position);
    int (*listxattr)(const char* path, char* names, size_t size);
    int (*removexattr)(const char* path, const char* name);
    int (*getxtimes)(const char* path, timespec* backupTime, timespec* creationTime);
    int (*setattr)(const char* path, const AttributeChange& change);
};

/// Fills the members that differ between the systems: extended attributes, attribute changes (but truncate and
/// ftruncate) and advisory locks. A process has one set of callbacks; call this while nothing is mounted.
void fillSystemMembers(fuse_operations& operations, const AttributeCallbacks& callbacks);

} // namespace Havena::platform
