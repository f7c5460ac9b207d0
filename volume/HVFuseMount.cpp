/*
 * Prepares, starts, checks and stops the FUSE volume. The preparation picks the folder and tidies
 * the cache; the folder it returns has the form that setupFUSE takes to start the FuseThread.
 * servedFolder, guarded by folderMutex, carries that choice over to isMounted.
 */
#include "volume/HVFuse.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "filestore/HVLocalFS.h"
#include "platform/Mount.h"
#include "volume/FuseThread.h"

#include <filesystem>

namespace Havena {

std::string HVFuse::chooseMountPoint() const
{
    auto folder = fieldOf(startSettings, kCfgMountOptionsOverride);
    return folder.empty() ? mountPointOf(HVUtil::instance().getConfigRecords(true)) : folder;
}

std::string HVFuse::prepareMount(CacheOnMount cache)
{
    daemonLog.trace("setupFUSE");
    auto folder = chooseMountPoint();
    // Only the folder that mountPointOf gives for no records is created here. A failure lands in
    // the error code instead of being thrown, so the preparation goes on.
    if (std::error_code ignored; folder == mountPointOf({}))
        std::filesystem::create_directories(folder, ignored);

    const auto url = fieldOf(firstRecord(HVUtil::instance().getConfigRecords(false)), kCfgUrl);
    daemonLog.info("setupFUSE : Mounting ", url, " to ", folder);
    HVNotifier::instance().addActivity(formatActivity("Act81", {url, folder}));
    HVNotifier::instance().addActivity(formatActivity("Act82"));
    // Deleting the whole cache leaves no unused copies to clear, hence the early return.
    if (cache == CacheOnMount::Delete) {
        deleteCache();
        return folder;
    }
    try {
        HVLocalFS::instance().clearUnusedCopies();
    } catch (const std::exception& error) {
        logInfo(__func__, " Exception ", error.what());
    }
    return folder;
}

bool HVFuse::setupFUSE(const std::string& folder)
{
    {
        // The lock ends before mount(), so isMounted never waits for a mount that is under way.
        const std::lock_guard lock(folderMutex);
        servedFolder = folder;
    }
    fuseThread = std::make_unique<FuseThread>(HVUtil::instance().getConfigRecords(false), folder,
                                              fieldOf(startSettings, kCfgLogLevel) == "trace");
    daemonLog.info(__func__, " FUSE thread started");
    return fuseThread->mount();
}

bool HVFuse::isMounted() const
{
    // The flag spares the platform query while nothing is mounted.
    if (!mounted)
        return false;
    std::string folder;
    {
        // Copied under the lock, so that the platform is asked without holding it.
        const std::lock_guard lock(folderMutex);
        folder = servedFolder;
    }
    return platform::isVolumeMounted(folder);
}

void HVFuse::unMount()
{
    if (mounted)
        logInfo(__func__, "Exiting on user action.");
    fuseThread.reset();
}

void HVFuse::deleteCache()
{
    logInfo(__func__);
    try {
        HVLocalFS::instance().deleteCacheFolder();
    } catch (const std::exception& error) {
        logInfo(__func__, " Exception ", error.what());
    }
}

bool HVFuse::isUploadInProgress()
{
    auto& util = HVUtil::instance();
    const auto connector = util.getConnector();
    // Without a connector, the pending uploads alone decide.
    return (connector && !connector->getUploadProgress().empty()) || util.hasPendingUploads();
}

} // namespace Havena
