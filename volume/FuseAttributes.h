#pragma once

#include "platform/Attributes.h"

struct fuse_operations;

/// The FUSE callbacks for attributes. All but the size live on the cached copy alone: they never reach the server, do
/// not show in getattr, and are accepted and forgotten when there is no copy.
namespace Havena {

/// Answers 0 even when the copy refuses the attribute: Finder abandons a whole file copy over one such failure.
int hv_setxattr(const char* path, const char* name, const char* value, size_t size, int flags, std::uint32_t position);
int hv_getxattr(const char* path, const char* name, char* value, size_t size, std::uint32_t position);
int hv_listxattr(const char* path, char* names, size_t size);
/// Answers 0 even when the copy has no such attribute.
int hv_removexattr(const char* path, const char* name);

int hv_getxtimes(const char* path, timespec* backupTime, timespec* creationTime);
int hv_setattr_x(const char* path, const platform::AttributeChange& change);

/// Connects the callbacks above, and whatever else differs between the systems, to libfuse.
void addAttributeMembers(fuse_operations& operations);

} // namespace Havena
