#pragma once

namespace Havena {

/// What the daemon needs of the control server, which lies above it.
class ControlServer {
public:
    enum class StartResult { Listening, PortInUse, Failed };

    virtual ~ControlServer() = default;

    virtual StartResult start() = 0;
    /// Lets the requests that are being served finish their replies.
    virtual void stop() = 0;
};

} // namespace Havena
