#pragma once

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/TCPServerConnectionFactory.h>

#include <mutex>
#include <set>

namespace Havena {

/// The connections of an HTTP server, so that an exit need not wait for a client that keeps one open. Poco's own way
/// to end them works on their TLS state from a second thread, and does not wake a read.
class OpenConnections {
public:
    /// Makes HTTP connections that are known here for as long as they live.
    Poco::Net::TCPServerConnectionFactory::Ptr factory(Poco::Net::HTTPServerParams::Ptr params,
                                                       Poco::Net::HTTPRequestHandlerFactory::Ptr handlers);

    /// No connection reads another request from now on. A reply that is due still goes out.
    void endAll();

private:
    class Connection;
    class Factory;

    void add(int descriptor);
    void remove(int descriptor);

    std::mutex mutex;
    std::set<int> descriptors; // guarded by mutex
    bool ended = false;        // guarded by mutex
};

} // namespace Havena
