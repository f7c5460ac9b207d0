#include "core/UiEvents.h"

#include "core/Log.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <mutex>

namespace Havena {
namespace {

constexpr std::chrono::seconds kEventTimeout{10};

enum Channel : unsigned { OneShot = 1, Queued = 2 };

struct Route {
    HVUiEvent event;
    unsigned channels;
    const char* path;
};

constexpr Route kRoutes[] = {
    {HVUiEvent::UploadStatus, Queued, "/uploadstatus"},
    {HVUiEvent::DownloadStatus, Queued, "/downloadstatus"},
    {HVUiEvent::DeleteStatus, Queued, "/deletestatus"},
    {HVUiEvent::PendingStatus, Queued, "/pendingstatus"},
    {HVUiEvent::Notification, Queued | OneShot, "/notification"},
    {HVUiEvent::CopyLinkToClipboard, OneShot, "/copy_link_to_clipboard"},
    {HVUiEvent::Show2FADialog, OneShot, "/show_2FA_dialog"},
    {HVUiEvent::ShowDevAuthDialog, OneShot, "/show_dev_auth_dialog"},
    {HVUiEvent::ShowDevSessionTimeoutDialog, OneShot, "/show_dev_session_timeout_dialog"},
    {HVUiEvent::ShowSettingsDialog, OneShot, "/show_settings_dialog"},
    {HVUiEvent::ShowQuickshareDialog, OneShot, "/show_quickshare_dialog"},
    {HVUiEvent::ShowSearchDialog, OneShot, "/show_search_dialog"},
    {HVUiEvent::SsoCookieReceived, OneShot, "/sso_cookie_received"},
    {HVUiEvent::ShowPropertiesDialog, OneShot, "/show_properties_dialog"},
    {HVUiEvent::CriticalError, OneShot, "/criticalerror"},
    {HVUiEvent::DriveServiceReady, OneShot, "/driveserviceready"},
    {HVUiEvent::AutoUpdateResult, OneShot, "/autoupdateresult"},
    {HVUiEvent::UploadInProgress, Queued, "/uploadinprogress"},
    {HVUiEvent::RecoveredCountInc, Queued, "/recoveredcountinc"},
    {HVUiEvent::NoPendingOps, Queued, "/nopendingops"},
    {HVUiEvent::SessionHvServerTimeout, Queued, "/sessionhvservertimeout"},
    {HVUiEvent::RenewCfg, OneShot, "/renewcfg"},
};

/// How the two channels differ.
struct Sender {
    Channel channel;
    std::chrono::milliseconds timeout;
    const char* postTag;
    const char* sendTag;
};

std::mutex ssoCookieMutex;
std::string ssoCookie; // guarded by ssoCookieMutex

const char* pathOf(HVUiEvent event, Channel channel)
{
    for (const auto& route : kRoutes) {
        if (route.event == event && (route.channels & channel) != 0)
            return route.path;
    }
    return nullptr;
}

/// One request on a connection of its own. Any reply counts as success.
bool sendMessageToUI(const Sender& sender, const char* path, const std::string& body)
{
    using namespace Poco::Net;
    try {
        HTTPClientSession session(kUiHost, kUiPort);
        session.setTimeout(Poco::Timespan(std::chrono::microseconds(sender.timeout).count()));

        HTTPRequest request(HTTPRequest::HTTP_POST, path, HTTPMessage::HTTP_1_1);
        request.setContentLength(static_cast<std::streamsize>(body.size()));
        request.setContentType("application/json");
        session.sendRequest(request) << body;

        HTTPResponse response;
        session.receiveResponse(response);
        return true;
    } catch (const Poco::Exception& error) {
        logError(sender.sendTag, sender.sendTag, ": Caught Exception ", error.displayText());
        return false;
    }
}

void post(const Sender& sender, HVUiEvent event, const std::string& body)
{
    const char* const path = pathOf(event, sender.channel);
    if (path == nullptr)
        logError(sender.postTag, "Invalid uiPostEvent request received!!");
    else if (!sendMessageToUI(sender, path, body))
        logError(sender.postTag, "Unable to post data to UI server ", path);
}

} // namespace

void uiPostEvent(HVUiEvent event, const std::string& data)
{
    const bool isCookie = event == HVUiEvent::SsoCookieReceived;
    if (isCookie)
        keepSsoCookie(data);
    post({OneShot, kEventTimeout, __func__, "sendMessageToUI"}, event, isCookie ? std::string() : data);
}

void uiPostElementFromQueue(HVUiEvent event, const std::string& text, std::chrono::milliseconds timeout)
{
    post({Queued, timeout, __func__, "sendElementToUI"}, event, text);
}

void keepSsoCookie(const std::string& cookie)
{
    const std::lock_guard lock(ssoCookieMutex);
    ssoCookie = cookie;
}

std::string keptSsoCookie()
{
    const std::lock_guard lock(ssoCookieMutex);
    return ssoCookie;
}

void forgetSsoCookie()
{
    keepSsoCookie({});
}

} // namespace Havena
