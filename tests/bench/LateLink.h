#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Havena::bench {

/// A TCP link on the loopback address to a port there. What a client sends arrives that much later, as at a distant
/// server; the answers come back at once. So every request waits once, as the stand-in server's delay makes each
/// request wait, and a stream of bytes is as fast as without the link.
class LateLink {
public:
    LateLink(std::uint16_t targetPort, std::chrono::milliseconds delay);
    ~LateLink();
    LateLink(const LateLink&) = delete;
    LateLink& operator=(const LateLink&) = delete;

    [[nodiscard]] std::uint16_t port() const { return listeningPort; }

private:
    struct Connection;

    void acceptAll();

    const std::uint16_t target;
    const std::chrono::milliseconds lateness;
    int listener = -1;
    std::uint16_t listeningPort = 0;
    std::mutex mutex;
    std::list<std::shared_ptr<Connection>> connections; // guarded by mutex
    std::jthread acceptor;
};

} // namespace Havena::bench
