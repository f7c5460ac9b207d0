#pragma once

#include "daemon/ControlServer.h"

#include <Poco/Net/HTTPServer.h>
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

    std::optional<Poco::ThreadPool> threads;
    std::optional<Poco::Net::HTTPServer> server;
};

} // namespace Havena
