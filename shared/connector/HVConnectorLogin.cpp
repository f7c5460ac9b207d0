/*
 * Handles the login with the server: guest login, device authorization, the second factor, client
 * registration and logout. Every command goes through sendLoginCommand, which posts the form and
 * returns the parsed reply, with cookies if it succeeded, but stores nothing itself. The calling
 * method then decides what the reply means for the connector's state, and only beginSession makes
 * it logged in. A guest login may end with a demand for a second factor; the token it leaves
 * behind is what twoFactorLogin sends along with the code.
 */
#include "core/Constants.h"
#include "shared/connector/ClientSession.h"
#include "shared/connector/HVConnector.h"
#include "shared/connector/LoginForms.h"
#include "shared/connector/Replies.h"

#include <Poco/XML/XMLException.h>

namespace Havena {

namespace {

constexpr std::chrono::seconds kLoginTimeout{20};
constexpr int kDeviceCodeMode = 1;

// Tells a reply that could not be parsed from a failed connection, as the user gets a different
// text for each.
bool isXmlError(const Poco::Exception& error)
{
    return dynamic_cast<const Poco::XML::XMLException*>(&error) != nullptr;
}

} // namespace

bool HVConnector::Authenticate(bool skipTwoFactor)
{
    rootLog.trace(__func__);
    if (!settings) {
        rootLog.error("No configuration data loaded. Authentication cannot be performed");
        return false;
    }
    try {
        // An address that is no URI is not a connection error: it leaves no text for the user.
        const Poco::URI address(getServerUrl());
        return doGuestLogin(skipTwoFactor);
    } catch (const Poco::Exception& error) {
        rootLog.error(error.displayText());
        return false;
    }
}

bool HVConnector::doGuestLogin(bool skipTwoFactor)
{
    setLastError({});
    // Built before any state is touched: if there is no form to send, an existing login and its
    // flags stay as they were.
    const auto form = guestLoginForm(settings, skipTwoFactor);
    if (!form)
        return false;

    // From here on the old login no longer counts, so a failed attempt leaves the connector logged
    // out.
    authenticated = false;
    clearLoginFlags();
    try {
        const auto reply = sendLoginCommand(kApiCoreLoginGuest, *form, "loginguest", __func__);
        return reply && takeLoginReply(*reply);
    } catch (const Poco::Exception& error) {
        if (!isXmlError(error))
            rootLog.info(" HVConnector::doGuestLogin - exception received");
        noteLoginException(error, isXmlError(error) ? "" : "Exception text = ");
        return false;
    }
}

// Sorts the reply into success, a known further step, or a plain refusal. The known steps set a
// flag for the caller to look at and still return false, because no session exists yet.
bool HVConnector::takeLoginReply(const CommandReply& reply)
{
    if (reply.succeeded()) {
        beginSession(reply);
    } else if (reply.result == kValue3) {
        rootLog.info("TWO FA Required");
        // The token is written under the lock and before the flag, so it is in place by the time
        // the flag is set.
        const std::lock_guard lock(stateMutex);
        twoFAToken = reply.message;
        twoFARequired = true;
    } else if (reply.result == kValue10) {
        rootLog.info("Authentication code timed out (Requires user to refresh login in browser)");
        // The next two flags tell the user interface apart what went wrong with a device code: one
        // that ran out, or one that is invalid. The second is considered only in device code mode;
        // in other modes the same result is an ordinary refusal.
        authCodeTimedOut = true;
    } else if (reply.result == kValue0 && loginModeOf(settings) == kDeviceCodeMode) {
        rootLog.info("Authorization code is invalid. Required re authorization flow");
        authCodeInvalid = true;
    } else {
        noteRefusal("Guest Login failed. ", reply);
    }
    return reply.succeeded();
}

bool HVConnector::requestDeviceAccess()
try {
    setLastError({});
    const auto reply = sendLoginCommand(kApiCoreRequestDeviceAccess, identityForm(settings), "loginguest");
    if (!reply)
        return false;

    // Reset only once a usable reply is there, so an odd reply or an exception leaves the current
    // login alone. Even a successful request logs nobody in; that takes a later login.
    authenticated = authCodeTimedOut = authCodeInvalid = false;
    // Two results count as accepted here, and the second of them means that an administrator has
    // to approve first.
    if (reply->result != kValue1Alt && reply->result != kValue2Alt)
        return noteRefusal("Authorization  failed. ", *reply);

    twoFARequired = false;
    adminApprovalRequired = reply->result == kValue2Alt;
    rootLog.debug("Authorization submitted. ",
                  adminApprovalRequired ? "Admin Approval Required first" : "Require User Auth code");
    // The server's message is stored on success too, so after this call a last error that is not
    // empty does not mean failure.
    setLastError(reply->message);
    return true;
} catch (const Poco::Exception& error) {
    rootLog.error(error.displayText());
    return false;
}

bool HVConnector::twoFactorLogin(const std::string& code)
try {
    setLastError({});
    rootLog.debug(" RMC Display Name = ", clientDisplayName(settings));
    // The token comes from takeLoginReply, which writes it under a lock, so it is copied under one
    // as well.
    const auto form = twoFactorForm(settings, code, copyUnderLock(twoFAToken));
    const auto reply = sendLoginCommand(kApiCore2faLogin, form, "2falogin");
    if (!reply)
        return false;
    if (!reply->succeeded()) // a session that is already there, with a volume on it, stays logged in
        return noteRefusal("2FA login failed. ", *reply);
    rootLog.trace("2FA Login successful!");
    beginSession(*reply);
    return true;
} catch (const Poco::Exception& error) {
    rootLog.error(error.displayText());
    return false;
}

bool HVConnector::registerRMCClient()
try {
    setLastError({});
    clearLoginFlags();
    const auto reply =
        sendLoginCommand(kApiCoreRegisterClientForRmc, identityForm(settings), "registerrmcclient", __func__);
    // Without a reply the result is false at once, as sendLoginCommand has already logged why.
    // noteRefusal runs only for a reply that did not succeed.
    return reply && (reply->succeeded() || noteRefusal("Command failed. ", *reply));
} catch (const Poco::Exception& error) {
    noteLoginException(error);
    return false;
}

bool HVConnector::logoutSession()
try {
    rootLog.debug(" RMC Display Name = ", clientDisplayName(settings));
    // The masked form goes to the log, while the full one is built separately for the request.
    rootLog.info(maskedIdentityForm(settings).text());
    const auto reply = sendLoginCommand(kApiCoreLockSession, identityForm(settings), "Logout", __func__);
    if (!reply)
        return false;
    if (!reply->succeeded())
        return noteRefusal("Logout failed. ", *reply);
    rootLog.trace("Logout Success");
    return true;
} catch (const Poco::Exception& error) {
    noteLoginException(error);
    return false;
}

/// `label` names the call in the line about a reply without exactly one record; `timedName` in the line with its time.
std::optional<CommandReply> HVConnector::sendLoginCommand(const char* path, const Form& form, const char* label,
                                                          const char* timedName) const
{
    const Stopwatch stopwatch;
    const auto session = sendFormRequest(path, form, kLoginTimeout);
    if (std::string_view(path) == kApiCore2faLogin)
        logStatusLine(session->reply());
    const auto parsed = parseReplyRecords(session->reply(), kXmlCommand);
    // Taken after parsing, so the time covers the request, the transfer and the reading of the
    // reply.
    if (timedName != nullptr)
        logElapsed(LogLevel::Debug, timedName, stopwatch);

    auto reply = commandReplyOf(parsed);
    if (!reply) {
        rootLog.error("Unexpected XML response for ", label, ". More than the expected records received!");
        parsed.dump();
    } else if (reply->succeeded()) {
        // Cookies are collected from a successful reply only. They travel inside the reply, and
        // become the session's cookies if the caller passes it to beginSession.
        session->reply().head().getCookies(reply->cookies);
    }
    return reply;
}

// Cookies and login state change under one lock, so code that takes the same lock never sees a new
// login with old cookies.
void HVConnector::beginSession(const CommandReply& reply)
{
    const std::lock_guard lock(stateMutex);
    cookies = reply.cookies;
    authenticated = true;
}

void HVConnector::clearLoginFlags()
{
    twoFARequired = authCodeTimedOut = authCodeInvalid = false;
}

// Keeps the full exception text for the log. The user gets a fixed sentence if the reply was no
// valid XML, since parser details would not help there, and the exception's own text otherwise.
void HVConnector::noteLoginException(const Poco::Exception& error, const char* logPrefix)
{
    rootLog.error(logPrefix, error.displayText());
    setLastError(isXmlError(error) ? "Invalid response, check Server." : error.displayText());
    const std::lock_guard lock(stateMutex);
    // The class name records the kind of failure, apart from the text meant for the user.
    connectionError = error.className();
}

} // namespace Havena
