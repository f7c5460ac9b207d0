#include "shared/connector/ClientSession.h"
#include "shared/connector/HVConnector.h"
#include "shared/connector/Replies.h"

#include <Poco/Environment.h>

namespace Havena {

namespace {

using Poco::Net::HTTPRequest;

std::string cookieHeaderOf(const CookieList& cookies)
{
    std::string text;
    for (const auto& cookie : cookies)
        text += (text.empty() ? "" : "; ") + cookie.getName() + "=" + cookie.getValue();
    return text;
}

void fillHead(HTTPRequest& request, const std::string& userAgent, const CookieList& cookies)
{
    const bool isPost = request.getMethod() == HTTPRequest::HTTP_POST;
    request.setVersion(HTTPRequest::HTTP_1_1);
    request.set("User-Agent", userAgent);
    request.set("Device-Info", encodeParam(userAgent + "(" + Poco::Environment::nodeName() + (isPost ? ")\n" : ")")));
    request.set(HTTPRequest::COOKIE, cookieHeaderOf(cookies));
}

} // namespace

void HVConnector::abortCalls()
{
    ++Patience::aborts;
}

bool HVConnector::isServerSilent()
{
    return ServerSilence::isBelieved();
}

void HVConnector::noteServerSilent()
{
    ServerSilence::note();
}

HVConnector::Session HVConnector::newClientSession(const Poco::URI& server, const Patience& patience) const
{
    return std::make_unique<ClientSession>(server, proxySettingsOf(settings), patience);
}

void HVConnector::prepareRequestGet(HTTPRequest& request, const std::string& pathAndQuery) const
{
    request.setMethod(HTTPRequest::HTTP_GET);
    request.setURI(pathAndQuery);
    fillHead(request, userAgent, getCookies());
}

void HVConnector::prepareRequestPost(HTTPRequest& request, const std::string& path) const
{
    request.setMethod(HTTPRequest::HTTP_POST);
    request.setURI(path);
    fillHead(request, userAgent, getCookies());
}

HVConnector::Session HVConnector::sendGetRequest(const std::string& pathAndQuery, std::chrono::seconds timeout) const
{
    HTTPRequest request;
    prepareRequestGet(request, pathAndQuery);
    auto session = newClientSession(Poco::URI(getServerUrl()), {timeout});
    session->sendRequest(request);
    return session;
}

HVConnector::Session HVConnector::sendFormRequest(const std::string& path, const Form& form,
                                                  std::chrono::seconds timeout, bool acceptGzip) const
{
    HTTPRequest request;
    prepareRequestPost(request, path);
    request.setContentLength64(static_cast<Poco::Int64>(form.text().size()));
    request.setContentType("application/x-www-form-urlencoded");
    if (acceptGzip)
        request.set("Accept-Encoding", "gzip");
    auto session = newClientSession(Poco::URI(getServerUrl()), {timeout});
    session->sendRequest(request, form.text());
    return session;
}

bool HVConnector::noteRefusal(std::string_view logPrefix, const CommandReply& reply)
{
    rootLog.error(logPrefix, reply.details());
    setLastError(reply.message);
    return false;
}

} // namespace Havena
