/*
 * Looks for a newer client version by fetching an XML file, reading its first "info" record and
 * comparing versions. The fetch is bounded in time, size and redirects, and a failure that throws
 * counts as no update.
 */
#include "volume/HVFuse.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "settings/Branding.h"
#include "settings/HVXmlHandler.h"
#include "shared/connector/HVConnector.h"
#include "volume/Versions.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/URI.h>
#include <Poco/URIStreamOpener.h>

#include <sstream>

namespace Havena {
namespace {

using Clock = std::chrono::steady_clock;

// The start-up waits for the check, and the stream opener would allow a silent server a minute.
constexpr std::chrono::seconds kPhaseTimeout{4};
// One budget for the whole fetch, redirects and body included. It is checked between steps, so a
// step that blocks can overrun it.
constexpr std::chrono::seconds kCheckTimeout{10};
constexpr std::size_t kLongestVersionFile = 1 << 20;

// Reaching the size limit or the deadline is no error: the text read so far is returned.
std::string readVersionFile(std::istream& body, Clock::time_point deadline)
{
    std::string text;
    for (char next = 0; text.size() < kLongestVersionFile && Clock::now() < deadline && body.get(next);)
        text += next;
    return text;
}

std::string fetch(const std::string& address)
{
    constexpr int kRedirects = 5;
    const auto deadline = Clock::now() + kCheckTimeout;
    Poco::URI uri(address);
    // Other schemes go through Poco's opener, where the phase timeout set below does not apply.
    if (uri.getScheme() != "http" && uri.getScheme() != "https")
        return readVersionFile(*std::unique_ptr<std::istream>(Poco::URIStreamOpener::defaultOpener().open(address)),
                               deadline);

    // Attempts 0 to 5 make up to six requests: the first one and five redirects.
    for (int attempt = 0; attempt <= kRedirects && Clock::now() < deadline; ++attempt) {
        using namespace Poco::Net;
        const auto session = uri.getScheme() == "https"
                                 ? std::make_unique<HTTPSClientSession>(uri.getHost(), uri.getPort())
                                 : std::make_unique<HTTPClientSession>(uri.getHost(), uri.getPort());
        session->setTimeout({kPhaseTimeout.count(), 0});
        const auto target = uri.getPathAndQuery();
        HTTPRequest request(HTTPRequest::HTTP_GET, target.empty() ? "/" : target, HTTPMessage::HTTP_1_1);
        session->sendRequest(request);
        HTTPResponse response;
        auto& body = session->receiveResponse(response);
        if (response.getStatus() == HTTPResponse::HTTP_OK)
            return readVersionFile(body, deadline);
        // Any status other than 200 is followed if it names a Location; otherwise the result is
        // empty.
        if (!response.has("Location"))
            break;
        // Resolving also copes with a relative Location: "/new/info.xml" keeps the scheme, host
        // and port.
        uri.resolve(response.get("Location"));
    }
    return {};
}

} // namespace

bool HVFuse::checkForUpdates(std::string& urlOut)
{
    try {
        // Poco's opener throws for a scheme without a registered factory, so this object comes
        // before the fetch and lives until the check ends.
        const HVConnector registersStreamFactories({}, true, "Havena Drive update check");
        const auto text = fetch(getUpdateUrl());
        std::istringstream document(text);
        const auto info = text.empty() ? nullptr : firstRecord(parsePravelXML("info", document));
        // A version without exactly four parts compares as false and so ends as no update, with
        // urlOut left untouched.
        if (!compareVersions(kClientVersion, fieldOf(info, "version"), true))
            return false;
        daemonLog.info(__func__, " : A new update is available!");
        urlOut = fieldOf(info, "macupdateurl");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Havena
