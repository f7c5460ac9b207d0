#pragma once

#include "core/Record.h"
#include "shared/connector/Connection.h"
#include "shared/connector/ReplyReader.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/URI.h>

#include <optional>

namespace Havena {

struct ProxySettings {
    std::string host;
    std::uint16_t port = 0;
    std::string user; ///< empty for a proxy without credentials
    std::string password;
};

/// The proxy that the settings name, unless they switch it off; it takes both a host and a port.
std::optional<ProxySettings> proxySettingsOf(const HVRecord& settings);

/// One request and its reply, on a connection of their own. Failures are thrown as Poco exceptions.
/// Poco's own client session is not used because no other thread can end its waits, and it moves 4 KiB at a time.
class ClientSession {
public:
    /// Connects to the host and port of `server`, with TLS when its scheme is "https".
    ClientSession(const Poco::URI& server, const std::optional<ProxySettings>& proxy, const Patience& patience);
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    /// Leaves out the request's "Connection: Close".
    void setKeepAlive() { keepAlive = true; }

    /// Completes the head and sends it, in one piece with the body or its beginning.
    void sendRequest(Poco::Net::HTTPRequest& request, std::string_view body = {});
    void sendBody(std::string_view bytes) { connection.send(bytes); }

    /// The first call waits for the reply's head.
    ReplyReader& reply();

private:
    void openTunnel(const ProxySettings& proxy);
    ByteSource input();

    std::string host;
    std::uint16_t port;
    Connection connection;
    std::optional<ProxySettings> relayingProxy; // a proxy that sees the request itself, not a tunnel
    bool keepAlive = false;
    std::optional<ReplyReader> reader;
};

} // namespace Havena
