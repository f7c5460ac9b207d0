/*
 * Relays TCP connections to a loopback port, delaying only what the client sends. The acceptor
 * pairs each client socket with a new one to the target in a Connection, whose threads do the
 * copying. takeIn() and passOn() share a queue under the mutex, while carryBack() works without
 * it. The end of a stream is passed on as a half-close, so that the opposite direction can still
 * finish.
 */
#include "tests/bench/LateLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace Havena::bench {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Call it straight after the failed call, while errno still holds that call's error.
[[noreturn]] void failWith(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error result instead of a SIGPIPE that would end the process.
bool sendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        const auto sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

/// One client's connection and the link's own to the target. Three threads: one takes in what the client sends, one
/// hands it on once it is due, one carries the answers back.
struct LateLink::Connection {
    using Clock = std::chrono::steady_clock;

    Connection(int clientSocket, int targetSocket, std::chrono::milliseconds delay)
        : client(clientSocket), server(targetSocket), lateness(delay)
    {
        // Started in the body, when the mutex, the queue and the flags, declared after the
        // sockets, are all initialised.
        intake = std::jthread([this] { takeIn(); });
        handOn = std::jthread([this] { passOn(); });
        answers = std::jthread([this] { carryBack(); });
    }
    ~Connection()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        {
            // Set under the mutex, so that passOn() cannot miss the notification between testing
            // the flag and going to sleep. The sockets are closed only after the joins, since a
            // closed descriptor's number may be reused while a thread still works with it.
            const std::lock_guard lock(mutex);
            isClosing = true;
        }
        due.notify_all();
        intake.join();
        handOn.join();
        answers.join();
        ::close(client);
        ::close(server);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void takeIn()
    {
        std::vector<char> buffer(kChunk);
        for (;;) {
            const auto count = ::recv(client, buffer.data(), buffer.size(), 0);
            const std::lock_guard lock(mutex);
            if (count <= 0) {
                hasEnded = true;
                due.notify_all();
                return;
            }
            // With a delay of 20 ms, chunks taken in at 0 and 5 ms are due at 20 and 25 ms, so
            // delays do not add up. The same delay for all keeps the queue in due order.
            waiting.push_back({Clock::now() + lateness, std::string(buffer.data(), static_cast<std::size_t>(count))});
            due.notify_all();
        }
    }

    void passOn()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            due.wait(lock, [this] { return isClosing || hasEnded || !waiting.empty(); });
            // The client's end alone does not stop the loop: what is queued is still sent when
            // due. Closing does, and drops the rest.
            if (isClosing || waiting.empty()) {
                lock.unlock();
                ::shutdown(server, SHUT_WR); // the client has said all
                return;
            }
            const auto when = waiting.front().first;
            // True only when closing, which the top of the loop then handles. New arrivals wake
            // the wait but do not end it; at the due time it returns false.
            if (due.wait_until(lock, when, [this] { return isClosing; }))
                continue;
            const auto bytes = std::move(waiting.front().second);
            waiting.pop_front();
            // Unlocked while sending, so that a slow target does not keep takeIn() from stamping
            // new bytes on time.
            lock.unlock();
            const bool isSent = sendAll(server, bytes.data(), bytes.size());
            lock.lock();
            // Ending the client's read side makes takeIn() finish too.
            if (!isSent) {
                ::shutdown(client, SHUT_RD);
                return;
            }
        }
    }

    void carryBack()
    {
        std::vector<char> buffer(kChunk);
        for (;;) {
            const auto count = ::recv(server, buffer.data(), buffer.size(), 0);
            if (count <= 0 || !sendAll(client, buffer.data(), static_cast<std::size_t>(count))) {
                ::shutdown(client, SHUT_WR);
                return;
            }
        }
    }

    const int client;
    const int server;
    const std::chrono::milliseconds lateness;
    std::mutex mutex;
    std::condition_variable due;
    std::deque<std::pair<Clock::time_point, std::string>> waiting; // guarded by mutex
    bool hasEnded = false;                                         // guarded by mutex
    bool isClosing = false;                                        // guarded by mutex
    std::jthread intake;
    std::jthread handOn;
    std::jthread answers;
};

LateLink::LateLink(std::uint16_t targetPort, std::chrono::milliseconds delay) : target(targetPort), lateness(delay)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free one, which getsockname() then reports.
    auto address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        failWith("A late link's listener");
    listeningPort = ntohs(address.sin_port);
    acceptor = std::jthread([this] { acceptAll(); });
}

LateLink::~LateLink()
{
    ::shutdown(listener, SHUT_RDWR); // wakes the acceptor
    acceptor.join();
    ::close(listener);
    // The acceptor has ended, so no connection can be added any more. Clearing the list runs each
    // destructor, which joins that connection's threads.
    const std::lock_guard lock(mutex);
    connections.clear();
}

void LateLink::acceptAll()
{
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = loopback(target);
        // A target that cannot be reached costs only this client its connection; the link goes on
        // accepting.
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        const std::lock_guard lock(mutex);
        connections.push_back(std::make_shared<Connection>(client, server, lateness));
    }
}

} // namespace Havena::bench
