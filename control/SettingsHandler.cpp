#include "control/Handlers.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Secrets.h"
#include "session/HVUtil.h"
#include "settings/Branding.h"
#include "settings/Config.h"
#include "volume/HVFuse.h"

#include <Poco/StringTokenizer.h>
#include <Poco/URI.h>

#include <mutex>
#include <set>

namespace Havena {
namespace {

/// The other secrets are reported: the user interface relies on them.
const std::set<std::string_view> kUnreportedSettings{kCfgPassword,         kRmcClientId, kCfgDriveIpcPassword,
                                                     kCfgSslKeyPassphrase, kCfgExportIv, kCfgExportWord};

/// Not by the form reader, for which a plus sign is a blank: a password may have one.
HVFields settingsIn(const std::string& rawQuery)
{
    HVFields settings;
    for (const auto& piece : Poco::StringTokenizer(rawQuery, "&")) {
        const auto equals = piece.find('=');
        const auto key = piece.substr(0, equals);
        if (equals == std::string::npos || key == "command")
            continue;
        std::string value;
        Poco::URI::decode(piece.substr(equals + 1), value);
        logInfo("setConfig", key, " => ", isSecretKey(key) ? "****" : value);
        settings[key] = value;
    }
    return settings;
}

bool saveSettings(const HVFields& changes)
{
    // Each save writes all settings, so two at once would undo each other's changes.
    static std::mutex saving;
    const std::lock_guard lock(saving);
    const auto config = loadConfig();
    if (config.empty())
        return false;
    for (const auto& [key, value] : changes)
        (*config.front())[key] = value;
    return setSettings(config);
}

std::string getConfig()
{
    std::string entries;
    if (const auto settings = firstRecord(loadConfig())) {
        for (const auto& [key, value] : *settings)
            entries += kUnreportedSettings.contains(key) ? "" : xmlText(key, value);
    }
    auto& util = HVUtil::instance();
    entries += xmlText("version", kClientVersion) + xmlText("productname", getProductName()) +
               xmlText("datetimeformat", util.getDateTimeFormat()) + xmlText("currentprofile", util.getProfile()) +
               xmlText("recovered", std::to_string(util.getRecoveredItemCount())) +
               xmlText("officehelper", HVUtil::getOfficeHelperState());
    return xmlGroup("config", entries);
}

std::string getCookies()
{
    saveSettings({});
    return xmlGroup("config", xmlText("cookie", HVUtil::instance().getLoginCookieString()));
}

std::string getMountPoints()
{
    return xmlGroup("mountpoints", xmlText("currentmountpoint", HVFuse::instance().getCurrentMountPoint()) +
                                       xmlText("availablemountpoints", ""));
}

std::string getFolderNames()
{
    const auto& util = HVUtil::instance();
    return xmlGroup("foldernames", xmlText("teamfoldername", util.getTeamFoldersName()) +
                                       xmlText("networkfoldername", util.getNetworkSharesName()) +
                                       xmlText("teamfolderaccount", util.getTeamFolderAccount()));
}

} // namespace

void SettingsHandler::run()
{
    logFailures([this] {
        const auto command = readRequestForm().get("command");
        logInfo("run", command);
        if (command == "set")
            replyCommand("config", saveSettings(settingsIn(rawQuery())) ? "1" : "0", "");
        else if (command == "get")
            replyXml(xmlGroup("resp", getConfig()));
        else if (command == "getcookies")
            replyXml(xmlGroup("resp", getCookies()));
        else if (command == "getmountpoints")
            replyXml(xmlGroup("resp", getMountPoints()));
        else if (command == "getfoldernames")
            replyXml(xmlGroup("resp", getFolderNames()));
        else
            logError("run", "Unknown command ", command);
    });
}

} // namespace Havena
