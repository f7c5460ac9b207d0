#pragma once

#include "filestore/HVLocalFS.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Havena {

/// What the kernel takes an item for: it asks to remove a file by unlink and a folder by rmdir.
enum class ItemKind { File, Folder };

struct ItemInfo {
    bool isDir = false;
    std::int64_t size = 0;
    std::int64_t modifiedTime = 0;
};

using CacheAction = std::function<int(const std::string& cacheFile)>;

/// The file operations. Each applies its change to the cache, the tree and the journal as one step. Paths are volume
/// paths in normal form C, and libfuse sees to it that none is renamed while an operation uses it.
/// A failure of the cache's disk is a std::system_error.
class HVFS {
public:
    // Looking and content (HVFS.cpp)

    static OutPayload<std::vector<std::string>> list(const std::string& path, bool refresh);
    static OutPayload<ItemInfo> stat(const std::string& path);
    static ItemInfo stat(const OpenFile& handle);
    /// Also empties the file when the options say so: the kernel leaves an open's O_TRUNC to the open.
    static OutPayload<OpenFilePtr> open(const std::string& path, const OpenOptions& options);
    static OutPayload<std::size_t> read(const OpenFile& handle, const std::string& path, std::span<char> buffer,
                                        std::int64_t offset);
    static std::errc write(const OpenFile& handle, const std::string& path, std::span<const char> data,
                           std::int64_t offset);
    static std::errc setSize(const std::string& path, std::int64_t size);
    /// At a flush or an fsync: what has been written survives a crash of the daemon from here on. The file may still be
    /// written, so its content takes the place of no unsent closed content, which becomes an older copy.
    static void flush(const OpenFile& handle);
    /// The last handle of a changed file queues its upload.
    static void release(OpenFile& handle);
    /// Nothing when the item has no cached copy.
    static std::optional<int> onCachedCopy(const std::string& path, const CacheAction& action);

    // Names (HVFSNames.cpp)

    static OutPayload<OpenFilePtr> createFile(const std::string& path);
    static std::errc createFolder(const std::string& path);
    static std::errc rename(const std::string& from, const std::string& to);
    /// A file, or an empty folder. An item of the other kind stays: its name has come to stand for something that the
    /// kernel does not know yet.
    static std::errc deleteFile(const std::string& path, ItemKind kind);
};

} // namespace Havena
