#include "session/HVUtil.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/ErrorInfo.h"
#include "core/HVNotifier.h"
#include "core/Log.h"

namespace Havena {
namespace {

constexpr auto kAuthenticationFailed = "Failed authenticating with Server";

std::string connectorErrorText()
{
    return formatErrorInfo(ConnectorErrorErrorCode());
}

std::string lastErrorOr(const Login& login, const char* fallback)
{
    const auto text = login.connector->getLastError();
    return text.empty() ? fallback : text;
}

std::string serverAndProfile(const Login& login)
{
    return login.connector->getServerUrl() + "#" + login.profile;
}

/// Notifies the user of the server's reason and returns it; without one, of `activity`, and returns `fallback`.
std::string reportFailure(const Login& login, std::string_view activity, const char* fallback = "")
{
    const auto reason = login.connector->getLastError();
    const auto text = connectorErrorText() + reason;
    HVNotifier::instance().postNotification(formatActivity(reason.empty() ? activity : "Act75", {text}));
    return reason.empty() ? fallback : text;
}

std::string sendBackToSettings(const Login& login, std::string_view activity, const char* fallback)
{
    auto message = reportFailure(login, activity, fallback);
    uiPostEvent(HVUiEvent::ShowSettingsDialog);
    return message;
}

} // namespace

void HVUtil::doLoginFlow(const Login& login, const HVTopFolderNames& names, std::string& message)
{
    logInfo(__func__);
    if (login.connector->Authenticate(false)) {
        postAuthSuccessFlow(login, names, message);
    } else if (!askUserToContinue(login, __func__)) {
        const auto reason = lastErrorOr(login, kAuthenticationFailed);
        logError(__func__, reason);
        message = connectorErrorText() + reason;
    }
}

void HVUtil::do2FA(const HVTopFolderNames& names, const std::string& code, std::string& message)
{
    logInfo(__func__);
    loggedIn = false;
    const auto login = connectors.lastAttempt();
    if (!login.connector) {
        message = kAuthenticationFailed;
    } else if (login.connector->twoFactorLogin(code)) {
        postAuthSuccessFlow(login, names, message);
    } else if (!askUserToContinue(login, __func__)) {
        logError(__func__, " : Error authenticating with Havena server!");
        message = sendBackToSettings(login, "Act109", kAuthenticationFailed);
    }
}

/// Opens the dialog in which the user can take a refused login further. False when there is none.
bool HVUtil::askUserToContinue(const Login& login, std::string_view tag)
{
    if (login.connector->isTwoFARequired()) {
        needsTwoFactor = true;
        logInfo(tag, ": 2FA Code required to proceed");
        uiPostEvent(HVUiEvent::Show2FADialog, serverAndProfile(login));
    } else if (login.connector->isAuthCodeTimedOut()) {
        hasAuthTimedOut = true;
        logInfo(tag, ": Auth timed out. User relogin in browser required to proceed");
        reportFailure(login, "Act106");
        uiPostEvent(HVUiEvent::ShowDevSessionTimeoutDialog);
    } else if (login.connector->isAuthCodeInvalid()) {
        needsDeviceAuth = true;
        logInfo(tag, ": Auth code is invalid. Device reauthorization required");
        reportFailure(login, "Act108");
        uiPostEvent(HVUiEvent::ShowSettingsDialog, "Device code invalid");
    } else {
        return false;
    }
    return true;
}

/// Only asks for access. The user gets a code in the browser, and a later login brings it.
void HVUtil::doDeviceAuthFlow(const Login& login, std::string& message)
{
    if (!login.connector->requestDeviceAccess()) {
        logError(__func__, " :Error authenticating with  server!");
        message = reportFailure(login, "Act112", "Unable to authenticate with server");
        return;
    }
    needsDeviceAuth = true;
    logInfo(__func__, ": Dev auth Code required to proceed");
    message = lastErrorOr(login, "Authentication code is required to complete this process");
    message += "#" + serverAndProfile(login);
    uiPostEvent(HVUiEvent::ShowDevAuthDialog, message);
}

void HVUtil::doSingleSignOnFlow(const Login& login, const HVTopFolderNames& names, std::string& message)
{
    constexpr auto kTag = "initializeConnection";
    logInfo(kTag, "IN SSO MODE. Authentication completed by external IDP");
    if (login.connector->registerRMCClient()) {
        postAuthSuccessFlow(login, names, message);
    } else {
        message = "Failed to register client for RMC management";
        logError(kTag, message);
    }
}

void HVUtil::postAuthSuccessFlow(const Login& login, const HVTopFolderNames& names, std::string& message)
{
    logInfo(__func__, "Authentication succeeded ");
    HVRecordList records;
    if (!login.connector->getServerStatus(records, true)) {
        message = sendBackToSettings(login, "Act110", "Error connecting to server to read server status!");
        return;
    }
    if (records.empty()) {
        message = sendBackToSettings(login, "Act111", "Invalid server status record retrieved!");
        return;
    }
    const auto& status = records.front();
    logInfo(__func__, "Server Version = ", fieldOf(status, kFieldAppVersion));
    const auto profile = fieldOf(status, "currentprofile", login.profile);
    // With single sign-on, only the server can tell that it is somebody else: the changes of the one in use are theirs.
    if (const auto used = connectors.inUse();
        used.connector != login.connector && used.profile != profile && hasPendingUploads()) {
        logInfo(__func__, "Logout - Operations in progress. Sending info to UI");
        HVNotifier::instance().postUploadInProgress("logout");
        message = kChangesStillQueued;
        return;
    }
    setupTranslations(status, profile, names);
    connectors.complete({login.connector, profile});
    loggedIn = true; // last, so that whoever sees it finds the rest in place
}

} // namespace Havena
