#pragma once

#include <fuse.h>

#include <functional>
#include <string>

namespace Havena {

/// The table that connects libfuse to the volume, but for `init` and `destroy`, which belong to the mount thread.
fuse_operations makeFuseOperations();

int hv_truncate(const char* path, off_t size);

/// Answers what `action` answers for the item's cached copy, which stays in place meanwhile; `whenMissing` without one.
int withCachedCopy(const char* path, int whenMissing, const std::function<int(const std::string& cacheFile)>& action);

/// Whether opening the file for writing takes a lock on the server.
bool isOfficeDocument(std::string_view path);

} // namespace Havena
