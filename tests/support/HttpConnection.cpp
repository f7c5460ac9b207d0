/*
 * Carries one HTTP exchange over a plain or TLS socket. receiveRequest() must come first: it
 * parses the head and sets bodyLeft, the number of body bytes not yet handed out. Reading a head
 * can take in more than the head, and that surplus stays in `ahead`, which receiveBody() empties
 * before it turns to the socket. All transfers go through moved(), which turns an ended or failed
 * one into ConnectionLost.
 */
#include "tests/support/HttpConnection.h"

#include "tests/support/Encoding.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/String.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <sstream>
#include <utility>

namespace Havena::test {
namespace {

constexpr std::string_view kEndOfHead = "\r\n\r\n";
using Block = std::array<char, 16 * 1024>;

/// The bytes that a socket call moved, 0 when it was only interrupted.
std::size_t moved(ssize_t result)
{
    if (result > 0)
        return static_cast<std::size_t>(result);
    // Callers loop until they have enough, so 0 simply makes them try again. An orderly end by the
    // peer also yields 0 from the socket, but goes on to the throw.
    if (result < 0 && errno == EINTR)
        return 0;
    throw ConnectionLost();
}

HttpRequest parseHead(const std::string& head)
{
    Poco::Net::HTTPRequest parsed;
    try {
        std::istringstream text(head);
        parsed.read(text);
    } catch (const Poco::Exception& error) {
        throw BadRequest(error.displayText());
    }
    HttpRequest request;
    request.method = parsed.getMethod();
    request.target = parsed.getURI();
    // Without a "?" the find gives npos, and the path is the whole target.
    request.path = request.target.substr(0, request.target.find('?'));
    for (const auto& [name, value] : parsed) {
        // Names are lowered first, so two spellings that differ only in case count as a repeat.
        if (!request.headers.emplace(Poco::toLower(name), value).second)
            throw BadRequest("repeated header " + name);
    }
    return request;
}

TextMap parseParams(const HttpRequest& request)
{
    TextMap params;
    if (request.target.size() > request.path.size())
        params = encoding::formFields(std::string_view(request.target).substr(request.path.size() + 1));
    if (request.header("Content-Type") == "application/x-www-form-urlencoded")
        params.merge(encoding::formFields(request.body));
    return params;
}

} // namespace

HttpConnection::HttpConnection(int connectedSocket, SSL_CTX* tlsContext)
    : socket(connectedSocket), tls(tlsContext != nullptr ? SSL_new(tlsContext) : nullptr, SSL_free)
{
    if (tls && (SSL_set_fd(tls.get(), socket) != 1 || SSL_accept(tls.get()) != 1))
        throw ConnectionLost();
}

HttpRequest HttpConnection::receiveRequest()
{
    auto request = parseHead(receiveHead());
    bodyLeft = request.contentLength();
    // Such a client may hold its body back until it is told to go on, so this must precede reading
    // any of it.
    if (request.header("Expect") == "100-continue")
        send("HTTP/1.1 100 Continue\r\n\r\n");
    const auto kept = std::min<std::uint64_t>(bodyLeft, HttpRequest::kKeptBodySize);
    while (ahead.size() < kept)
        receiveAhead();
    // Copied, not taken out of `ahead`, and bodyLeft stays as it is, so receiveBody() delivers
    // these bytes again.
    request.body = ahead.substr(0, kept);
    request.params = parseParams(request);
    return request;
}

void HttpConnection::receiveBody(std::span<char> block)
{
    if (block.size() > bodyLeft)
        throw BadRequest("body too short");
    bodyLeft -= block.size();
    // With 100 bytes ahead and a block of 4096, 100 are copied and 3996 come straight from the
    // socket.
    std::size_t filled = ahead.copy(block.data(), block.size());
    ahead.erase(0, filled);
    while (filled < block.size())
        filled += receiveSome(block.subspan(filled));
}

void HttpConnection::discardBody()
{
    Block block;
    // 40000 bytes left go in blocks of 16384, 16384 and 7232; asking for more than is left would
    // throw.
    while (bodyLeft > 0)
        receiveBody(std::span(block).first(std::min<std::uint64_t>(bodyLeft, block.size())));
}

void HttpConnection::send(std::string_view data)
{
    while (!data.empty()) {
        // A failing TLS call need not set errno, and an old EINTR would pass for an interruption.
        errno = 0;
        data.remove_prefix(moved(tls ? SSL_write(tls.get(), data.data(), static_cast<int>(data.size()))
                                     : ::send(socket, data.data(), data.size(), 0)));
    }
}

void HttpConnection::reply(HttpReply answer)
{
    // A peer that sends its whole body before it reads would otherwise get stuck.
    discardBody();
    answer.headers["Content-Length"] = std::to_string(answer.body.size());
    send(answer.head() + answer.body);
}

void HttpConnection::finish()
{
    if (tls)
        SSL_shutdown(tls.get());
    ::shutdown(socket, SHUT_WR);
    // Closing with bytes unread would reset the connection, and the peer might lose the end of the reply.
    Block block;
    // Reads the raw socket even under TLS, as the bytes are thrown away. Ends when the peer closes
    // or the read fails.
    while (::recv(socket, block.data(), block.size(), 0) > 0) {
    }
}

void HttpConnection::resetOnClose() const
{
    // Lingering for zero seconds makes close() drop unsent data and send a reset. Nothing happens
    // until the socket's owner closes it.
    const linger atOnce{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &atOnce, sizeof atOnce);
}

void HttpConnection::relayTo(int otherSocket)
{
    HttpConnection other(otherSocket, nullptr);
    std::array<pollfd, 2> ends{{{socket, POLLIN, 0}, {otherSocket, POLLIN, 0}}};
    for (;;) {
        // Comes before the first poll, because bytes already read into `ahead` would not wake it.
        other.send(std::exchange(ahead, {}));
        send(std::exchange(other.ahead, {}));
        if (::poll(ends.data(), ends.size(), -1) > 0)
            (ends[0].revents != 0 ? *this : other).receiveAhead();
    }
}

std::size_t HttpConnection::receiveSome(std::span<char> block)
{
    errno = 0;
    return moved(tls ? SSL_read(tls.get(), block.data(), static_cast<int>(block.size()))
                     : ::recv(socket, block.data(), block.size(), 0));
}

void HttpConnection::receiveAhead()
{
    Block block;
    ahead.append(block.data(), receiveSome(block));
}

std::string HttpConnection::receiveHead()
{
    // A TLS greeting has no empty line: without this, both sides would wait for each other.
    while (ahead.empty())
        receiveAhead();
    if (!Poco::Ascii::isAlpha(ahead.front()))
        throw BadRequest("not HTTP");

    while (ahead.find(kEndOfHead) == std::string::npos)
        receiveAhead();
    auto head = ahead.substr(0, ahead.find(kEndOfHead) + kEndOfHead.size());
    // What follows the empty line is the start of the body and stays in `ahead`.
    ahead.erase(0, head.size());
    return head;
}

} // namespace Havena::test
