#include "session/HVUtil.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "settings/FsDB.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

namespace Havena {
namespace {

std::string hardwareAddress()
try {
    return Poco::toUpper(Poco::Environment::nodeId());
} catch (const Poco::Exception&) {
    return "00:00:00:00:00:00";
}

std::string summarize(const HVRecord& record)
{
    const auto isOn = [&](const char* key) { return fieldOf(record, key) == "1"; };
    const auto state = [](bool enabled) { return enabled ? "Enabled" : "Disabled"; };
    const bool hasLimit = hasField(record, kCfgMaxDownloadSizeInMb);
    const std::pair<const char*, std::string> entries[] = {
        {"Single File Cache Limit", hasLimit ? fieldOf(record, kCfgMaxDownloadSizeInMb) + " MB" : "Unknown"},
        {"Lock Automatically on Edit", state(isOn(kCfgLockOnUpdate))},
        {"Automatic Check for Updates", state(isOn(kCfgAutoCheckForUpdates))},
        {"MAC Address", hardwareAddress()},
        {"Mute Drive Notifications", state(isOn(kCfgMuteMessages))},
        {"Automatically Start Drive on Windows Startup", state(isOn(kCfgOpenExplorerOnStartup))},
        {"Automatic Login on Drive Startup", state(!isOn(kCfgDisableAutoLogin))},
        {"Mount Point", fieldOf(record, kCfgMountPoint, "Not Set")},
        {"Login Mode", isOn(kCfgLoginMode) ? "Device Code Authentication" : "Username and Password"},
        {"Plinthex Office Integration", state(!isOn(kCfgOfficeHelperDisabled))},
    };
    std::string summary;
    for (const auto& [label, value] : entries)
        summary += concat(summary.empty() ? "" : ",", label, "*", value);
    return summary;
}

void announceSetting(const std::string& label, const std::string& text)
{
    HVNotifier::instance().storeAndPost(formatActivity("Act05", {label, text}));
}

} // namespace

bool HVUtil::getRmcCommands(HVRecordList& commands)
{
    commands.clear();
    std::string status;
    std::string summary;
    getRmcPayloadInfo(status, summary);
    const auto connector = getConnector();
    if (!connector || !connector->isAuthenticated())
        return true;
    connector->setRmcStatus(status, summary);
    if (connector->pollRmcCommands(commands))
        return true;
    logError(__func__, "Error getting Rmc Commands!");
    return false;
}

void HVUtil::getRmcPayloadInfo(std::string& status, std::string& summary)
{
    const auto record = settings(true);
    status = "0";
    summary = summarize(record);
    if (fieldOf(record, kCfgDisableAutoLogin) == "1")
        clearStoredCredentials();
    logTrace(__func__, " : Status=[", status, "] Payload=[", summary, "]");
}

void HVUtil::setValueAndSendNotification(const std::string& label, const std::string& key, const std::string& value,
                                         bool needsRestart)
{
    const auto stored = FsDB::instance().getValue(kSectionConfig, key);
    if (stored == value)
        return;
    FsDB::instance().setValue(kSectionConfig, key, value);
    logInfo(__func__, "Configuration received from server: Setting ", label, " to ", value);
    const bool mentionsRestart = needsRestart && !stored.empty();
    announceSetting(label, mentionsRestart ? value + ". New setting will be applied after Drive restart." : value);
    uiPostEvent(HVUiEvent::RenewCfg, key + "#" + value);
}

void HVUtil::clearDefaultStorageSetting(bool notify)
{
    FsDB::instance().setValue(kSectionConfig, kCfgDriveDefaultStorageInGb, "");
    if (notify)
        announceSetting(kCfgDriveDefaultStorageInGb, " Default. Please restart Drive to apply changes.");
}

void HVUtil::applyDisableAutoLogin()
{
    if (FsDB::instance().getValue(kSectionConfig, kCfgDisableAutoLogin) == "1")
        clearStoredCredentials();
}

void HVUtil::clearStoredCredentials()
{
    FsDB::instance().setValues(kSectionConfig, {{kRowPassword, ""}, {kRowSeed, ""}});
}

} // namespace Havena
