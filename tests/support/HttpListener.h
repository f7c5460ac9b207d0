#pragma once

#include "tests/support/Descriptor.h"
#include "tests/support/HttpConnection.h"
#include "tests/support/Tls.h"

#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace Havena::test {

inline constexpr std::uint16_t kAnyPort = 0;

/// Serves HTTP or HTTPS on 127.0.0.1 with a thread for each connection, so that hung calls starve no other.
class HttpListener {
public:
    using Handler = std::function<void(const HttpRequest&, HttpConnection&)>;

    /// Listens once it returns. Throws when the port is taken.
    HttpListener(std::uint16_t port, Handler requestHandler, const std::optional<TlsIdentity>& identity = {});
    /// Breaks every connection and waits for the handlers: release those that wait for something else first.
    ~HttpListener();

    [[nodiscard]] std::uint16_t port() const { return boundPort; }

private:
    struct Worker {
        Descriptor socket; ///< closed when the work is done
        std::thread thread;
    };

    void acceptConnections();
    void startWorker(Descriptor socket);
    void work(Worker& worker);
    void serve(HttpConnection& connection) const;

    Handler handler;
    std::shared_ptr<ssl_ctx_st> tlsContext;
    Descriptor listening;
    std::uint16_t boundPort;
    Descriptor stopSender;
    Descriptor stopReceiver;

    std::mutex workersMutex;
    std::list<Worker> workers; // guarded by workersMutex
    std::thread acceptor;
};

/// A port that nothing listens on at this moment.
std::uint16_t freePort();

/// Binds the port of 127.0.0.1 without listening on it. While the descriptor is open, no socket that asks for any port
/// is given this one, and a program that binds it for reuse, as the daemon does, can still listen there. Not open when
/// something else has the port.
Descriptor holdPort(std::uint16_t port);

/// A connection to a port of 127.0.0.1; not open when it is refused.
Descriptor connectToLoopback(std::uint16_t port);

} // namespace Havena::test
