/*
 * Accepts connections on a loopback port and gives each its own thread, which passes one request
 * to the handler. The acceptor thread polls the listening socket together with one end of a socket
 * pair; the destructor ends that loop by shutting down the other end. Workers sit in a list shared
 * by the acceptor, the workers and the destructor, where a closed socket marks a finished worker.
 * The free functions use the same socket helpers.
 */
#include "tests/support/HttpListener.h"

#include "tests/support/TlsContext.h"

#include <Poco/Net/SocketAddress.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace Havena::test {
namespace {

void check(bool succeeded, const std::string& action)
{
    if (!succeeded)
        throw std::system_error(errno, std::generic_category(), action);
}

/// A daemon started by the test must not keep the stand-in's sockets open.
Descriptor uninherited(int opened)
{
    if (opened >= 0)
        ::fcntl(opened, F_SETFD, FD_CLOEXEC);
    return Descriptor(opened);
}

void switchOn(const Descriptor& socket, int level, int option)
{
    const int on = 1;
    ::setsockopt(socket.get(), level, option, &on, sizeof on);
}

/// Not open when the port is taken.
Descriptor bindForReuse(const Poco::Net::SocketAddress& address)
{
    auto socket = uninherited(::socket(AF_INET, SOCK_STREAM, 0));
    // Must precede bind(), which consults the option; a port with old connections in TIME_WAIT can
    // then be bound again.
    switchOn(socket, SOL_SOCKET, SO_REUSEADDR);
    return ::bind(socket.get(), address.addr(), address.length()) == 0 ? std::move(socket) : Descriptor();
}

Descriptor listenOn(std::uint16_t port)
{
    const Poco::Net::SocketAddress address("127.0.0.1", port);
    auto socket = bindForReuse(address);
    check(socket.isOpen() && ::listen(socket.get(), SOMAXCONN) == 0, "listening on " + address.toString());
    return socket;
}

std::uint16_t portOf(const Descriptor& socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    check(::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
    // The port arrives in network byte order: without the swap, 8080 (0x1F90) would read as 36895
    // (0x901F) on a little-endian machine.
    return ntohs(address.sin_port);
}

} // namespace

HttpListener::HttpListener(std::uint16_t port, Handler requestHandler, const std::optional<TlsIdentity>& identity)
    : handler(std::move(requestHandler)), tlsContext(identity ? makeServerContext(*identity) : nullptr),
      listening(listenOn(port)), boundPort(portOf(listening))
{
    std::array<int, 2> ends{};
    check(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) == 0, "socketpair");
    stopSender = uninherited(ends[0]);
    stopReceiver = uninherited(ends[1]);
    // Started last, because the loop uses the listening socket and stopReceiver from its first
    // step.
    acceptor = std::thread([this] { acceptConnections(); });
}

HttpListener::~HttpListener()
{
    ::shutdown(stopSender.get(), SHUT_WR);
    // The shutdown makes stopReceiver readable, which wakes poll(). After this join no worker can
    // be added or removed.
    acceptor.join();
    listening = Descriptor();
    {
        const std::lock_guard lock(workersMutex);
        for (const auto& worker : workers) {
            if (worker.socket.isOpen())
                ::shutdown(worker.socket.get(), SHUT_RDWR);
        }
    }
    // Joined without the lock, since a worker needs it to close its socket before it ends; holding
    // it here would deadlock.
    for (auto& worker : workers)
        worker.thread.join();
}

void HttpListener::acceptConnections()
{
    std::array<pollfd, 2> watched{{{stopReceiver.get(), POLLIN, 0}, {listening.get(), POLLIN, 0}}};
    while (watched[0].revents == 0) {
        // A failed poll(), such as one interrupted by a signal, only leads back to the loop
        // condition.
        if (::poll(watched.data(), watched.size(), -1) <= 0 || watched[1].revents == 0)
            continue;
        if (auto socket = uninherited(::accept(listening.get(), nullptr, nullptr)); socket.isOpen())
            startWorker(std::move(socket));
    }
}

void HttpListener::startWorker(Descriptor socket)
{
    switchOn(socket, IPPROTO_TCP, TCP_NODELAY);
    // Held until the thread is stored, so that even a quick worker cannot mark itself finished
    // before there is a thread to join.
    const std::lock_guard lock(workersMutex);
    // A list never moves its elements, so the reference given to the thread stays valid while
    // other workers come and go.
    auto& added = workers.emplace_back(Worker{std::move(socket), {}});
    added.thread = std::thread([this, &added] { work(added); });
    workers.remove_if([](Worker& worker) {
        if (!worker.socket.isOpen())
            worker.thread.join();
        return !worker.socket.isOpen();
    });
}

void HttpListener::work(Worker& worker)
{
    try {
        HttpConnection connection(worker.socket.get(), tlsContext.get());
        serve(connection);
        connection.finish();
    } catch (const ConnectionLost&) {
        // Nobody is left to tell.
    }
    // The connection object is gone by now. Closing under the lock keeps the destructor from
    // shutting down a descriptor number that has been reused.
    const std::lock_guard lock(workersMutex);
    worker.socket = Descriptor();
}

void HttpListener::serve(HttpConnection& connection) const
{
    try {
        handler(connection.receiveRequest(), connection);
    } catch (const ConnectionLost&) {
        // Passed on to work(), since no reply can reach the client any more.
        throw;
    } catch (const BadRequest& error) {
        connection.reply({400, error.what()});
    } catch (const std::exception& error) {
        connection.reply({500, error.what()});
    }
}

std::uint16_t freePort()
{
    // The system picks the port, and the listening descriptor is a temporary that lasts only for
    // this statement.
    return portOf(listenOn(kAnyPort));
}

Descriptor holdPort(std::uint16_t port)
{
    return bindForReuse(Poco::Net::SocketAddress("127.0.0.1", port));
}

Descriptor connectToLoopback(std::uint16_t port)
{
    const Poco::Net::SocketAddress address("127.0.0.1", port);
    auto socket = uninherited(::socket(AF_INET, SOCK_STREAM, 0));
    switchOn(socket, IPPROTO_TCP, TCP_NODELAY);
    return ::connect(socket.get(), address.addr(), address.length()) == 0 ? std::move(socket) : Descriptor();
}

} // namespace Havena::test
