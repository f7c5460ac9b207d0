#include "shared/connector/ClientSession.h"

#include "core/Constants.h"
#include "core/Log.h"

#include <Poco/Net/HTTPBasicCredentials.h>
#include <Poco/Net/NetException.h>

#include <charconv>

namespace Havena {

namespace {

using Poco::Net::HTTPRequest;

std::uint16_t leadingPortNumber(std::string_view text)
{
    std::uint16_t port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    return port;
}

std::string authorityOf(const std::string& host, std::uint16_t port)
{
    const bool isIpv6 = host.find(':') != std::string::npos;
    return isIpv6 ? concat('[', host, "]:", port) : concat(host, ':', port);
}

void addCredentials(HTTPRequest& request, const ProxySettings& proxy)
{
    if (!proxy.user.empty())
        Poco::Net::HTTPBasicCredentials(proxy.user, proxy.password).proxyAuthenticate(request);
}

std::string textOf(const HTTPRequest& request, std::string_view body = {})
{
    std::ostringstream text;
    request.write(text);
    text << body;
    return text.str();
}

} // namespace

std::optional<ProxySettings> proxySettingsOf(const HVRecord& settings)
{
    const auto host = fieldOf(settings, kCfgHttpProxyHost);
    if (fieldOf(settings, kCfgHttpProxyEnabled) == "0" || host.empty() || !hasField(settings, kCfgHttpProxyPort))
        return std::nullopt;

    const auto password = fieldOf(settings, kCfgHttpProxyPassword);
    const auto user = password.empty() ? "" : fieldOf(settings, kCfgHttpProxyUser);
    return ProxySettings{host, leadingPortNumber(fieldOf(settings, kCfgHttpProxyPort)), user, password};
}

ClientSession::ClientSession(const Poco::URI& server, const std::optional<ProxySettings>& proxy,
                             const Patience& patience)
    : host(server.getHost()), port(server.getPort()),
      connection(proxy ? proxy->host : host, proxy ? proxy->port : port, patience)
{
    if (server.getScheme() != "https") {
        relayingProxy = proxy;
        return;
    }
    if (proxy)
        openTunnel(*proxy);
    connection.startTls(host);
}

void ClientSession::sendRequest(HTTPRequest& request, std::string_view body)
{
    if (!keepAlive)
        request.setKeepAlive(false);
    request.setHost(host, port);
    if (relayingProxy) {
        request.setURI("http://" + authorityOf(host, port) + request.getURI());
        addCredentials(request, *relayingProxy);
    }
    connection.send(textOf(request, body));
}

ReplyReader& ClientSession::reply()
{
    return reader ? *reader : reader.emplace(input());
}

void ClientSession::openTunnel(const ProxySettings& proxy)
{
    HTTPRequest request(HTTPRequest::HTTP_CONNECT, authorityOf(host, port), HTTPRequest::HTTP_1_1);
    request.set("Proxy-Connection", "keep-alive");
    request.setHost(request.getURI());
    addCredentials(request, proxy);
    connection.send(textOf(request));

    const ReplyReader answer(input());
    if (!answer.hasSuccessStatus())
        throw Poco::Net::HTTPException("Cannot establish proxy connection", answer.head().getReason());
}

ByteSource ClientSession::input()
{
    return [this](std::span<char> into) { return connection.receive(into); };
}

} // namespace Havena
