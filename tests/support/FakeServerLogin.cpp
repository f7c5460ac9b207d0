#include "tests/support/Encoding.h"
#include "tests/support/Exchange.h"
#include "tests/support/Replies.h"

#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/NameValueCollection.h>

namespace Havena::test {
namespace {

using replies::Refusal;

constexpr const char* kHashCookie = "pravel-login-hash";
constexpr const char* kSeedCookie = "pravel-login-seed";
constexpr const char* kUserCookie = "pravel-login-user";

constexpr const char* kAwaitsAdministrator = "2";
constexpr const char* kNeedsSecondFactor = "3";
constexpr const char* kDeviceCodeTimedOut = "10";

constexpr const char* kWrongCredentials = "Invalid username or password";

TextMap cookiesOf(const HttpRequest& request)
{
    const auto header = request.header("Cookie");
    Poco::Net::NameValueCollection cookies;
    Poco::Net::MessageHeader::splitParameters(header.begin(), header.end(), cookies);
    return {cookies.begin(), cookies.end()};
}

} // namespace

void FakeServer::requireTwoFactor(std::string code)
{
    const std::lock_guard lock(mutex);
    twoFactorCode = std::move(code);
}

void FakeServer::requireAdminApproval(bool required)
{
    const std::lock_guard lock(mutex);
    adminApprovalRequired = required;
}

std::string FakeServer::approveDevice()
{
    const std::lock_guard lock(mutex);
    deviceCodeTimedOut = false;
    return deviceCode.emplace("DEVICECODE" + std::to_string(++lastSerial));
}

void FakeServer::timeOutDeviceCode()
{
    const std::lock_guard lock(mutex);
    deviceCodeTimedOut = true;
}

std::string FakeServer::ssoCookies(const std::string& separator)
{
    const std::lock_guard lock(mutex);
    std::string text;
    for (const auto& [name, value] : openSession())
        text.append(text.empty() ? "" : separator).append(name).append("=").append(value);
    return text;
}

void FakeServer::expireSessions()
{
    const std::lock_guard lock(mutex);
    sessions.clear();
}

std::size_t FakeServer::sessionCount() const
{
    const std::lock_guard lock(mutex);
    return sessions.size();
}

void FakeServer::setStatusField(const std::string& name, const std::optional<std::string>& value)
{
    const std::lock_guard lock(mutex);
    if (value)
        statusFields[name] = *value;
    else
        statusFields.erase(name);
}

TextMap FakeServer::initialStatus() const
{
    return {{"appversion", "23.1.0.100"},
            {"apilevel", "4"},
            {"currentprofile", user()},
            {"dateformat", "yyyy-MM-dd"},
            {"timeformat", "HH:mm"},
            {"teamfolderenabled", "1"},
            {"teamfoldername", "Team Folders"},
            {"teamfolderaccount", kTeamAccount},
            {"networkfoldername", "Network Shares"}};
}

HttpReply FakeServer::onLogin(Exchange& exchange)
{
    const auto& request = exchange.request;
    requireKnownClient(request);
    const std::lock_guard lock(mutex);
    if (request.params.contains("dsc")) {
        if (deviceCodeTimedOut)
            return replies::command(kDeviceCodeTimedOut, "Authentication code timed out");
        if (request.param("dsc") != deviceCode)
            throw Refusal("Invalid device code");
        return loggedInReply();
    }
    if (request.required("password") != password())
        throw Refusal(kWrongCredentials);
    if (!twoFactorCode || request.required("no2facode") == "1")
        return loggedInReply();
    return replies::command(kNeedsSecondFactor, *twoFactorTokens.insert("token" + std::to_string(++lastSerial)).first);
}

HttpReply FakeServer::onTwoFactorLogin(Exchange& exchange)
{
    const auto& request = exchange.request;
    requireKnownClient(request);
    const std::lock_guard lock(mutex);
    // A mistyped code leaves the token good for another try.
    if (request.required("code") != twoFactorCode || twoFactorTokens.erase(request.required("token")) == 0)
        throw Refusal("Invalid security code");
    return loggedInReply();
}

HttpReply FakeServer::onRequestDeviceAccess(Exchange& exchange)
{
    requireKnownClient(exchange.request);
    const std::lock_guard lock(mutex);
    return adminApprovalRequired ? replies::command(kAwaitsAdministrator, "Waiting for an administrator's approval")
                                 : replies::success("Approve this device in your browser");
}

HttpReply FakeServer::onRegisterClient(Exchange& exchange)
{
    requireKnownClient(exchange.request);
    return replies::success();
}

HttpReply FakeServer::onLogout(Exchange& exchange)
{
    requireKnownClient(exchange.request);
    const std::lock_guard lock(mutex);
    sessions.erase(cookiesOf(exchange.request)[kHashCookie]);
    return replies::success();
}

HttpReply FakeServer::onStatus(Exchange&)
{
    const std::lock_guard lock(mutex);
    return replies::xml("systemstatus", encoding::recordElement("status", statusFields));
}

bool FakeServer::hasSession(const HttpRequest& request) const
{
    auto cookies = cookiesOf(request);
    const std::lock_guard lock(mutex);
    const auto session = sessions.find(cookies[kHashCookie]);
    return session != sessions.end() && session->second.at(kSeedCookie) == cookies[kSeedCookie] &&
           cookies[kUserCookie] == user();
}

void FakeServer::requireKnownClient(const HttpRequest& request) const
{
    for (const std::string field : {"id", "api_level", "disp_name", "app_version", "os_type", "os_version", "type"})
        request.required("remote_client_" + field);
    if (request.required("userid") != user())
        throw Refusal(kWrongCredentials);
}

TextMap FakeServer::openSession()
{
    const auto serial = std::to_string(++lastSerial);
    const auto hash = "sessionhash" + serial;
    return sessions[hash] = {{kHashCookie, hash}, {kSeedCookie, "sessionseed" + serial}, {kUserCookie, user()}};
}

HttpReply FakeServer::loggedInReply()
{
    auto reply = replies::success();
    reply.cookies = openSession();
    return reply;
}

} // namespace Havena::test
