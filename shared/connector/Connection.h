#pragma once

#include "core/AbandonedAnswer.h"
#include "core/HVEvent.h"

#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Havena {

/// What the kernel's requests have lately met of the server. A request of the volume waits only a few seconds for a
/// server that says nothing; once one of them has waited so in vain, the others do not wait again, but fail at once,
/// until a reply arrives on any connection or the silence is some seconds old. Then the next request asks anew.
class ServerSilence {
public:
    /// How long a silence is believed without a reply that ends it.
    static constexpr std::chrono::milliseconds kBelieved{30'000};

    /// A wait for the server has ended without a word from it.
    static void note();
    /// Something of a reply has arrived.
    static void end();
    [[nodiscard]] static bool isBelieved();

private:
    using Clock = std::chrono::steady_clock;

    static inline std::atomic<Clock::rep> since{0}; ///< 0 while the server is not known to be silent
};

/// How long one wait for the peer may last, and the flags that end an exchange before that.
struct Patience {
    /// How often a wait looks at the flags.
    static constexpr std::chrono::milliseconds kCheckInterval{50};
    /// Counted up to end every exchange that has begun.
    static inline std::atomic<unsigned> aborts{0};

    std::chrono::milliseconds timeout{};
    const HVEvent* cancelFlag = nullptr;
    unsigned abortsAtStart = aborts;
    /// That of the thread that makes the call. Only a thread that answers the kernel's requests has one.
    const std::atomic<bool>* abandoned = abandonedAnswer;

    /// Whether the call answers a request of the volume, which is kept from waiting long on a silent server.
    [[nodiscard]] bool isForRequest() const { return abandoned != nullptr; }

    [[nodiscard]] bool isCancelled() const
    {
        return (cancelFlag != nullptr && cancelFlag->isSet()) || (abandoned != nullptr && abandoned->load());
    }
    /// Throws once the exchange is cancelled or aborted.
    void requireStillWanted() const;
};

/// A TCP or TLS connection whose every wait can be broken off. Failures are thrown as Poco exceptions.
class Connection {
public:
    Connection(const std::string& host, std::uint16_t port, const Patience& limits);

    /// Goes on in TLS under the default client context; the peer must prove to be `hostName`.
    void startTls(const std::string& hostName);

    void send(std::string_view bytes);

    /// Waits for at least one byte and hands over what has arrived. 0 when the peer has closed the connection.
    std::size_t receive(std::span<char> into);

private:
    void waitFor(short events) const;
    /// Waits for what the operation that answered `outcome` lacks; in TLS a read may need to write, and the reverse.
    void waitToRetry(int outcome) const;

    Patience patience;
    Poco::Net::StreamSocket socket;
};

} // namespace Havena
