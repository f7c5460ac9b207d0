#pragma once

#include "tests/support/HttpMessage.h"

#include <memory>
#include <span>

struct ssl_st;
struct ssl_ctx_st;

namespace Havena::test {

/// The peer has gone, or the stand-in is stopping: the exchange ends without a reply.
struct ConnectionLost : std::runtime_error {
    ConnectionLost() : std::runtime_error("connection lost") {}
};

/// The server's end of one connection, which carries one request. Data moves straight between the socket and the
/// caller's blocks: Poco's HTTP streams would cut it into pieces of 4 KiB, and make the stand-in the bottleneck of
/// the benchmark. Every operation throws ConnectionLost when the connection ends under it.
class HttpConnection {
public:
    /// Does not own the socket. With a TLS context, performs the handshake.
    HttpConnection(int connectedSocket, ssl_ctx_st* tlsContext);

    /// Reads the head and looks ahead at the start of the body. receiveBody() still gives the body from its start.
    HttpRequest receiveRequest();
    /// Fills the block with the next bytes of the body.
    void receiveBody(std::span<char> block);
    void discardBody();

    void send(std::string_view data);
    /// Sends a whole reply with its length.
    void reply(HttpReply answer);

    /// Ends the connection in good order and waits for the peer to do the same.
    void finish();
    /// Makes the closing of the socket a reset.
    void resetOnClose() const;

    /// Passes bytes both ways between this plain connection and another socket until either ends.
    [[noreturn]] void relayTo(int otherSocket);

private:
    std::size_t receiveSome(std::span<char> block);
    void receiveAhead();
    std::string receiveHead();

    int socket;
    std::unique_ptr<ssl_st, void (*)(ssl_st*)> tls;
    std::string ahead; ///< received and not yet handed out
    std::uint64_t bodyLeft = 0;
};

} // namespace Havena::test
