#pragma once

#include "core/Record.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Havena {

class FuseThread;

/// The volume's controller: its start-up values, mounting and unmounting, and the settings that the server pushes.
class HVFuse {
public:
    /// The first call stores the defaults of the client's own settings and empties the activity log.
    static HVFuse& instance();

    // Start-up values (HVFuse.cpp)

    [[nodiscard]] bool isOpenExplorerOnStartup() const { return openExplorerOnStartup; }
    /// As it was configured at start-up.
    [[nodiscard]] const std::string& getCurrentMountPoint() const { return mountPoint; }
    /// The setting "mountpoint" or, when that is empty, the default folder.
    static std::string mountPointOf(const HVRecordList& records);

    // Mounting (HVFuseMount.cpp). The daemon makes these calls one at a time.

    /// Where a mount now would go.
    [[nodiscard]] std::string chooseMountPoint() const;
    /// What a mount does to the cache: a volume that comes back for the same services keeps what is open or unsent.
    enum class CacheOnMount { Delete, SpareChanges };
    /// Tells the user where the volume is going to be, clears the cache, and answers the place.
    std::string prepareMount(CacheOnMount cache = CacheOnMount::Delete);
    /// True once the volume is mounted and serving.
    bool setupFUSE(const std::string& folder);
    /// Also lets go of a volume that was unmounted from outside.
    void unMount();
    static void deleteCache();

    /// Whether the volume serves and still shows at its folder: one that was taken off from outside while a file on it
    /// was open goes on serving that file, out of sight. Asks the system's mount table, never the volume.
    [[nodiscard]] bool isMounted() const;
    void setMounted(bool value) { mounted = value; }
    /// Whether anything is still on its way to the server.
    static bool isUploadInProgress();

    // From the server (HVFuseSettings.cpp, HVFuseUpdate.cpp)

    void applyConfig(const HVRecordList& records);
    /// True, with the download address in `urlOut`, when there is a newer client. A failed check is false.
    static bool checkForUpdates(std::string& urlOut);

private:
    HVFuse();
    ~HVFuse();

    void initialize();
    void initializeDownloadLimit();
    void initializeLockExpiration();

    void applySetting(const std::string& key, const std::string& value);
    void applyDownloadLimit(const std::string& value);

    const HVRecord startSettings;
    const std::string mountPoint;
    std::atomic<bool> lockOnUpdate{false};
    std::atomic<bool> muteMessages{false};
    std::atomic<bool> openExplorerOnStartup{true};
    std::atomic<std::int64_t> maxDownloadMegabytes{0};

    std::atomic<bool> mounted{false};
    mutable std::mutex folderMutex;
    std::string servedFolder; // guarded by folderMutex; that of the latest mount
    std::unique_ptr<FuseThread> fuseThread;
};

} // namespace Havena
