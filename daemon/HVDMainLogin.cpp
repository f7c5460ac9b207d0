#include "daemon/HVDMain.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/ErrorInfo.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "settings/Config.h"
#include "shared/connector/ConnectorFactory.h"
#include "volume/HVFuse.h"

#include <Poco/String.h>

namespace Havena {
namespace {

constexpr auto kAdminApproval = "DEVAUTH_ADMIN_APPROVAL_REQ_VALUE";
constexpr auto kUserApproval = "DEVAUTH_USER_APPROVAL_REQ_VALUE";

/// What a login that has not succeeded is waiting for. `message` is the session's own account of it.
LoginResult getDeviceAuthState(std::string message)
{
    const auto& util = HVUtil::instance();
    if (message.empty())
        message = formatErrorInfo(FailedConnectingErrorCode());
    if (util.twoFactorRequired())
        return {LoginResult::kTwoFactorRequired, message};
    if (util.deviceAuthRequired())
        return {LoginResult::kFailure, util.isAdminApprovalRequired() ? kAdminApproval : kUserApproval};
    return {util.authTimedOut() ? LoginResult::kTimedOut : LoginResult::kFailure, message};
}

LoginResult reportFailure(const char* tag, const std::string& message, bool namesApprovals)
{
    auto result = getDeviceAuthState(message);
    logInfo(tag, result.message);
    const char* code = "Act75";
    if (namesApprovals && result.message == kAdminApproval)
        code = "Act73";
    else if (namesApprovals && result.message == kUserApproval)
        code = "Act74";
    HVNotifier::instance().addActivity(formatActivity(code, {result.message}));
    return result;
}

LoginResult refuseSwitch(const char* tag)
{
    logInfo(tag, "Logout - Operations in progress. Sending info to UI");
    HVNotifier::instance().postUploadInProgress("logout");
    HVNotifier::instance().addActivity(formatActivity("Act75", {kChangesStillQueued}));
    return {LoginResult::kFailure, kChangesStillQueued};
}

} // namespace

HVRecordList loadLoginConfig(bool dump)
{
    auto config = loadConfig(dump);
    if (const auto cookie = keptSsoCookie(); !cookie.empty() && !config.empty())
        (*config.front())[kCfgSsoCookie] = cookie;
    return config;
}

LoginResult HVDMain::authenticateCredentials(const HVTopFolderNames& names, const std::string& twoFactorCode)
{
    return login(Goal::LoginOnly, names, twoFactorCode);
}

LoginResult HVDMain::mountDrive(const HVTopFolderNames& names, const std::string& twoFactorCode)
{
    const std::lock_guard turn(lifecycleMutex);
    try {
        if (auto result = login(Goal::Mount, names, twoFactorCode); !result)
            return result;
    } catch (const std::exception& error) { // such as a cache folder that cannot be made
        logError(__func__, error.what());
        return {LoginResult::kFailure, error.what()};
    }
    auto result = doPostAuthFlow();
    if (twoFactorCode.empty() && HVUtil::instance().isLoggedIn())
        downloadProfileImage();
    return result;
}

LoginResult HVDMain::login(Goal goal, const HVTopFolderNames& names, const std::string& twoFactorCode)
{
    const std::lock_guard turn(lifecycleMutex);
    if (exitRequested)
        return {LoginResult::kFailure, formatErrorInfo(FailedConnectingErrorCode())};

    auto result = twoFactorCode.empty() ? connect(goal, names, firstRecord(loadLoginConfig(true)))
                                        : completeTwoFactor(goal, names, twoFactorCode);
    // With single sign-on, only the server can tell that it is somebody else who has logged in.
    if (mountedProfile && *mountedProfile != HVUtil::instance().getProfile())
        takeVolumeDown(UnsentChanges::Rescue);
    return result;
}

LoginResult HVDMain::connect(Goal goal, const HVTopFolderNames& names, const HVRecord& settings)
{
    const bool isLoginOnly = goal == Goal::LoginOnly;
    Account account{fieldOf(settings, kCfgUrl), fieldOf(settings, kCfgProfile)};
    CookieList cookies;
    if (fieldOf(settings, kCfgLoginMode) == "2") {
        const auto* const tag = isLoginOnly ? "authenticateCredentials" : "mountDrive";
        const auto cookieText = fieldOf(settings, kCfgSsoCookie);
        if (cookieText.empty()) {
            constexpr auto kNoCookies = "No cookies stored for SSO mode login";
            logError(tag, kNoCookies);
            return {LoginResult::kFailure, kNoCookies};
        }
        logInfo(tag, " Performing SSO based auth with stored cookies");
        cookies = parseCookieString(cookieText, &account.ssoUser);
    }

    const auto* const tag = isLoginOnly ? "testAuthentication" : "setupDrive";
    // One account's changes must never reach another: neither those queued now, nor those on a volume that is mounted
    // while this login is still incomplete. Nor are queued changes dropped for a switch that the user did not confirm.
    if ((mountedProfile || loginAccount) && loginAccount != account) {
        if (mountedProfile && HVFuse::isUploadInProgress())
            return refuseSwitch(tag);
        clearCacheAndUnmount(UnsentChanges::Rescue);
    }
    loginAccount = account;

    logInfo(tag);
    const auto start = std::chrono::steady_clock::now();
    HVNotifier::instance().addActivity(formatActivity("Act72"));

    auto& util = HVUtil::instance();
    std::string message;
    std::string technicalReason;
    util.resetSession();
    // The cache of a mounted volume holds what its journal is still to send.
    util.initialize(names, message, technicalReason, cookies, !isLoginOnly && !mountedProfile);
    if (!util.isLoggedIn())
        return reportFailure(tag, message, isLoginOnly);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    logInfo(tag, " Time to setup server connection = ", elapsed.count(), " seconds");
    return {};
}

LoginResult HVDMain::completeTwoFactor(Goal goal, const HVTopFolderNames& names, const std::string& code)
{
    const auto* const tag = goal == Goal::LoginOnly ? "testAuthentication2FA" : "setup2FADrive";
    logInfo(tag);
    std::string message;
    HVUtil::instance().do2FA(names, Poco::trim(code), message);
    return HVUtil::instance().isLoggedIn() ? LoginResult{} : reportFailure(tag, message, false);
}

} // namespace Havena
