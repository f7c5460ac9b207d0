/*
 * Applies the settings that the server pushes as key and value pairs. Each pair goes from
 * applyConfig to applySetting, which picks the on/off, plain or download limit handling by key.
 * Switches and the limit live in atomics, and only a changed value is stored in the database and
 * announced.
 */
#include "volume/HVFuse.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Secrets.h"
#include "core/Text.h"
#include "session/HVUtil.h"
#include "settings/FsDB.h"

namespace Havena {
namespace {

constexpr auto kTag = "applyConfig";

/// The pushed keys that are stored as they come, and the settings that they are stored under.
const HVFields kPlainSettings{
    {"driveloginmode", kCfgLoginMode},
    {"checkupdates", kCfgAutoCheckForUpdates},
    {kCfgDisableAutoLogin, kCfgDisableAutoLogin},
    {kCfgCurrentLanguage, kCfgCurrentLanguage},
    {kCfgDisablePrecaching, kCfgDisablePrecaching},
    {kCfgEnableShortCachePath, kCfgEnableShortCachePath},
    {kCfgShowDashboardOnStartup, kCfgShowDashboardOnStartup},
};

// Reports one change to the log, the notifier and the UI. The UI event joins both parts with '#',
// as in "drivemutemessages#1".
void announce(const std::string& key, const std::string& value)
{
    logInfo(kTag, "Configuration received from server: Setting ", key, " to ", value);
    HVNotifier::instance().storeAndPost(formatActivity("Act05", {key, value}));
    uiPostEvent(HVUiEvent::RenewCfg, key + '#' + value);
}

void applySwitch(std::atomic<bool>& current, const char* setting, const std::string& key, const std::string& value)
{
    // Only "1" means on; "true" or an empty value means off.
    const bool on = value == "1";
    // The exchange sets the new state and returns the old one in a single atomic step. When the
    // server pushes the same value again, nothing is written or announced.
    if (current.exchange(on) == on)
        return;
    FsDB::instance().setValue(kSectionConfig, setting, on ? "1" : "0");
    announce(key, value);
}

} // namespace

void HVFuse::applyConfig(const HVRecordList& records)
{
    for (const auto& record : records) {
        for (const auto& [key, value] : *record) {
            // The mask affects only this log line; applySetting gets the real value.
            daemonLog.info(kTag, " : Setting ", key, " to ", isSecretKey(key) ? kSecretMask : value);
            applySetting(key, value);
        }
    }
    daemonLog.info(kTag, " : Processed config from server");
}

void HVFuse::applySetting(const std::string& key, const std::string& value)
{
    // A key that matches no branch changes nothing.
    if (key == kCfgMaxDownloadSizeInMb)
        applyDownloadLimit(value);
    else if (key == "drivelockonupdate")
        applySwitch(lockOnUpdate, kCfgLockOnUpdate, key, value);
    else if (key == "drivemutemessages")
        applySwitch(muteMessages, kCfgMuteMessages, key, value);
    else if (key == "driveopenexploreronstartup")
        applySwitch(openExplorerOnStartup, kCfgOpenExplorerOnStartup, key, value);
    else if (const auto plain = kPlainSettings.find(key); plain != kPlainSettings.end())
        HVUtil::setValueAndSendNotification(key, plain->second, value, false);

    // Stands outside the chain because this key is also a plain setting and has been handled there
    // already. The credentials are cleared at every push of "1", even if the setting was already
    // on.
    if (key == kCfgDisableAutoLogin && value == "1")
        HVUtil::clearStoredCredentials();
}

void HVFuse::applyDownloadLimit(const std::string& value)
{
    const auto megabytes = parseInteger<std::int32_t>(value);
    // Text that does not parse leaves the current limit in force and is reported as an activity.
    if (!megabytes) {
        daemonLog.error(kTag, " :  Failed parsing ", value, " to valid integer for max download size");
        HVNotifier::instance().addActivity(formatActivity("Act06", {value}));
    } else if (maxDownloadMegabytes.exchange(*megabytes) != *megabytes) {
        // The database gets the parsed number written out again, while the announcement carries
        // the text as it came.
        FsDB::instance().setValue(kSectionConfig, kCfgMaxDownloadSizeInMb, std::to_string(*megabytes));
        announce(kCfgMaxDownloadSizeInMb, value);
    }
}

} // namespace Havena
