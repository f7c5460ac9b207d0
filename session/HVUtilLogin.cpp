#include "session/HVUtil.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Text.h"
#include "settings/Branding.h"

namespace Havena {

void HVUtil::initialize(const HVTopFolderNames& names, std::string& message, std::string& error,
                        const CookieList& ssoCookies, bool cleanCache)
{
    logInfo(__func__);
    if (!loggedIn)
        initializeConnection(names, message, error, ssoCookies, cleanCache);
}

void HVUtil::initializeConnection(const HVTopFolderNames& names, std::string& message, std::string& error,
                                  const CookieList& ssoCookies, bool cleanCache)
{
    logInfo(__func__);
    needsTwoFactor = needsDeviceAuth = hasAuthTimedOut = false;
    const auto records = getConfigRecords(true);
    if (records.empty()) {
        logError(__func__, " : Server configuration setting data is empty!");
        return;
    }
    folders.fixAccount(records.front());
    if (auto* const store = fileStore.load())
        store->initializeCache(cleanCache);

    Login login{getConnector(), fieldOf(records.front(), kCfgProfile)};
    const auto connect = [&](const CookieList& cookies) -> const Login& {
        login.connector = std::make_shared<HVConnector>(records, true, getProductName(), cookies);
        connectors.beginAttempt(login);
        return login;
    };
    switch (getLoginMode()) {
    case HVLoginMode::Password:
        doLoginFlow(connect({}), names, message);
        break;
    case HVLoginMode::DeviceCode:
        if (fieldOf(records.front(), kCfgDevAuthCode).empty())
            doDeviceAuthFlow(connect({}), message);
        else
            doLoginFlow(connect({}), names, message);
        break;
    case HVLoginMode::SingleSignOn:
        doSingleSignOnFlow(connect(ssoCookies), names, message);
        break;
    default:
        connectors.beginAttempt(login);
    }
    error = login.connector ? login.connector->getConnectionError() : "General Exception";
}

bool HVUtil::isAdminApprovalRequired() const
{
    const auto connector = connectors.lastAttempt().connector;
    return connector && connector->isAdminApprovalRequired();
}

HVLoginMode HVUtil::getLoginMode()
{
    const auto text = getSetting(kCfgLoginMode, true);
    if (const auto number = parseInteger<std::int32_t>(text))
        return static_cast<HVLoginMode>(*number);
    if (!text.empty()) {
        logError(__func__, "Login mode is invalid!");
        logError(__func__, "\"", text, "\" is not a 32-bit integer");
    }
    return HVLoginMode::Password;
}

std::string HVUtil::getLoginCookieString() const
{
    const auto connector = getConnector();
    if (!connector)
        return {};
    HVFields values;
    for (const auto& cookie : connector->getCookies())
        values[cookie.getName()] = cookie.getValue();
    return values["pravel-login-hash"] + "#" + values["pravel-login-seed"] + "#" + values["pravel-login-user"];
}

} // namespace Havena
