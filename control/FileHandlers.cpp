#include "control/Handlers.h"

#include "core/Log.h"
#include "core/Text.h"
#include "core/UiEvents.h"
#include "filestore/HVDownloader.h"
#include "session/HVUtil.h"

// The handlers that pass something back to the user interface, or act on one file.

namespace Havena {
namespace {

/// With "/" throughout, and without what stands before the first separator, such as a drive letter.
std::string toForwardSlashes(const std::string& path)
{
    if (path == "\\")
        return path;
    const auto first = path.find_first_of("/\\");
    return first == std::string::npos ? "/" : replaceAll(path.substr(first), "\\", "/");
}

} // namespace

void ShareFileRequestHandler::run()
{
    logInfo(__func__);
    logFailures([this] {
        const auto path = readRequestForm().get("path");
        replyText("Sharing for path: " + path);
        uiPostEvent(HVUiEvent::ShowQuickshareDialog, path);
    });
}

void SearchRequestHandler::run()
{
    logInfo(__func__);
    logFailures([this] {
        const auto path = readRequestForm().get("path");
        replyText("Searching in path: " + path);
        uiPostEvent(HVUiEvent::ShowSearchDialog, path);
    });
}

void SSOLoginRequestHandler::run()
{
    logInfo(__func__);
    logFailures([this] {
        const auto cookie = readRequestForm().get("cookie");
        keepSsoCookie(cookie); // before the reply, on which a login may follow at once
        replyText("SSO Login cookie: ");
        uiPostEvent(HVUiEvent::SsoCookieReceived, cookie);
    });
}

void CoreDisplayProperties::run()
{
    const auto parameters = readRequestForm();
    if (logFailures([&] { uiPostEvent(HVUiEvent::ShowPropertiesDialog, parameters.get("path")); }))
        logFailures([this] { replyCommand("properties", "1", ""); });
    else
        replyForbidden();
}

void CoreGetSharedLink::run()
{
    logInfo(__func__);
    logFailures([this] {
        const auto path = readRequestForm().get("path");
        replyText("Direct link for path: " + path);

        const auto relative = toForwardSlashes(path);
        const auto remote = HVUtil::instance().localToServerPath(relative);
        logDebug("run", "Relative path: ", relative);
        logDebug("run", "Remote path: ", remote);
        const auto connector = HVUtil::instance().getConnector();
        if (std::string link; connector && connector->getSharedLink(remote, link) && !link.empty()) {
            logInfo("run", "Link : ", link);
            uiPostEvent(HVUiEvent::CopyLinkToClipboard, link);
        }
    });
}

void CancelDownload::run()
{
    logInfo(__func__);
    logFailures([this] {
        const bool isKnown = HVDownloader::instance().cancelDownload(readRequestForm().get("path"));
        replyXml(xmlGroup("resp", xmlText("ok", isKnown ? "1" : "0")));
    });
}

} // namespace Havena
