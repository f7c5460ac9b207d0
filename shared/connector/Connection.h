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

/// How long one wait for the peer may last, and the flags that end an exchange before that.
struct Patience {
    /// How often a wait looks at the flags.
    static constexpr std::chrono::milliseconds kCheckInterval{50};
    /// Counted up to end every exchange that has begun.
    static inline std::atomic<unsigned> aborts{0};

    std::chrono::milliseconds timeout{};
    const HVEvent* cancelFlag = nullptr;
    unsigned abortsAtStart = aborts;
    /// That of the thread that makes the call.
    const std::atomic<bool>* abandoned = abandonedAnswer;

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
