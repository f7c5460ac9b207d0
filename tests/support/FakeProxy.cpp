/*
 * Records each request, checks its credentials if a user name is set, and passes it to a port on
 * the loopback interface. A CONNECT request is answered with 200 before bytes are relayed; for
 * another request the rewritten head goes to the server first and the relay follows.
 */
#include "tests/support/FakeProxy.h"

#include "tests/support/Encoding.h"

#include <Poco/URI.h>

namespace Havena::test {
namespace {

/// The head as the server is to see it: without the host in its target and without the proxy's own headers.
std::string forwardedHead(const HttpRequest& request)
{
    const auto startOfPath = request.target.find('/', std::string_view("http://").size());
    std::string head = request.method + " " + request.target.substr(startOfPath) + " HTTP/1.1\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!name.starts_with("proxy-"))
            head.append(name).append(": ").append(value).append("\r\n");
    }
    return head + "\r\n";
}

void forward(const HttpRequest& request, HttpConnection& connection)
{
    const bool isTunnel = request.method == "CONNECT";
    if (!isTunnel && !request.target.starts_with("http://"))
        throw BadRequest("not a request for a proxy");
    // A CONNECT target such as "host:8443" has no scheme, so one is put in front for the parser.
    // Where no port is named, the scheme's default counts, 443 or 80.
    const auto server = connectToLoopback(Poco::URI((isTunnel ? "https://" : "") + request.target).getPort());
    if (!server.isOpen())
        return connection.reply({502});
    if (isTunnel)
        connection.send("HTTP/1.1 200 Connection established\r\n\r\n");
    else
        HttpConnection(server.get(), nullptr).send(forwardedHead(request));
    connection.relayTo(server.get());
}

} // namespace

// The listener is the last member because its callback uses the others: it is built after them and
// destroyed before them.
FakeProxy::FakeProxy(std::string userName, std::string userPassword)
    : user(std::move(userName)), password(std::move(userPassword)),
      listener(kAnyPort, [this](const HttpRequest& request, HttpConnection& connection) { serve(request, connection); })
{}

TextMap FakeProxy::settings() const
{
    return {{"httpproxyenabled", "1"},
            {"httpproxyhost", "127.0.0.1"},
            {"httpproxyport", std::to_string(port())},
            {"httpproxyuser", user},
            {"httpproxypassword", password}};
}

std::vector<HttpRequest> FakeProxy::requests() const
{
    const std::lock_guard lock(mutex);
    return recorded;
}

void FakeProxy::serve(const HttpRequest& request, HttpConnection& connection)
{
    {
        // Held just for the entry: forward() may last as long as a tunnel and would keep
        // requests() waiting.
        const std::lock_guard lock(mutex);
        recorded.push_back(request);
    }
    if (user.empty() || request.header("Proxy-Authorization") == encoding::basicCredentials(user, password))
        forward(request, connection);
    else
        connection.reply({407, {}, {{"Proxy-Authenticate", "Basic realm=\"proxy\""}}});
}

} // namespace Havena::test
