/*
 * Turns the configuration found at start-up into the controller's state. The constructor takes one
 * snapshot of the record, derives the mount point from it and runs initialize(), which puts each
 * setting into a member, hands it to the part that uses it, or writes it back in a normal form.
 * store() changes the database but not the snapshot, so every decision here rests on the values as
 * they were when the controller was built.
 */
#include "volume/HVFuse.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Text.h"
#include "filestore/HVLocker.h"
#include "platform/Mount.h"
#include "settings/Branding.h"
#include "settings/FsDB.h"
#include "settings/HVDefaultCfg.h"
#include "volume/FuseThread.h"

#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace Havena {
namespace {

constexpr auto kTag = "initialize";
constexpr std::int64_t kDefaultDownloadMegabytes = 30;
constexpr std::int64_t kShortestLockMinutes = 10;
/// The server is told the period as a 32-bit number.
constexpr std::int64_t kLongestLockMinutes = std::numeric_limits<std::int32_t>::max() / 60'000;

void store(const std::string& key, const std::string& value)
{
    FsDB::instance().setValue(kSectionConfig, key, value);
}

std::string newClientId()
{
    try {
        return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    } catch (const std::exception&) {
        daemonLog.error(kTag, " Exception casting data! ");
        return {}; // the next start tries again
    }
}

/// A switch that the configuration lacks is stored with its default.
bool readSwitch(const HVRecord& settings, const char* key, bool fallback)
{
    // The fallback counts only when the key is absent. A value that is there but isn't "1", such
    // as "true" or an empty one, means off and stays stored as it is, even where the fallback is
    // on.
    if (hasField(settings, key))
        return fieldOf(settings, key) == "1";
    store(key, fallback ? "1" : "0");
    return fallback;
}

} // namespace

HVFuse& HVFuse::instance()
{
    // Built once, and threads that come meanwhile wait. Nothing reached from the constructor may
    // call instance(), since entering the initialization of a local static again is undefined.
    static HVFuse controller;
    return controller;
}

// mountPoint is computed from startSettings, so startSettings must stay declared before it in the
// class: members are initialized in that order.
HVFuse::HVFuse()
    : startSettings(firstRecord(HVUtil::instance().getConfigRecords(false))), mountPoint(mountPointOf({startSettings}))
{
    daemonLog.info("HVFuse");
    initialize();
}

HVFuse::~HVFuse()
{
    daemonLog.info("~HVFuse");
}

std::string HVFuse::mountPointOf(const HVRecordList& records)
{
    const auto configured = fieldOf(firstRecord(records), kCfgMountPoint);
    return configured.empty() ? getHomeDirectory() + "/cloudmount/" : configured;
}

void HVFuse::initialize()
{
    FsDB::instance().clearActivity();
    store(kRmcClientDispName, getProductName());
    // An id is kept from start to start; a new one is made only when the record has none.
    if (fieldOf(startSettings, kRmcClientId).empty())
        store(kRmcClientId, newClientId());

    lockOnUpdate = readSwitch(startSettings, kCfgLockOnUpdate, false);
    muteMessages = readSwitch(startSettings, kCfgMuteMessages, false);
    openExplorerOnStartup = readSwitch(startSettings, kCfgOpenExplorerOnStartup, true);
    initializeDownloadLimit();

    // Unlike the switches above, these are written at every start, so a missing or odd value is
    // stored as "0".
    for (const char* key :
         {kCfgDisableAutoLogin, kCfgDisablePrecaching, kCfgDisableRecovering, kCfgDisableLockExpiration})
        store(key, fieldOf(startSettings, key) == "1" ? "1" : "0");
    HVUtil::applyDisableAutoLogin();
    // Without this field the stored login mode stays untouched. With it, "1" and "2" are taken
    // over and anything else, such as "3", becomes "0".
    if (hasField(startSettings, "driveloginmode")) {
        const auto mode = fieldOf(startSettings, "driveloginmode");
        store(kCfgLoginMode, mode == "1" || mode == "2" ? mode : "0");
    }
    initializeLockExpiration();

    // The mount of a killed daemon can't even be looked at. The next mount clears it away.
    std::error_code error;
    if (!platform::isVolumeMounted(mountPoint) && !std::filesystem::exists(mountPoint, error))
        std::filesystem::create_directories(mountPoint, error);
    // The calls above report through `error` instead of throwing, so a folder that can't be made
    // is logged and the controller still comes up. When both ran, the code is that of
    // create_directories, which sets it afresh.
    if (error)
        daemonLog.error(kTag, " : Caught Exception ", error.message(), ": ", mountPoint);
}

void HVFuse::initializeDownloadLimit()
{
    const auto text = fieldOf(startSettings, kCfgMaxDownloadSizeInMb);
    const auto megabytes = parseInteger<std::int64_t>(text);
    maxDownloadMegabytes = megabytes.value_or(kDefaultDownloadMegabytes);
    if (!megabytes)
        store(kCfgMaxDownloadSizeInMb, std::to_string(kDefaultDownloadMegabytes));
    // A missing limit takes the default without a message. Text such as "abc" also ends up as 30
    // MB, but is reported as an error first.
    if (text.empty())
        return;
    if (!megabytes)
        daemonLog.error(kTag, " Error casting ", text, " to a valid number!");
    daemonLog.info(kTag, " Max single file cache limit = ", maxDownloadMegabytes.load(), " MB");
}

void HVFuse::initializeLockExpiration()
{
    const auto text = fieldOf(startSettings, kCfgLockExpirationInMin);
    const auto configured = parseInteger<std::int64_t>(text);
    // 5 becomes 10, 60 stays, and 50000 is cut to 35791, which is 2147483647 / 60000 rounded down.
    // Text that is no number counts as 0 and so becomes 10.
    const auto minutes = std::clamp(configured.value_or(0), kShortestLockMinutes, kLongestLockMinutes);
    HVLocker::instance().setLockExpiration(std::chrono::minutes(minutes));
    // A number outside the range is clamped for this run only: the database keeps it as it was
    // entered. Just a missing or unreadable value is replaced there.
    if (configured) {
        logInfo(kTag, "Lock expiration time set to =  ", minutes, " min");
        return;
    }
    store(kCfgLockExpirationInMin, std::to_string(minutes));
    if (hasField(startSettings, kCfgLockExpirationInMin))
        logInfo(kTag, "Invalid on unspecified lock expiration value[", text, "] Using a default of ", minutes, " min.");
    else
        logDebug(kTag, "KEY not found for lock expiration time - setting to =  ", minutes, " min.");
}

} // namespace Havena
