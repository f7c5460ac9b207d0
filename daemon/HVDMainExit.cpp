#include "daemon/HVDMain.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "daemon/HVController.h"
#include "daemon/ServerDeadline.h"
#include "filestore/HVLocalFS.h"
#include "settings/DataFolder.h"
#include "settings/FsDB.h"
#include "volume/HVFuse.h"

#include <filesystem>

namespace Havena {
namespace {

constexpr auto kExitTag = "exitDrive";

/// The server's own time for the call that ends the session, and a little more: over a slow link the session would
/// otherwise stay valid on the server. A forced logout is one that its user has given up waiting for, and the server
/// gets only the grace of every other exit.
constexpr std::chrono::seconds kSessionLockTime{21};

/// False, and the user interface is asked what to do, while changes are on their way.
bool mayExit(bool forced)
{
    logInfo(kExitTag, "Exit command received.");
    logInfo(kExitTag);
    FsDB::instance().saveToDisk();
    if (!HVFuse::isUploadInProgress())
        return true;
    if (forced) {
        logInfo(kExitTag, "Forced exit request received. Exiting...");
        abortUploadsFlag = true;
    } else {
        logInfo(kExitTag, "Upload in progress. Sending info to UI");
        HVNotifier::instance().postUploadInProgress("exit");
    }
    return forced;
}

/// False, and the user interface is asked what to do, while changes are on their way.
bool mayLogOut(bool forced)
{
    if (!HVFuse::isUploadInProgress())
        return true;
    if (forced) {
        logInfo("run", "Forced logout while uploads are in progress");
        abortUploadsFlag = true;
        return true;
    }
    logInfo("run", "Logout - Operations in progress. Sending info to UI");
    HVNotifier::instance().postUploadInProgress("logout");
    return false;
}

} // namespace

bool HVDMain::exitDrive(bool forced)
{
    HVUtil::applyDisableAutoLogin();
    if (!mayExit(forced))
        return false;
    shutDown(false);
    return true;
}

bool HVDMain::exitWizard()
{
    if (!mayExit(false))
        return false;
    shutDown(true);
    return true;
}

void HVDMain::shutDown(bool resetData)
{
    const bool isFirst = !exitRequested.exchange(true);
    abortDownloadsFlag.set();
    const ServerDeadline deadline; // before the turn is waited for: a hung login or poll may have it
    const std::lock_guard turn(lifecycleMutex);
    try {
        clearCacheAndUnmount(UnsentChanges::Rescue);
        if (resetData)
            resetDriveData();
    } catch (const std::exception& error) {
        logError(kExitTag, error.what());
    }
    if (isFirst)
        exited.set_value();
}

bool HVDMain::logout(bool forced)
{
    if (!mayLogOut(forced))
        return false;
    std::optional<ServerDeadline> deadline(std::in_place);
    const std::lock_guard turn(lifecycleMutex);
    if (!mayLogOut(forced))
        return false;
    if (const auto connector = HVUtil::instance().getConnector()) {
        deadline.emplace(forced ? ServerDeadline::kGrace : kSessionLockTime); // the server's own time starts now
        connector->logoutSession();
    }
    deadline.emplace();
    clearCacheAndUnmount(UnsentChanges::Rescue);
    HVUtil::clearStoredCredentials();
    HVUtil::clearDefaultStorageSetting(false);
    forgetSsoCookie();
    if (!forced)
        FsDB::instance().clearActivity();
    return true;
}

void HVDMain::clearCacheAndUnmount(UnsentChanges unsent)
{
    logInfo(__func__);
    HVConnector::abortCalls();
    takeVolumeDown(unsent);
    HVUtil::instance().processExiting();
}

void HVDMain::takeVolumeDown(UnsentChanges unsent)
{
    const ServerDeadline deadline;
    HVController::instance().setExiting();
    if (unsent == UnsentChanges::Rescue)
        HVLocalFS::instance().rescueUnsentChanges();
    HVFuse::instance().unMount();
    HVFuse::deleteCache();
    mountedProfile.reset();
    activeMountPoint.clear();
}

void HVDMain::clearCache()
{
    logInfo(__func__, "Cache clear command received");
    const std::lock_guard turn(lifecycleMutex);
    if (mountedProfile)
        HVLocalFS::instance().clearUnusedCopies();
    else
        HVFuse::deleteCache();
}

void HVDMain::emptyRecoveredFolder()
{
    HVUtil::instance().deleteRecoveredFolder();
    HVNotifier::instance().addActivity(formatActivity("Act71"));
}

void HVDMain::resetDriveData()
{
    rootLog.debug("############ Begin Reset Drive Data");
    auto& database = FsDB::instance();
    const auto clientId = database.getValue(kSectionConfig, kRmcClientId);
    database.clearConfig();
    database.setValue(kSectionConfig, kRmcClientId, clientId);
    std::error_code ignored;
    for (const char* image : {"/profile.png", "/brand.png"})
        std::filesystem::remove(getDataLocation() + image, ignored);
}

} // namespace Havena
