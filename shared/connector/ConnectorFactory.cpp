#include "shared/connector/ConnectorFactory.h"

#include "core/Constants.h"
#include "core/Log.h"

#include <Poco/StringTokenizer.h>

namespace Havena {

namespace {

constexpr auto kUserNameCookie = "pravel-login-user";
constexpr auto kSingleSignOnMode = "2";

/// What follows one would be sent as a header of its own.
bool hasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

} // namespace

CookieList parseCookieString(const std::string& text, std::string* userName)
{
    CookieList cookies;
    for (const auto& pair : Poco::StringTokenizer(text, ",")) {
        const Poco::StringTokenizer parts(pair, "=", Poco::StringTokenizer::TOK_TRIM);
        if (parts.count() != 2 || hasLineBreak(parts[0]) || hasLineBreak(parts[1]))
            continue;
        cookies.emplace_back(parts[0], parts[1]);
        if (userName != nullptr && parts[0] == kUserNameCookie)
            *userName = parts[1];
    }
    return cookies;
}

std::shared_ptr<HVConnector> createConnector(const HVRecordList& records, bool& ok, bool skipTwoFactor)
{
    const auto settings = firstRecord(records);
    const auto userAgent = fieldOf(settings, kRmcClientDispName);

    if (fieldOf(settings, kCfgLoginMode) != kSingleSignOnMode) {
        auto connector = std::make_shared<HVConnector>(records, false, userAgent);
        ok = connector->Authenticate(skipTwoFactor);
        if (!ok)
            rootLog.error("Failed to authenticate client");
        return connector;
    }

    const auto cookieText = fieldOf(settings, kCfgSsoCookie);
    ok = !cookieText.empty();
    if (!ok) {
        rootLog.error("Cookies not available in SSO mode!");
        return nullptr;
    }
    return std::make_shared<HVConnector>(records, false, userAgent, parseCookieString(cookieText));
}

} // namespace Havena
