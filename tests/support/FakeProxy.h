#pragma once

#include "tests/support/HttpListener.h"

#include <vector>

namespace Havena::test {

/// An HTTP proxy for plain requests and CONNECT tunnels. Whatever host is asked for, it connects to that port of
/// 127.0.0.1, so a made-up host name proves that a request took this way.
class FakeProxy {
public:
    /// With a user name, a request without these Basic credentials gets status 407.
    explicit FakeProxy(std::string userName = {}, std::string userPassword = {});

    [[nodiscard]] std::uint16_t port() const { return listener.port(); }
    /// The five proxy settings that send the daemon through this proxy.
    [[nodiscard]] TextMap settings() const;
    /// Every request, refused ones too. A target is a whole address, or host and port for CONNECT.
    [[nodiscard]] std::vector<HttpRequest> requests() const;

private:
    void serve(const HttpRequest& request, HttpConnection& connection);

    const std::string user;
    const std::string password;
    mutable std::mutex mutex;
    std::vector<HttpRequest> recorded; // guarded by mutex
    HttpListener listener;
};

} // namespace Havena::test
