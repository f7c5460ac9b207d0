#pragma once

#include "control/OpenConnections.h"
#include "daemon/ControlServer.h"

#include <Poco/Net/TCPServer.h>
#include <Poco/ThreadPool.h>

#include <optional>

namespace Havena {

/// The HTTPS server on the loopback address through which the user-interface application drives the daemon.
class WebServerWorker final : public ControlServer {
public:
    StartResult start() override;
    void stop() override;

private:
    static constexpr int kMaxThreads = 16;

    void listen();

    OpenConnections connections;
    std::optional<Poco::ThreadPool> threads;
    std::optional<Poco::Net::TCPServer> server;
};

} // namespace Havena
