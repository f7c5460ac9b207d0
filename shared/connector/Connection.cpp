#include "shared/connector/Connection.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <openssl/err.h>
#include <poll.h>
#include <pthread.h>

namespace Havena {

namespace {

using Poco::Net::SecureStreamSocket;

constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// OpenSSL writes to the socket without MSG_NOSIGNAL. Ignoring the signal once for the whole process would not do:
// libfuse puts the default action back when a mount ends.
void blockBrokenPipeSignal()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool isReady(const Poco::Net::Socket& socket, short events, std::chrono::milliseconds limit)
{
    pollfd wanted{socket.impl()->sockfd(), events, 0};
    return ::poll(&wanted, 1, static_cast<int>(limit.count())) > 0;
}

int transferSize(std::size_t size)
{
    return static_cast<int>(std::min(size, kLargestTransfer));
}

} // namespace

void ServerSilence::note()
{
    Clock::rep none = 0;
    since.compare_exchange_strong(none, std::max<Clock::rep>(Clock::now().time_since_epoch().count(), 1));
}

void ServerSilence::end()
{
    since = 0;
}

bool ServerSilence::isBelieved()
{
    const auto began = since.load();
    if (began == 0)
        return false;
    const auto age = Clock::now() - Clock::time_point(Clock::duration(began));
    if (age < kBelieved)
        return true;
    // Whoever sees it first asks anew; a wait in vain notes it again.
    auto expected = began;
    since.compare_exchange_strong(expected, 0);
    return false;
}

void Patience::requireStillWanted() const
{
    if (isCancelled() || aborts != abortsAtStart)
        throw Poco::IOException("Call aborted");
}

Connection::Connection(const std::string& host, std::uint16_t port, const Patience& limits) : patience(limits)
{
    patience.requireStillWanted();
    if (patience.isForRequest()) {
        if (ServerSilence::isBelieved())
            throw Poco::TimeoutException("The server has lately not answered");
        patience.timeout = std::min<std::chrono::milliseconds>(patience.timeout, kLongestServerWait);
    }
    blockBrokenPipeSignal();

    const Poco::Net::SocketAddress address(host, port);
    socket = Poco::Net::StreamSocket(address.family());
    ::fcntl(socket.impl()->sockfd(), F_SETFD, FD_CLOEXEC);
    socket.setNoDelay(true);
    socket.connectNB(address);
    waitFor(POLLOUT);

    // Looking at the input throws the reason when the connection has not come about.
    char unused = 0;
    socket.receiveBytes(&unused, 1, MSG_PEEK);
}

void Connection::startTls(const std::string& hostName)
{
    SecureStreamSocket secure = SecureStreamSocket::attach(socket, hostName);
    socket = secure;
    for (int outcome = secure.completeHandshake(); outcome <= 0; outcome = secure.completeHandshake()) {
        if (outcome == 0)
            throw Poco::Net::ConnectionResetException("TLS handshake");
        waitToRetry(outcome);
    }
    secure.verifyPeerCertificate(hostName);
}

void Connection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Poco throws when a plain socket has no room at all, so wait first.
        waitFor(POLLOUT);
        ERR_clear_error();
        const int sent = socket.sendBytes(bytes.data(), transferSize(bytes.size()));
        if (sent == 0)
            throw Poco::Net::ConnectionResetException();
        if (sent > 0)
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        else
            waitToRetry(sent);
    }
}

std::size_t Connection::receive(std::span<char> into)
{
    patience.requireStillWanted();
    // An error left on this thread by earlier work would make OpenSSL take "try again" for a failure.
    ERR_clear_error();
    while (true) {
        const int received = socket.receiveBytes(into.data(), transferSize(into.size()));
        if (received > 0)
            ServerSilence::end();
        if (received >= 0)
            return static_cast<std::size_t>(received);
        waitToRetry(received);
    }
}

void Connection::waitFor(short events) const
{
    const auto deadline = std::chrono::steady_clock::now() + patience.timeout;
    do {
        patience.requireStillWanted();
        if (isReady(socket, events, Patience::kCheckInterval))
            return;
    } while (std::chrono::steady_clock::now() < deadline);
    ServerSilence::note();
    throw Poco::TimeoutException();
}

void Connection::waitToRetry(int outcome) const
{
    waitFor(outcome == SecureStreamSocket::ERR_SSL_WANT_WRITE ? POLLOUT : POLLIN);
}

} // namespace Havena
