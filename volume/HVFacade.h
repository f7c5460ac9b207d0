#pragma once

#include "volume/HVFS.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace Havena {

using HandleNumber = std::uint64_t;

/// The one way from the FUSE callbacks to the file operations. It numbers the open handles, records renames and deletes
/// in the activity log, times the slow operations, and fails everything while the services are down.
class HVFacade {
public:
    static HVFacade& instance();

    /// Also forgets the handles of an earlier mount.
    void initialize();
    void abort();

    OutPayload<std::vector<std::string>> list(const std::string& path, bool refresh);
    OutPayload<ItemInfo> stat(const std::string& path);
    OutPayload<ItemInfo> stat(HandleNumber number);
    std::optional<int> onCachedCopy(const std::string& path, const CacheAction& action);

    OutPayload<HandleNumber> open(const std::string& path, const OpenOptions& options);
    OutPayload<std::size_t> read(HandleNumber number, const std::string& path, std::span<char> buffer,
                                 std::int64_t offset);
    std::errc write(HandleNumber number, const std::string& path, std::span<const char> data, std::int64_t offset);
    std::errc setSize(const std::string& path, std::int64_t size);
    /// At a flush and at an fsync alike.
    void flush(HandleNumber number);
    void release(HandleNumber number);
    /// Closes the handles of a volume that is gone, as their programs would have: what they wrote is queued.
    void releaseAll();

    OutPayload<HandleNumber> createFile(const std::string& path);
    std::errc createFolder(const std::string& path);
    std::errc rename(const std::string& from, const std::string& to);
    std::errc deleteFile(const std::string& path, ItemKind kind);

private:
    OutPayload<HandleNumber> remember(OutPayload<OpenFilePtr> handle);
    /// Null while aborted.
    OpenFilePtr find(HandleNumber number);

    std::atomic<bool> aborted{false};

    std::mutex handleMutex;                                // a leaf
    std::unordered_map<HandleNumber, OpenFilePtr> handles; // guarded by handleMutex
    HandleNumber nextNumber = 0;                           // guarded by handleMutex
};

} // namespace Havena
