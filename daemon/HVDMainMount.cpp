#include "daemon/HVDMain.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "daemon/HVController.h"
#include "daemon/Process.h"
#include "platform/Desktop.h"
#include "settings/Config.h"
#include "settings/DataFolder.h"
#include "shared/connector/ConnectorFactory.h"
#include "volume/HVFacade.h"
#include "volume/HVFuse.h"

#include <Poco/Stopwatch.h>

#include <filesystem>

namespace Havena {
namespace {

constexpr auto kMountFailure = "Failed to Mount disk. Verify that the FUSE driver was installed correctly.";

void logLap(Poco::Stopwatch& stopwatch, const char* step)
{
    logInfo("doPostAuthFlow", " Time to ", step, " = ", static_cast<double>(stopwatch.elapsed()) / 1e6);
    stopwatch.restart();
}

/// Fetches one of the user interface's images into the data folder, with a login of its own.
void downloadImage(const char* address, const char* fileName)
{
    try {
        const auto config = loadLoginConfig(false);
        const auto has = [&](const char* key) { return !fieldOf(firstRecord(config), key).empty(); };
        if (!has(kCfgUrl) || !has(kCfgProfile) || !(has(kCfgPassword) || has(kCfgDevAuthCode) || has(kCfgSsoCookie)))
            return;
        bool isLoggedIn = false;
        const auto connector = createConnector(config, isLoggedIn, false);
        if (!connector || !isLoggedIn)
            return;

        const auto target = getDataLocation() + '/' + fileName;
        std::filesystem::remove(target);
        if (const auto result = connector->downloadToFile(address, target); !result) {
            rootLog.error(": Unable to download to file  ", target, ' ', result.errorText);
            std::filesystem::remove(target);
        }
    } catch (const std::exception& error) {
        rootLog.error(" Exception ", error.what());
    }
}

} // namespace

LoginResult HVDMain::mount()
{
    const std::lock_guard turn(lifecycleMutex);
    auto result = doPostAuthFlow();
    if (result) {
        downloadProfileImage();
        downloadBrandLogo();
    }
    return result;
}

LoginResult HVDMain::doPostAuthFlow()
{
    Poco::Stopwatch stopwatch;
    stopwatch.start();
    // An exit asks nothing more of the server, and a poll without a session would empty the pushed settings.
    if (exitRequested)
        return {LoginResult::kFailure, kMountFailure};
    if (auto blockText = doRmcCommandProcessing()) {
        logError(__func__, "Admin has blocked user.");
        return {LoginResult::kFailure, std::move(*blockText)};
    }
    if (exitRequested)
        return {LoginResult::kFailure, kMountFailure};
    logLap(stopwatch, "Storage");
    logLap(stopwatch, "add mount point");
    HVNotifier::instance().addActivity(formatActivity("Act76"));
    auto result = mountedProfile ? remount() : mountAnew();
    if (result) {
        logLap(stopwatch, "mount media");
        if (HVFuse::instance().isOpenExplorerOnStartup())
            openDrive();
    }
    return result;
}

LoginResult HVDMain::mountAnew()
{
    auto& volume = HVFuse::instance();
    activeMountPoint = volume.prepareMount();
    logInfo("doPostAuthFlow", "Ignoring SIGINT");
    ignoreSignals();

    // The services come first, so that the kernel's very first request finds them.
    mountedProfile = HVUtil::instance().getProfile();
    HVUtil::instance().tidyRecoveredFolder();
    try {
        HVController::instance().start();
    } catch (const std::exception& error) {
        logError("doPostAuthFlow", error.what());
        takeVolumeDown(UnsentChanges::Rescue);
        return {LoginResult::kFailure, error.what()};
    }
    if (!volume.setupFUSE(activeMountPoint)) {
        takeVolumeDown(UnsentChanges::Rescue);
        HVNotifier::instance().addActivity(formatActivity("Act85"));
        return {LoginResult::kFailure, kMountFailure};
    }
    return {};
}

// The services run on, so that the journal still sends what it holds: stopping it would lose the queued renames and
// deletes. A volume that is in place stays, with its open files.
LoginResult HVDMain::remount()
{
    auto& volume = HVFuse::instance();
    if (volume.isMounted() && volume.chooseMountPoint() == activeMountPoint) {
        logInfo("doPostAuthFlow", "The volume is mounted at ", activeMountPoint, " already");
        return {};
    }
    volume.unMount();
    HVFacade::instance().releaseAll();
    activeMountPoint = volume.prepareMount(HVFuse::CacheOnMount::SpareChanges);
    if (!volume.setupFUSE(activeMountPoint)) {
        HVNotifier::instance().addActivity(formatActivity("Act85"));
        return {LoginResult::kFailure, kMountFailure};
    }
    return {};
}

void HVDMain::openDrive()
{
    const auto folder = HVFuse::mountPointOf(loadConfig());
    logInfo(__func__, "open \"", folder, '"');
    if (const auto error = platform::showFolder(folder))
        logError(__func__, "Unable to show the folder: ", error.message());
}

void HVDMain::downloadProfileImage()
{
    downloadImage("/core/getprofileimage", "profile.png");
}

void HVDMain::downloadBrandLogo()
{
    downloadImage("/core/getcustomimage?type=login", "brand.png");
}

} // namespace Havena
