#include "control/RequestHandler.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Text.h"
#include "session/HVUtil.h"

#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/URI.h>
#include <openssl/crypto.h>

namespace Havena {
namespace {

using Poco::Net::HTTPResponse;

// The defaults of "driveipcuser" and "driveipcpassword", which the user-interface application holds too.
constexpr auto kDefaultUser = "deskpanelclient";
constexpr auto kDefaultPassword = "uiclientpass!%789xyz";

/// Takes as long whichever byte differs.
bool isSameSecret(const std::string& given, const std::string& expected)
{
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

} // namespace

void HTTPRequestHandlerWithBasicAuth::handleRequest(Poco::Net::HTTPServerRequest& request,
                                                    Poco::Net::HTTPServerResponse& response)
{
    // An unread body would be taken for the next request.
    if (request.getContentLength64() > 0 || request.getChunkedTransferEncoding())
        response.setKeepAlive(false);
    AbstractHTTPRequestHandler::handleRequest(request, response);
    // Without a reply, only the end of the connection can tell the client to stop waiting.
    if (!response.sent())
        response.setKeepAlive(false);
}

bool HTTPRequestHandlerWithBasicAuth::authenticate()
{
    if (!request().hasCredentials()) {
        logError(__func__, "Basic auth credentials missing.. ");
        return false;
    }
    bool isKnown = false;
    const bool isReadable = logFailures([&] {
        const Poco::Net::HTTPBasicCredentials given(request());
        const auto settings = firstRecord(HVUtil::instance().getConfigRecords(false));
        isKnown = isSameSecret(given.getPassword(), fieldOf(settings, kCfgDriveIpcPassword, kDefaultPassword)) &&
                  given.getUsername() == fieldOf(settings, kCfgDriveIpcUser, kDefaultUser);
    });
    if (isReadable && !isKnown)
        logError(__func__, "Authentication failed.. no further processing will be done");
    return isKnown;
}

std::string HTTPRequestHandlerWithBasicAuth::rawQuery()
{
    return Poco::URI(request().getURI()).getRawQuery();
}

RequestForm HTTPRequestHandlerWithBasicAuth::readRequestForm()
{
    Poco::Net::HTMLForm parameters;
    parameters.read(rawQuery());
    return parameters;
}

void HTTPRequestHandlerWithBasicAuth::reply(HTTPResponse::HTTPStatus status, const char* contentType,
                                            const std::string& body)
{
    response().setStatusAndReason(status);
    response().setContentType(contentType);
    response().setContentLength(static_cast<std::streamsize>(body.size()));
    response().send() << body << std::flush;
}

void HTTPRequestHandlerWithBasicAuth::replyXml(const std::string& document)
{
    reply(HTTPResponse::HTTP_OK, "text/xml", document);
}

void HTTPRequestHandlerWithBasicAuth::replyText(std::string_view text, HTTPResponse::HTTPStatus status)
{
    reply(status, "text/html", escapeXml(text));
}

void HTTPRequestHandlerWithBasicAuth::replyCommand(std::string_view type, std::string_view result,
                                                   std::string_view message)
{
    replyXml(xmlGroup("commands", xmlGroup("command", xmlText("type", type) + xmlText("result", result) +
                                                          xmlText("message", message))));
}

void HTTPRequestHandlerWithBasicAuth::replyForbidden()
{
    replyText("404 Sorry, Forbidden", HTTPResponse::HTTP_FORBIDDEN);
}

bool HTTPRequestHandlerWithBasicAuth::logFailures(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const Poco::Exception& error) {
        rootLog.error("Caught Poco::Exception : ", error.displayText(), ": ", error.className(), " : ",
                      error.message());
    } catch (const std::exception& error) {
        rootLog.error("runUnknown Exception caught : ", error.what());
    } catch (...) {
        rootLog.error("runUnknown Exception caught : ");
    }
    return false;
}

std::string xmlText(std::string_view name, std::string_view text)
{
    return xmlGroup(name, escapeXml(text));
}

std::string xmlGroup(std::string_view name, std::string_view elements)
{
    return concat('<', name, '>', elements, "</", name, '>');
}

} // namespace Havena
