#include "control/Handlers.h"

#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "daemon/HVDMain.h"
#include "settings/Config.h"
#include "settings/HVXmlHandler.h"
#include "volume/HVFuse.h"

// The handlers that only report.

namespace Havena {
namespace {

/// By "config.xml" and the stored settings; the administrator's defaults have no say here.
bool canLogInUnasked()
{
    const auto settings = firstRecord(getDBSettings());
    if (const auto file = firstRecord(readConfigFile(kFileConfigXml))) {
        for (const auto& [key, value] : *file)
            (*settings)[key] = value;
    }
    if (fieldOf(settings, kCfgDisableAutoLogin) == "1" || fieldOf(settings, kCfgUrl).empty())
        return false;
    const auto mode = HVUtil::instance().getLoginMode();
    return (mode == HVLoginMode::Password && !fieldOf(settings, kCfgPassword).empty()) ||
           mode == HVLoginMode::DeviceCode ||
           (mode == HVLoginMode::SingleSignOn && !fieldOf(settings, kCfgSsoCookie).empty());
}

} // namespace

void Core404RequestHandler::run()
{
    logFailures([this] { replyText("404 Sorry, Page Not Found!", Poco::Net::HTTPResponse::HTTP_NOT_FOUND); });
}

void StatusRequestHandler::run()
{
    logInfo(__func__);
    readRequestForm();
    logFailures([this] {
        const auto* status = "2";
        if (!HVFuse::instance().isMounted())
            status = canLogInUnasked() ? "1" : "0";
        replyXml(xmlGroup("resp", xmlGroup("statusrec", xmlText("status", status))));
    });
}

void ActivityHandler::run()
{
    readRequestForm();
    logFailures([this] {
        ActivityRows rows;
        HVNotifier::instance().readActivities(rows);
        std::string activities;
        for (const auto& [number, text] : rows)
            activities += xmlGroup("activity", xmlText("sno", std::to_string(number)) + xmlText("message", text));
        replyXml(xmlGroup("resp", activities));
    });
}

void CheckForUpdatesRqHandler::run()
{
    logInfo(__func__);
    readRequestForm();
    logFailures([this] {
        std::string address;
        const bool available = HVDMain::checkForUpdates(address);
        replyXml(xmlGroup("resp", xmlGroup("updaterec", xmlText("updateavailable", available ? "1" : "0") +
                                                            xmlText("updateurl", address))));
    });
}

} // namespace Havena
